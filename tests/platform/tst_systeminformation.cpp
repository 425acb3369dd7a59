// The System Information lookup: the registry order and the careful buffer reading
// (run here over a scripted registry), the PATH search and the detached start.
#include "platform/SystemInformation.h"

#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QtTest>

#include <cstring>

namespace {

const QString kFirstKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kSecondKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");

// A registry of "key|value" entries. An entry holding "<number>" counts as present
// but of another kind than text, so it leaves the caller's text alone; one holding
// "<unterminated>" filled the whole buffer without an end.
struct FakeRegistry
{
    QMap<QString, QString> entries;
    QStringList reads;  // "key|value" in the order asked
    QStringList probes; // paths asked about by the file test
    QStringList files;  // paths that exist

    SystemInformation::RegistryRead reader()
    {
        return [this](const QString &key, const QString &value, QString &keyVal) {
            const QString entry = key + QLatin1Char('|') + value;
            reads.append(entry);
            using Value = SystemInformation::RegistryValue;
            if (!entries.contains(entry) ||
                entries.value(entry) == QLatin1String("<unterminated>")) {
                keyVal.clear();
                return entries.contains(entry) ? Value::Unterminated : Value::Absent;
            }
            if (entries.value(entry) != QLatin1String("<number>"))
                keyVal = entries.value(entry);
            return Value::Read;
        };
    }
    SystemInformation::FileExists fileTest()
    {
        return [this](const QString &path) {
            probes.append(path);
            return files.contains(path);
        };
    }
};

} // namespace

class tst_SystemInformation : public QObject
{
    Q_OBJECT

private slots:
    void registryLookup_data();
    void registryLookup();
    void firstLocationIsReadFirstAndAlone();
    void valueFromBuffer_data();
    void valueFromBuffer();
    void fullBufferWithoutZeroIsNoValue();
    void pathLookupTakesFirstFound();
    void pathLookupFindsNothing();
    void startFails_data();
    void startFails();
    void startsARealProgram();
    void defaultLookupNamesAnExecutable();
};

void tst_SystemInformation::registryLookup_data()
{
    QTest::addColumn<QString>("first");  // PATH at the first location; empty: absent
    QTest::addColumn<QString>("second"); // MSINFO at the second location; empty: absent
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("program");

    const QString tool = QStringLiteral("C:\\Tools\\msinfo32.exe");
    const QString folder = QStringLiteral("C:\\Shared\\MSInfo");
    const QString inFolder = folder + QStringLiteral("\\MSINFO32.EXE");

    QTest::newRow("first wins over second")
        << tool << folder << QStringList{inFolder} << true << tool;
    QTest::newRow("first started without a file test")
        << tool << QString() << QStringList{} << true << tool;
    QTest::newRow("second with the tool in it")
        << QString() << folder << QStringList{inFolder} << true << inFolder;
    QTest::newRow("second without the tool")
        << QString() << folder << QStringList{} << false << QString();
    QTest::newRow("neither") << QString() << QString() << QStringList{inFolder} << false
                             << QString();
    // Found but not text: the path stays empty, and starting it fails later.
    QTest::newRow("first is a number")
        << QStringLiteral("<number>") << folder << QStringList{inFolder} << true << QString();
    // A fault, not an absence: the second location is not tried.
    QTest::newRow("first unterminated") << QStringLiteral("<unterminated>") << folder
                                        << QStringList{inFolder} << false << QString();
    QTest::newRow("second unterminated")
        << QString() << QStringLiteral("<unterminated>") << QStringList{} << false << QString();
}

void tst_SystemInformation::registryLookup()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, files);
    QFETCH(bool, found);
    QFETCH(QString, program);

    FakeRegistry registry;
    if (!first.isEmpty())
        registry.entries.insert(kFirstKey + QStringLiteral("|PATH"), first);
    if (!second.isEmpty())
        registry.entries.insert(kSecondKey + QStringLiteral("|MSINFO"), second);
    registry.files = files;

    const auto command =
        SystemInformation::lookupInRegistry(registry.reader(), registry.fileTest());
    QCOMPARE(command.has_value(), found);
    if (command) {
        QCOMPARE(command->program, program);
        QVERIFY(command->arguments.isEmpty());
    }
    if (!first.isEmpty())
        QVERIFY2(registry.probes.isEmpty(), "the first location's path is not tested");
}

void tst_SystemInformation::firstLocationIsReadFirstAndAlone()
{
    FakeRegistry registry;
    registry.entries.insert(kFirstKey + QStringLiteral("|PATH"), QStringLiteral("a.exe"));
    registry.entries.insert(kSecondKey + QStringLiteral("|MSINFO"), QStringLiteral("C:\\b"));
    SystemInformation::lookupInRegistry(registry.reader(), registry.fileTest());
    QCOMPARE(registry.reads, QStringList{kFirstKey + QStringLiteral("|PATH")});

    FakeRegistry empty;
    SystemInformation::lookupInRegistry(empty.reader(), empty.fileTest());
    QCOMPARE(empty.reads, (QStringList{kFirstKey + QStringLiteral("|PATH"),
                                       kSecondKey + QStringLiteral("|MSINFO")}));
    QVERIFY(empty.probes.isEmpty());
}

