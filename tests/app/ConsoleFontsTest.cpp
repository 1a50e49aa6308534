// The main window on a 1366x768 screen with the CJK fonts a Debian machine may have: only a
// fallback font (Droid Sans Fallback), the fonts the package depends on (AR PL UMing and Noto
// CJK), and Noto CJK alone. Each setup is a fontconfig file of its own that offers just those
// folders, with the machine's own rules; the window is shown maximised in a process of its own
// (console_fit_probe) on Qt's offscreen platform, and the console must fit without a
// horizontal scroll bar.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <ostream>

namespace {

const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu");
const QString kDroid = QStringLiteral("/usr/share/fonts/truetype/droid");
const QString kUMing = QStringLiteral("/usr/share/fonts/truetype/arphic");
const QString kNoto = QStringLiteral("/usr/share/fonts/opentype/noto");

bool WriteText(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

// The probe's key=value lines.
QMap<QString, QString> ParseFacts(const QByteArray& output) {
    QMap<QString, QString> facts;
    for (const QString& line : QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0) {
            facts.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return facts;
}

QSize ParseSize(const QString& text) {
    const QStringList parts = text.split(u'x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

struct FontSetup {
    const char* name;
    QStringList dirs;
    QStringList cjk;  // Simplified Chinese families fontconfig then offers
    bool onlyThese;   // and no others
};

void PrintTo(const FontSetup& setup, std::ostream* os) {
    *os << setup.name;
}

class ConsoleFonts : public ::testing::TestWithParam<FontSetup> {};

TEST_P(ConsoleFonts, ConsoleFitsA1366x768ScreenWithoutHorizontalScrolling) {
    const FontSetup& setup = GetParam();
    for (const QString& dir : setup.dirs) {
        ASSERT_TRUE(QDir(dir).exists()) << dir.toStdString() << " missing: install tools/deps";
    }
    const QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDir root(tmp.path());
    for (const char* sub : {"home", "ports", "app"}) {
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(sub)));
    }
    // Fonts from the given folders only (no user folders: HOME is empty), with the rules the
    // machine's fontconfig and font packages bring.
    QString conf = QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        "<fontconfig>\n");
    for (const QString& dir : setup.dirs) {
        conf += QStringLiteral("  <dir>%1</dir>\n").arg(dir);
    }
    conf += QStringLiteral(
                "  <cachedir>%1</cachedir>\n"
                "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                "</fontconfig>\n")
                .arg(root.filePath(QStringLiteral("cache")));
    ASSERT_TRUE(WriteText(root.filePath(QStringLiteral("fonts.conf")), conf));
    // One screen of 1366x768 at 96 dpi, as a common laptop's.
    ASSERT_TRUE(
        WriteText(root.filePath(QStringLiteral("screen.json")),
                  QStringLiteral("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, "
                                 "\"width\": 1366, \"height\": 768, \"logicalDpi\": 96, "
                                 "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"),
                       root.filePath(QStringLiteral("fonts.conf")));
    environment.remove(QStringLiteral("FONTCONFIG_PATH"));
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(
        QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("offscreen:configfile=") + root.filePath(QStringLiteral("screen.json")));
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    environment.remove(QStringLiteral("QT_FONT_DPI"));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(QUORIX_FIT_PROBE), {root.filePath(QStringLiteral("ports")),
                                                   root.filePath(QStringLiteral("app")) + u'/'});
    ASSERT_TRUE(probe.waitForFinished(120000));
    const QByteArray errors = probe.readAllStandardError();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    ASSERT_EQ(probe.exitCode(), 0) << errors.toStdString();
    const QMap<QString, QString> facts = ParseFacts(probe.readAllStandardOutput());
    for (auto it = facts.begin(); it != facts.end(); ++it) {
        RecordProperty(it.key().toStdString(), it.value().toStdString());
    }

    // The setup is what it claims to be, on the screen it claims.
    const QStringList offered = facts.value(QStringLiteral("cjk")).split(u',', Qt::SkipEmptyParts);
    for (const QString& family : setup.cjk) {
        EXPECT_TRUE(offered.contains(family)) << family.toStdString();
    }
    if (setup.onlyThese) {
        EXPECT_EQ(offered.size(), setup.cjk.size()) << offered.join(u',').toStdString();
    }
    EXPECT_EQ(ParseSize(facts.value(QStringLiteral("screen"))), QSize(1366, 768));
    const QSize window = ParseSize(facts.value(QStringLiteral("window")));
    EXPECT_GE(window.width(), 1300) << "not maximised";
    EXPECT_GE(window.height(), 700) << "not maximised";
    // The layout is measured in a face that draws Chinese, never in a Latin face whose
    // Chinese come from another.
    const QString song = facts.value(QStringLiteral("song"));
    EXPECT_TRUE(offered.contains(song)) << song.toStdString();

    // The console fits its room at its own size or larger: no scroll bar.
    const QSize room = ParseSize(facts.value(QStringLiteral("room")));
    const QSize form = ParseSize(facts.value(QStringLiteral("form")));
    EXPECT_EQ(facts.value(QStringLiteral("hbar")).toStdString(), "0")
        << "form " << form.width() << " wide in a room " << room.width() << " wide, measured in "
        << song.toStdString();
    EXPECT_EQ(facts.value(QStringLiteral("vbar")).toStdString(), "0")
        << "form " << form.height() << " high in a room " << room.height() << " high";
    EXPECT_LE(form.width(), room.width());
    EXPECT_LE(form.height(), room.height());
    EXPECT_GE(facts.value(QStringLiteral("scale")).toDouble(), 1.0);
    // And what it shows fits its controls.
    EXPECT_EQ(facts.value(QStringLiteral("clipped")).toStdString(), "");
    EXPECT_EQ(facts.value(QStringLiteral("short_memos")).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Setups, ConsoleFonts,
    ::testing::Values(
        FontSetup{"OnlyAFallbackCjkFont",
                  {kDejaVu, kDroid},
                  {QStringLiteral("Droid Sans Fallback")},
                  true},
        FontSetup{"TheFontsThePackageDependsOn",
                  {kDejaVu, kUMing, kNoto},
                  {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans Mono CJK SC")},
                  false},
        FontSetup{"NotoCjkAlone",
                  {kDejaVu, kNoto},
                  {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")},
                  false}),
    [](const ::testing::TestParamInfo<FontSetup>& info) { return std::string(info.param.name); });

}  // namespace
