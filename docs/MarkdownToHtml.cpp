// Build-time tool: turns the Markdown source of the user manual into the one HTML file the
// help command opens, with Qt's own Markdown reader (QTextDocument, CommonMark with GitHub
// tables).
//
//   quorix-markdown-to-html manual.md manual.html

#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>
#include <QTextStream>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Fonts need a GUI application; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE.md TARGET.html\n", argv[0]);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(source.errorString()));
        return 1;
    }
    const QString markdown = QString::fromUtf8(source.readAll());

    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    // The first heading names the page.
    for (const QString& line : markdown.split(u'\n')) {
        if (line.startsWith(QStringLiteral("# "))) {
            document.setMetaInformation(QTextDocument::DocumentTitle, line.mid(2).trimmed());
            break;
        }
    }
    QString html = document.toHtml();
    // A readable page width and table rules in any browser.
    html.replace(QStringLiteral("</head>"),
                 QStringLiteral("<style>body { max-width: 50em; margin: 1em auto; "
                                "padding: 0 1em; line-height: 1.5; } "
                                "td, th { border: 1px solid #999; padding: 0.2em 0.5em; } "
                                "table { border-collapse: collapse; } "
                                "pre { background: #f3f3f3; padding: 0.5em; }</style></head>"));

    QFile target(QString::fromLocal8Bit(argv[2]));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(target.errorString()));
        return 1;
    }
    const QByteArray bytes = html.toUtf8();
    if (target.write(bytes) != bytes.size() || !target.flush()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(target.errorString()));
        return 1;
    }
    return 0;
}
