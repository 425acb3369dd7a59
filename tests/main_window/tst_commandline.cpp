// The command line as the program reads it: the argument text after the program's own
// name (on Windows the system's command line itself, not the C runtime's words), what it
// asks for at start-up, and that Qt takes nothing of it.
#include "main_window/StartupArguments.h"
#include "platform/CommandLine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>

namespace {

// Set in a child of this program: the file to which it reports what it was given.
const char kChildReport[] = "MIROTYPE_TEST_COMMAND_LINE_REPORT";

// The child: starts Qt as the program does, then reports the argument text and Qt's
// platform, one per line, in UTF-8.
int runChild(int argc, char *argv[])
{
    CommandLine::QtArguments qtArguments(argc > 0 ? argv[0] : nullptr);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    QFile report(qEnvironmentVariable(kChildReport));
    if (!report.open(QIODevice::WriteOnly))
        return 2;
    const QString text = CommandLine::argumentText(argc, argv) + QLatin1Char('\n') +
                         QGuiApplication::platformName() + QLatin1Char('\n') +
                         QString::number(QCoreApplication::arguments().size());
    report.write(text.toUtf8());
    return report.flush() ? 0 : 3;
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowsCommandLines_data();
    void windowsCommandLines();
    void systemHandsOverTheText_data();
    void systemHandsOverTheText();
    void qtTakesItsPlatformFromTheEnvironment();
};

void tst_CommandLine::windowsCommandLines_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("offset");
    QTest::addColumn<QString>("path"); // what is opened; empty: nothing
    const QString program = QStringLiteral("mirotype.exe");
    const QString spaced = QStringLiteral("\"C:\\Program Files\\Mirotype\\mirotype.exe\"");

    QTest::newRow("two spaces, unquoted")
        << program + QStringLiteral(" C:\\t d\\a  b.txt") << false << "C:\\t d\\a  b.txt";
    QTest::newRow("quoted, two spaces")
        << program + QStringLiteral(" \"C:\\t d\\a  b.txt\"") << false << "C:\\t d\\a  b.txt";
    QTest::newRow("a tab after the name separates")
        << program + QStringLiteral("\tC:\\a.txt") << false << "C:\\a.txt";
    QTest::newRow("a tab inside the path stays")
        << program + QStringLiteral(" C:\\a\tb.txt") << false << "C:\\a\tb.txt";
    QTest::newRow("quotes in the middle")
        << program + QStringLiteral(" C:\\My\" \"Documents\\a.txt") << false
        << "C:\\My Documents\\a.txt";
    QTest::newRow("several quoted names make one path")
        << program + QStringLiteral(" \"a.txt\" \"b.txt\"") << false << "a.txt b.txt";
    QTest::newRow("spaces after the path stay")
        << program + QStringLiteral(" a.txt  ") << false << "a.txt  ";
    QTest::newRow("-N with spaces around") << program + QStringLiteral("   -N   ") << true << "";
    QTest::newRow("-N after a tab") << program + QStringLiteral("\t-N") << true << "";
    QTest::newRow("-n is a path") << program + QStringLiteral(" -n") << false << "-n";
    QTest::newRow("-N and a word is a path")
        << program + QStringLiteral(" -N notes.txt") << false << "-N notes.txt";
    QTest::newRow("-style is a path") << program + QStringLiteral(" -style") << false << "-style";
    QTest::newRow("-platform and its value are a path")
        << program + QStringLiteral(" -platform offscreen") << false << "-platform offscreen";
    QTest::newRow("program path with spaces")
        << spaced + QStringLiteral(" C:\\notes.txt") << false << "C:\\notes.txt";
    QTest::newRow("program path with spaces, -N") << spaced + QStringLiteral(" -N") << true << "";
    QTest::newRow("program path quoted in part")
        << QStringLiteral("C:\\\"Program Files\"\\Mirotype\\mirotype.exe C:\\a b.txt") << false
        << "C:\\a b.txt";
    QTest::newRow("program path quoted, no blank after it")
        << spaced + QStringLiteral("notes.txt") << false << "";
    QTest::newRow("the name alone") << program << false << "";
    QTest::newRow("the quoted name alone") << spaced << false << "";
    QTest::newRow("the name and blanks") << program + QStringLiteral(" \t  ") << false << "";
    QTest::newRow("an empty command line") << QString() << false << "";
}