void tst_SystemInformation::valueFromBuffer_data()
{
    QTest::addColumn<QByteArray>("content"); // the bytes the query wrote
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("keyVal"); // the text after the call, "before" beforehand

    QTest::newRow("text") << QByteArray("C:\\msinfo32.exe") << 1 << true
                          << QStringLiteral("C:\\msinfo32.exe");
    QTest::newRow("empty text") << QByteArray() << 1 << true << QString();
    QTest::newRow("text stops at its zero")
        << QByteArray("abc\0def", 7) << 1 << true << QStringLiteral("abc");
    QTest::newRow("longest text that fits")
        << QByteArray(SystemInformation::kValueBufferSize - 1, 'x') << 1 << true
        << QString(SystemInformation::kValueBufferSize - 1, QLatin1Char('x'));
    QTest::newRow("number leaves the text")
        << QByteArray("\x2a\0\0\0", 4) << 4 << true << QStringLiteral("before");
    QTest::newRow("expandable text leaves the text")
        << QByteArray("%windir%") << 2 << true << QStringLiteral("before");
}

void tst_SystemInformation::valueFromBuffer()
{
    QFETCH(QByteArray, content);
    QFETCH(int, type);
    QFETCH(bool, read);
    QFETCH(QString, keyVal);

    char buffer[SystemInformation::kValueBufferSize] = {};
    QVERIFY(content.size() <= SystemInformation::kValueBufferSize);
    std::memcpy(buffer, content.constData(), size_t(content.size()));
    QString text = QStringLiteral("before");
    QCOMPARE(SystemInformation::valueFromBuffer(buffer, SystemInformation::kValueBufferSize,
                                                static_cast<unsigned long>(type), text),
             read);
    QCOMPARE(text, keyVal);
}

void tst_SystemInformation::fullBufferWithoutZeroIsNoValue()
{
    // Guarded on both sides, so that a read past the end would meet a zero and pass.
    struct
    {
        char buffer[SystemInformation::kValueBufferSize];
        char after[16];
    } memory;
    std::memset(memory.buffer, 'x', sizeof memory.buffer);
    std::memset(memory.after, 0, sizeof memory.after);
    QString text = QStringLiteral("before");
    QVERIFY(!SystemInformation::valueFromBuffer(memory.buffer, SystemInformation::kValueBufferSize,
                                                1, text));
    QCOMPARE(text, QStringLiteral("before"));
}

void tst_SystemInformation::pathLookupTakesFirstFound()
{
    const QStringList names = SystemInformation::programsOnPath();
    QVERIFY(names.size() >= 2);
    // Whichever two are installed, the one earlier in the list is chosen.
    for (int later = 1; later < names.size(); ++later) {
        const QStringList installed = {names.at(later), names.at(later - 1)};
        QStringList asked;
        const auto command = SystemInformation::lookupOnPath([&](const QString &name) {
            asked.append(name);
            return installed.contains(name) ? QStringLiteral("/opt/bin/") + name : QString();
        });
        QVERIFY(command.has_value());
        QCOMPARE(command->program, QStringLiteral("/opt/bin/") + names.at(later - 1));
        QCOMPARE(asked, names.mid(0, later));
    }
}

void tst_SystemInformation::pathLookupFindsNothing()
{
    int asked = 0;
    const auto command = SystemInformation::lookupOnPath([&](const QString &) {
        ++asked;
        return QString();
    });
    QVERIFY(!command.has_value());
    QCOMPARE(asked, SystemInformation::programsOnPath().size());
}

void tst_SystemInformation::startFails_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("empty command") << QString();
    QTest::newRow("no such program") << QStringLiteral("/nonexistent/mirotype-no-such-tool");
    QTest::newRow("a folder") << QDir::tempPath();
}

void tst_SystemInformation::startFails()
{
    QFETCH(QString, program);
    const SystemInformation systemInformation;
    QVERIFY(!systemInformation.start({program, {}}));
}

void tst_SystemInformation::startsARealProgram()
{
    const QString trueProgram = QStandardPaths::findExecutable(QStringLiteral("true"));
    if (trueProgram.isEmpty())
        QSKIP("no 'true' program on PATH");
    const SystemInformation systemInformation;
    QVERIFY(systemInformation.start({trueProgram, {}}));
}

void tst_SystemInformation::defaultLookupNamesAnExecutable()
{
    // This machine may or may not have a tool; when it names one, it is a real one.
    const auto command = SystemInformation().lookup();
    if (!command)
        return;
    QVERIFY2(QFileInfo(command->program).isExecutable(), qPrintable(command->program));
}

QTEST_MAIN(tst_SystemInformation)
#include "tst_systeminformation.moc"
