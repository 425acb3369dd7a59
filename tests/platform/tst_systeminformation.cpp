// The System Information lookup: the registry order and the careful buffer reading
// (run here over a scripted registry, and on Windows over the real one), the PATH search
// and the detached start. The program started as "the tool" is this test program itself:
// started with kStartedMark in its environment it only leaves its path in that file.
#include "platform/SystemInformation.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include "support/RegistryFixture.h"
#endif

namespace {

const char kStartedMark[] = "MIROTYPE_TEST_STARTED_MARK";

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

// Starts command with kStartedMark naming a file in dir, and waits for the started
// program to leave its path there. Returns that path, or the empty text when the start
// failed or the program left nothing in time.
QString startAndObserve(const SystemInformation &systemInformation,
                        const SystemInformation::Command &command, const QTemporaryDir &dir)
{
    const QString mark = dir.filePath(QStringLiteral("started.txt"));
    QFile::remove(mark);
    qputenv(kStartedMark, QFile::encodeName(mark));
    const bool started = systemInformation.start(command);
    qunsetenv(kStartedMark);
    if (!started)
        return QString();
    // A first start of a program can take a while on a loaded machine.
    if (!QTest::qWaitFor([&] { return QFile::exists(mark); }, 120000))
        return QString();
    QFile file(mark);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

#ifdef Q_OS_WIN
// A copy of this test program under another name, as a stand-in tool.
bool copyThisProgram(const QString &path)
{
    return QFile::copy(QCoreApplication::applicationFilePath(), path);
}
#endif

} // namespace

class tst_SystemInformation : public QObject
{
    Q_OBJECT

public:
    // Run before the test application exists: when started as the tool, leave the mark
    // and end at once.
    static void initMain()
    {
        const QString mark = qEnvironmentVariable(kStartedMark);
        if (mark.isEmpty())
            return;
        {
            int argc = 1;
            char name[] = "tool";
            char *argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            QSaveFile file(mark);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(
                    QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toUtf8());
                file.commit();
            }
        }
        std::exit(0);
    }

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
#ifdef Q_OS_WIN
    void getKeyValue_data();
    void getKeyValue();
    void lookupAndStartFromTheRegistry_data();
    void lookupAndStartFromTheRegistry();
#endif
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
    QTemporaryDir dir;
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    QCOMPARE(startAndObserve(SystemInformation(), {program, {}}, dir), program);
}

void tst_SystemInformation::defaultLookupNamesAnExecutable()
{
    // This machine may or may not have a tool; when it names one, it is a real one.
    const auto command = SystemInformation().lookup();
    if (!command)
        return;
    QVERIFY2(QFileInfo(command->program).isExecutable(), qPrintable(command->program));
}

#ifdef Q_OS_WIN
void tst_SystemInformation::getKeyValue_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data"); // the bytes stored; type REG_NONE: no such value
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("keyVal"); // "before" beforehand
    QTest::addColumn<bool>("unterminated");

    constexpr int size = SystemInformation::kValueBufferSize;
    const auto ended = [](QByteArray text) { return text.append('\0'); };
    QTest::newRow("text") << uint(REG_SZ) << ended("C:\\Tools\\msinfo32.exe") << true
                          << QStringLiteral("C:\\Tools\\msinfo32.exe") << false;
    // The ANSI call converts in the system's code page, and back.
    QTest::newRow("ANSI text") << uint(REG_SZ)
                               << ended(QString::fromUtf8("C:\\Über\\é.exe").toLocal8Bit()) << true
                               << QString::fromUtf8("C:\\Über\\é.exe") << false;
    QTest::newRow("longest text that fits") << uint(REG_SZ) << ended(QByteArray(size - 1, 'x'))
                                            << true << QString(size - 1, QLatin1Char('x')) << false;
    // Larger than the buffer: the query itself fails.
    QTest::newRow("one byte too long")
        << uint(REG_SZ) << ended(QByteArray(size, 'x')) << false << QString() << false;
    // Exactly the buffer, no zero byte in it: nothing past the buffer is read. (Bytes,
    // because the system ends a text value written without its end.)
    QTest::newRow("fills the buffer without an end")
        << uint(REG_BINARY) << QByteArray(size, 'x') << false << QString() << true;
    QTest::newRow("number") << uint(REG_DWORD) << QByteArray("\x2a\0\0\0", 4) << true
                            << QStringLiteral("before") << false;
    QTest::newRow("expandable text")
        << uint(REG_EXPAND_SZ) << ended("%windir%") << true << QStringLiteral("before") << false;
    QTest::newRow("no such value") << uint(REG_NONE) << QByteArray() << false << QString() << false;
}

