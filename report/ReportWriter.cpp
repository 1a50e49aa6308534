#include "report/ReportWriter.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPdfWriter>
#include <fstream>
#include <string>

#include "report/ReportOdt.h"
#include "settings/AtomicFile.h"

namespace {

// The process's file creation mask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t CreationMask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

}  // namespace

std::optional<ReportFormat> ReportFormatOfPath(const QString& path) {
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        return ReportFormat::Pdf;
    }
    if (path.endsWith(QLatin1String(".odt"), Qt::CaseInsensitive)) {
        return ReportFormat::Odt;
    }
    return std::nullopt;
}

QByteArray ReportBytes(const ReportDocument& doc, ReportFormat format,
                       const ReportProgress& progress, QString* error) {
    if (format == ReportFormat::Odt) {
        if (progress.cancelled && progress.cancelled()) {
            if (error != nullptr) {
                *error = QCoreApplication::translate("ReportWriter", "已取消。");
            }
            return {};
        }
        QByteArray bytes = ReportOdtBytes(doc, error);
        if (progress.onPage && !bytes.isEmpty()) {
            progress.onPage(1, 1);
        }
        return bytes;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Portrait);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        pdf.setResolution(1200);
        pdf.setTitle(doc.sections.empty()
                         ? QCoreApplication::translate("ReportWriter", "测试报告")
                         : doc.sections.front().title + QLatin1Char(' ') + doc.number);
        pdf.setCreator(doc.program);
        if (!PaintReport(doc, pdf, progress, error)) {
            return {};
        }
    }
    return bytes;
}

bool WriteReport(const ReportDocument& doc, ReportFormat format, const QString& path,
                 const ReportProgress& progress, QString* error) {
    const QByteArray bytes = ReportBytes(doc, format, progress, error);
    if (bytes.isEmpty()) {
        return false;
    }
    std::string why;
    if (!WriteFileAtomically(
            QFile::encodeName(path).toStdString(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
            0666 & ~CreationMask(), &why)) {
        if (error != nullptr) {
            *error = QString::fromStdString(why);
        }
        return false;
    }
    return true;
}
