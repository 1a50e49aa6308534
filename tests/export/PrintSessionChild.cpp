// A program session that is killed: prepares LibreOffice ("prepare") or prints a record
// ("print") through the print command, says "prepared", "shown" or "failed" on standard output
// and runs on until it is killed.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "export/OfficeWarmup.h"
#include "export/PrintJob.h"
#include "platform/MessageBox.h"

namespace {

void Say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SetBoxResponder([](const BoxRequest& request) {
        std::fprintf(stderr, "%s\n", request.text.toUtf8().constData());
        return BoxAnswer::Ok;
    });
    CPrintJob job(nullptr);
    QObject::connect(&job, &CPrintJob::Finished,
                     [](bool shown) { Say(shown ? "shown" : "failed"); });
    QObject::connect(job.Warmup(), &COfficeWarmup::Finished, [] { Say("prepared"); });
    if (argc > 1 && std::strcmp(argv[1], "print") == 0) {
        job.Start(QStringLiteral("     接地阻抗/3A/双频"));
    } else {
        job.Prepare();
    }
    return app.exec();
}