void tst_SystemInformation::getKeyValue()
{
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    QFETCH(bool, read);
    QFETCH(QString, keyVal);
    QFETCH(bool, unterminated);

    // A key of the current user's, which any user may write: the reading is the same
    // below every root.
    const QString key = QStringLiteral("Software\\Mirotype\\Tests\\SystemInformation");
    RegistryFixture registry;
    QCOMPARE(registry.remove(HKEY_CURRENT_USER, key, QStringLiteral("Value")),
             LSTATUS(ERROR_SUCCESS));
    if (type != REG_NONE) {
        QCOMPARE(registry.set(HKEY_CURRENT_USER, key, QStringLiteral("Value"), DWORD(type), data),
                 LSTATUS(ERROR_SUCCESS));
    } else {
        QCOMPARE(registry.set(HKEY_CURRENT_USER, key, QStringLiteral("Other"), REG_SZ,
                              QByteArray("x", 2)),
                 LSTATUS(ERROR_SUCCESS));
    }

    QString text = QStringLiteral("before");
    bool filled = !unterminated;
    QCOMPARE(SystemInformation::GetKeyValue(HKEY_CURRENT_USER, key, QStringLiteral("Value"), text,
                                            &filled),
             read);
    QCOMPARE(text, keyVal);
    QCOMPARE(filled, unterminated);

    // No such key at all.
    text = QStringLiteral("before");
    QVERIFY(!SystemInformation::GetKeyValue(HKEY_CURRENT_USER, key + QStringLiteral("\\Missing"),
                                            QStringLiteral("Value"), text));
    QVERIFY(text.isEmpty());
}

void tst_SystemInformation::lookupAndStartFromTheRegistry_data()
{
    QTest::addColumn<QString>("first");     // PATH at the first location; empty: absent
    QTest::addColumn<QString>("second");    // MSINFO at the second location; empty: absent
    QTest::addColumn<bool>("toolInSecond"); // MSINFO32.EXE is in the second folder
    QTest::addColumn<QString>("started");   // the program that runs; empty: none

    // "<tool>" and "<folder>" stand for a copy of this program and the folder of another.
    QTest::newRow("first location") << "<tool>" << QString() << false << "<tool>";
    QTest::newRow("second location") << QString() << "<folder>" << true << "<folder>";
    QTest::newRow("first wins") << "<tool>"
                                << "<folder>" << true << "<tool>";
    QTest::newRow("second without the tool") << QString() << "<folder>" << false << QString();
    QTest::newRow("neither") << QString() << QString() << false << QString();
    QTest::newRow("first names no program") << "<missing>"
                                            << "<folder>" << true << QString();
}

void tst_SystemInformation::lookupAndStartFromTheRegistry()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, toolInSecond);
    QFETCH(QString, started);

    QTemporaryDir dir;
    const QString tool = QDir::toNativeSeparators(dir.filePath(QStringLiteral("tool.exe")));
    const QString folder = QDir::toNativeSeparators(dir.filePath(QStringLiteral("MSInfo")));
    const QString inFolder = folder + QStringLiteral("\\MSINFO32.EXE");
    QVERIFY(copyThisProgram(tool));
    QVERIFY(QDir().mkpath(folder));
    if (toolInSecond)
        QVERIFY(copyThisProgram(inFolder));
    const QMap<QString, QString> names = {
        {QStringLiteral("<tool>"), tool},
        {QStringLiteral("<folder>"), folder},
        {QStringLiteral("<missing>"), dir.filePath(QStringLiteral("missing.exe"))}};

    // The two locations as the row has them; the fixture puts back what was there.
    RegistryFixture registry;
    const auto place = [&](const QString &key, const QString &name, const QString &value) {
        return value.isEmpty()
                   ? registry.remove(HKEY_LOCAL_MACHINE, key, name)
                   : registry.setText(HKEY_LOCAL_MACHINE, key, name, names.value(value));
    };
    const LSTATUS placed = place(kFirstKey, QStringLiteral("PATH"), first);
    if (placed == ERROR_ACCESS_DENIED)
        QSKIP("writing HKEY_LOCAL_MACHINE needs an administrator; Wine lets any user");
    QCOMPARE(placed, LSTATUS(ERROR_SUCCESS));
    QCOMPARE(place(kSecondKey, QStringLiteral("MSINFO"), second), LSTATUS(ERROR_SUCCESS));

    const SystemInformation systemInformation;
    const std::optional<SystemInformation::Command> command = systemInformation.lookup();
    if (first.isEmpty() && started.isEmpty()) {
        QVERIFY(!command.has_value());
        return;
    }
    QVERIFY(command.has_value());
    const QString expected = started == QLatin1String("<folder>") ? inFolder : names.value(started);
    QCOMPARE(startAndObserve(systemInformation, *command, dir).toLower(), expected.toLower());
}
#endif

QTEST_MAIN(tst_SystemInformation)
#include "tst_systeminformation.moc"
