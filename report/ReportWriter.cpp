/*
 * Turns a ReportDocument into file bytes and writes them to disk. ReportFormatOfPath picks the
 * format from the file's suffix. ReportBytes then either gets an ODF text from ReportOdtBytes or
 * has PaintReport paint A4 pages into a PDF held in memory. WriteReport passes those bytes to
 * WriteUserFile and treats empty bytes as a failure whose reason ReportBytes has already put in
 * *error.
 */
#include "report/ReportWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPdfWriter>
#include <string>

#include "report/ReportOdt.h"
#include "settings/UserFile.h"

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
        // ODF is built in a single call rather than page by page, so cancellation is checked once
        // before it starts, and a success is reported as page 1 of 1.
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
        // The device gets zero margins because PaintReport keeps the report's own margins itself.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        pdf.setResolution(1200);
        // The title is the first section's title, a space and the report number; a report with no
        // sections gets a generic title.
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
    // Empty bytes means ReportBytes failed or was cancelled and has filled *error, so nothing is
    // written and an existing file is left as it was.
    if (bytes.isEmpty()) {
        return false;
    }
    // Through the one writer of files the user names: no link another user planted is
    // followed, no FIFO blocks the write, an old file is replaced whole.
    const UserFileResult written =
        WriteUserFile(QFile::encodeName(path).toStdString(),
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!written) {
        if (error != nullptr) {
            *error = QString::fromStdString(UserFileProblemText(written));
        }
        return false;
    }
    return true;
}