void tst_CommandLine::windowsCommandLines()
{
    QFETCH(QString, commandLine);
    QFETCH(bool, offset);
    QFETCH(QString, path);
    const StartupArguments parsed =
        StartupArguments::parse(CommandLine::afterProgramName(commandLine));
    QCOMPARE(parsed.offsetStart, offset);
    QCOMPARE(parsed.path, path);
}

void tst_CommandLine::systemHandsOverTheText_data()
{
    // How the program is started, and the argument text it must see.
#ifdef Q_OS_WIN
    QTest::addColumn<QString>("commandLine"); // as CreateProcess gets it
    QTest::addColumn<QString>("expected");
    const QString self = QLatin1Char('"') +
                         QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
                         QLatin1Char('"');
    QTest::newRow("two spaces, unquoted")
        << self + QStringLiteral(" C:\\t d\\a  b.txt") << "C:\\t d\\a  b.txt";
    QTest::newRow("quotes kept") << self + QStringLiteral(" \"a  b.txt\"") << "\"a  b.txt\"";
    QTest::newRow("a tab") << self + QStringLiteral("\ta\tb.txt  ") << "a\tb.txt  ";
    QTest::newRow("-N with spaces around") << self + QStringLiteral("  -N  ") << "-N  ";
    QTest::newRow("Qt's options") << self + QStringLiteral(" -style -platform nowhere -reverse")
                                  << "-style -platform nowhere -reverse";
    QTest::newRow("another program name with spaces")
        << QStringLiteral("\"C:\\Program Files\\Mirotype\\mirotype.exe\" notes.txt") << "notes.txt";
    QTest::newRow("an unquoted program name") << QStringLiteral("mirotype.exe -N") << "-N";
#else
    QTest::addColumn<QStringList>("arguments"); // the words the program gets
    QTest::addColumn<QString>("expected");
    QTest::newRow("one word with two spaces")
        << QStringList{QStringLiteral("a  b.txt")} << "a  b.txt";
    QTest::newRow("words are joined with one space")
        << QStringList{QStringLiteral("a"), QStringLiteral("b.txt")} << "a b.txt";
    QTest::newRow("a double quote in a name")
        << QStringList{QStringLiteral("q \"x\".txt")} << "q \"x\".txt";
    QTest::newRow("Qt's options") << QStringList{QStringLiteral("-style"),
                                                 QStringLiteral("-platform"),
                                                 QStringLiteral("nowhere"),
                                                 QStringLiteral("-reverse")}
                                  << "-style -platform nowhere -reverse";
    QTest::newRow("-N with spaces around") << QStringList{QStringLiteral(" -N ")} << " -N ";
#endif
}

void tst_CommandLine::systemHandsOverTheText()
{
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString reportPath = dir.filePath(QStringLiteral("report.txt"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildReport), reportPath);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef Q_OS_WIN
    QFETCH(QString, commandLine);
    // This program, given the whole command line exactly as the row has it, program name
    // included; the system wants the line in a buffer it may write to.
    const auto line = std::make_shared<std::wstring>(commandLine.toStdWString());
    const auto program = std::make_shared<std::wstring>(
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString());
    child.setCreateProcessArgumentsModifier(
        [line, program](QProcess::CreateProcessArguments *arguments) {
            arguments->applicationName = program->c_str();
            arguments->arguments = line->data();
        });
    child.start(QCoreApplication::applicationFilePath(), {});
#else
    QFETCH(QStringList, arguments);
    child.start(QCoreApplication::applicationFilePath(), arguments);
#endif
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    QFile report(reportPath);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), expected);
    // Qt started with the platform its environment names, whatever the command line said,
    // and saw no argument but the program's name.
    QCOMPARE(lines.at(1), qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0));
    QCOMPARE(lines.at(2), QStringLiteral("1"));
}

void tst_CommandLine::qtTakesItsPlatformFromTheEnvironment()
{
    // The tests run headless through the environment alone (no -platform argument), also
    // under Wine, which hands a Windows program only the variables it is told to.
    const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
    QVERIFY2(!asked.isEmpty(), "QT_QPA_PLATFORM did not reach the program");
    QCOMPARE(QGuiApplication::platformName(), asked.section(QLatin1Char(':'), 0, 0));
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kChildReport))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    tst_CommandLine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandline.moc"
