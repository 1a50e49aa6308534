#include "export/PrintHelper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include "export/OfficeLocation.h"

namespace {
const QString kHelperName = QStringLiteral("quorix-print");
}  // namespace

QProcessEnvironment PrintHelper::Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString libraries = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       libraries.isEmpty() ? officeDir : officeDir + u':' + libraries);
    return environment;
}

QStringList PrintHelper::Arguments(const QStringList& extra,
                                   std::chrono::milliseconds deadline) const {
    return extra + QStringList{QStringLiteral("--office"), officeDir,
                               QStringLiteral("--deadline-ms"), QString::number(deadline.count())};
}

QString PrintHelperPath() {
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {dir + u'/' + kHelperName, dir + QStringLiteral("/../libexec/quorix/") + kHelperName}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            return info.absoluteFilePath();
        }
    }
    return QStandardPaths::findExecutable(kHelperName);
}

std::optional<PrintHelper> FindPrintHelper() {
    const std::optional<std::string> office = FindOfficeProgramDir(DefaultOfficeSearch());
    if (!office) {
        return std::nullopt;
    }
    QString program = PrintHelperPath();
    if (program.isEmpty()) {
        return std::nullopt;
    }
    return PrintHelper{std::move(program), QString::fromStdString(*office)};
}
