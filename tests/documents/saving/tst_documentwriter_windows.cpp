// Saving on Windows keeps a file what it was and loses nothing: the new file takes the
// earlier one's place through ReplaceFileW with its attributes, streams and creation
// time; where ReplaceFileW cannot work, and for a file with other names, the file is
// rewritten in place behind a flushed backup; a failure of any call that reaches the disk
// stops the save with its reason, and so does a kill at any point, with the earlier file
// whole (or its backup named).
#include "documents/DocumentMessages.h"
#include "documents/saving/DocumentWriter.h"
#include "documents/saving/RewriteBackup.h"
#include "documents/saving/WindowsFileCalls.h"
#include "documents/saving/WindowsPath.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

using Call = WindowsFileCalls::Call;
using Fault = WindowsFileCalls::Fault;
using Step = DocumentWriter::Step;

namespace {

// 14 bytes, the text of each file that exists before its save.
const QByteArray kEarlier("earlier text\r\n");
// 50 bytes, 52 with the line break the writer adds, against 14 before. A rewrite in place
// therefore has to make the file grow.
const QByteArray kNew("the new text, which is longer than the earlier one");
// The attributes the tests compare. Others that a file system may report on its own, such as
// compression, are masked out, and FILE_ATTRIBUTE_NORMAL comes out as 0.
constexpr DWORD kLook = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Archive is part of the starting state because a save sets it: with it there already, a file can
// be expected to look the same before and after.
constexpr DWORD kHiddenLook = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
// Set in a child process that is to die part way through a save: "kind|where|path".
const char kKillVariable[] = "MIROTYPE_TEST_KILLED_SAVE";
// The exit code of a child that died where it was told. It differs from the 2 and 3 that
// saveAndDie returns for a bad instruction and for a save that ran to its end.
constexpr UINT kKilled = 9;

// The kind decides the way a save takes: a new file is moved into its place, a file of one name
// goes through ReplaceFileW, and a linked one is rewritten where it stands behind a backup.
enum class Kind
{
    New,      // no file yet
    Replaced, // a file of one name
    Linked    // a file with a second name
};

std::wstring win32(const QString &path)
{
    return WindowsPath::forWin32(path);
}

// A failure is handed on unmasked. INVALID_FILE_ATTRIBUTES has all bits set, so it can never equal
// a look that was masked with kLook.
DWORD lookOf(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(win32(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? attributes : attributes & kLook;
}

// FILE_ATTRIBUTE_NORMAL is how Windows is told to set no attribute at all. The look is read back
// because a file system may accept the call and still not keep what it was given.
bool setLook(const QString &path, DWORD look)
{
    return SetFileAttributesW(win32(path).c_str(), look != 0 ? look : FILE_ATTRIBUTE_NORMAL) &&
           lookOf(path) == look;
}

// Tells one file from another whatever its name: an equal index before and after a save means a
// rewrite in place, a different one a replacement. 0 stands for a file that could not be opened or
// read.
quint64 indexOf(const QString &path)
{
    const HANDLE file = CreateFileW(win32(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    // The halves are joined with the high one on top: high 1 and low 2 give 0x100000002. The cast
    // comes before the shift, since shifting a 32-bit value by 32 is undefined.
    return read ? (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

// Read while a save may still hold the file open (sharing everything, as Qt does not).
QByteArray readShared(const QString &path)
{
    const HANDLE file = CreateFileW(win32(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArray();
    // Reads 64 KiB at most, which is ample for the short texts used here; anything longer would
    // come back cut off.
    QByteArray bytes(1 << 16, Qt::Uninitialized);
    DWORD got = 0;
    const bool read = ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    // A failed read gives an empty array, just as a failed open does, so that a comparison with
    // the expected text fails in either case.
    bytes.truncate(read ? int(got) : 0);
    return bytes;
}

// Hidden and System have to be asked for: QDir leaves such files out by default, and the files
// made here are Hidden. The list comes sorted by name, so two listings can be compared directly.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Picks out by name what a rewrite keeps in the recovery folder. After a save that ended properly
// the list should be empty.
QStringList recordsAndBackups()
{
    return entries(RewriteBackup::recoveryFolder()).filter(QStringLiteral("backup"));
}

// Hands over kNew as a single piece. The observer is told of each step the save reaches, which
// lets a test look at the disk in the middle of it or end the process there.
SaveResult save(const QString &path, const DocumentWriter::StepObserver &observer = {})
{
    return DocumentWriter::write(
        path, kNew.size(),
        [](const DocumentWriter::PieceSink &sink) { return sink(kNew.constData(), kNew.size()); },
        observer);
}

// The system's own text for an error code, which the tests look for inside the messages, so that
// no wording is fixed here for one language.
QString systemWords(DWORD error)
{
    return qt_error_string(int(error));
}

// A document's file as a test needs it: none yet, or Hidden (which a careless
// replacement drops), of one name or of two.
class Target
{
public:
    // The steps are chained through m_ready, so one that fails skips those after it. A constructor
    // cannot end a test, and so each test asks ready() before it goes on.
    explicit Target(Kind kind) : m_kind(kind)
    {
        m_path = m_dir.filePath(QStringLiteral("notes.txt"));
        m_ready = m_dir.isValid();
        // The attributes are set before the second name is made. Both names then lead to one file
        // with one set of attributes.
        if (kind != Kind::New)
            m_ready =
                m_ready && TestFiles::writeBytes(m_path, kEarlier) && setLook(m_path, kHiddenLook);
        if (kind == Kind::Linked)
            m_ready = m_ready &&
                      CreateHardLinkW(win32(otherName()).c_str(), win32(m_path).c_str(), nullptr);
        // Taken last, as the state to compare with later. For Kind::New there is no file, so the
        // index is 0 and the list is empty.
        m_index = indexOf(m_path);
        m_entries = entries(folder());
    }

    bool ready() const { return m_ready; }
    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    QString otherName() const { return m_dir.filePath(QStringLiteral("other name.txt")); }
    quint64 index() const { return m_index; }
    QStringList entriesBefore() const { return m_entries; }

    // What differs from the file as it was (text, attributes, names, nothing beside it).
    QString differenceFromEarlier() const
    {
        // With no file to begin with, anything in the folder is a difference, be it the file
        // itself or a temporary one; the names found are the answer.
        if (m_kind == Kind::New)
            return entries(folder()).isEmpty() ? QString()
                                               : entries(folder()).join(QLatin1Char(' '));
        return difference(kEarlier);
    }

    // What differs from the file as a save leaves it.
    QString differenceFromSaved() const { return difference(kNew + "\r\n"); }

private:
    // Returns the first difference in words, or an empty string if there is none, so that a
    // failing check can print what is wrong. The text comes first, then the other name, the
    // attributes and the folder.
    QString difference(const QByteArray &bytes) const
    {
        if (TestFiles::readBytes(m_path) != bytes)
            return QStringLiteral("text: ") + QString::fromLatin1(TestFiles::readBytes(m_path));
        if (m_kind == Kind::Linked && TestFiles::readBytes(otherName()) != bytes)
            return QStringLiteral("the other name's text");
        // A new file was never given the Hidden attribute, so only files that existed before are
        // held to it.
        if (m_kind != Kind::New && lookOf(m_path) != kHiddenLook)
            return QStringLiteral("attributes %1").arg(lookOf(m_path), 0, 16);
        // The listing must match exactly: a temporary file or backup left behind counts as a
        // difference, and so does a name that vanished.
        const QStringList now = entries(folder());
        const QStringList expected =
            m_kind == Kind::New ? QStringList{QStringLiteral("notes.txt")} : m_entries;
        if (now != expected)
            return QStringLiteral("folder: ") + now.join(QLatin1Char(' '));
        return QString();
    }

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_path;
    bool m_ready = false;
    // Which file stood here before the save; compared with indexOf() afterwards to learn whether
    // it was replaced.
    quint64 m_index = 0;
    QStringList m_entries;
};

// In the child process: saves over path and dies where told ("write N": at the Nth
// WriteFile, before it; "step NAME": when the save reaches that step).
int saveAndDie(const QByteArray &how)
{
    // The instruction has the form kind|where|path, for example "2|write 2|" and then the path, 2
    // being Linked. Windows allows no | in a file name, so the path cannot add a fourth part.
    const QList<QByteArray> parts = how.split('|');
    if (parts.size() != 3)
        return 2;
    const QString where = QString::fromUtf8(parts[1]);
    const QString path = QString::fromUtf8(parts[2]);
    // TerminateProcess ends the process on the spot: no destructor runs and no buffer is written
    // out, so the disk is left as a kill would leave it. The unused list is there to fit the
    // callback that Fault takes.
    const auto die = [](const QStringList &) { TerminateProcess(GetCurrentProcess(), kKilled); };
    // Declared outside the if so that it lives until the save is over; a fault made inside the
    // block would be gone before the first write.
    std::unique_ptr<Fault> fault;
    // "write 2" has its number from the seventh character on, so the process dies at the second
    // WriteFile. The error code is only a filler, as no caller lives to see it.
    if (where.startsWith(QLatin1String("write ")))
        fault = std::make_unique<Fault>(Call::Write, where.mid(6).toInt(), ERROR_GEN_FAILURE, die);
    // Only the steps that killedPartWay_data names are listed. A row that dies at another step
    // needs an entry here, or the child would run to its end and return 3.
    const QMap<QString, Step> steps{{QStringLiteral("step Synced"), Step::Synced},
                                    {QStringLiteral("step Renamed"), Step::Renamed},
                                    {QStringLiteral("step BackupRecorded"), Step::BackupRecorded},
                                    {QStringLiteral("step BackupCopied"), Step::BackupCopied},
                                    {QStringLiteral("step Rewritten"), Step::Rewritten}};
    (void)save(path, [&](Step reached) {
        // For a "write N" instruction the map has no entry, and Step(-1) stands for no step, so
        // the observer does nothing and the fault alone ends the process.
        if (steps.value(where, Step(-1)) == reached)
            die({});
    });
    return 3; // not killed
}

} // namespace

// Qt Test runs initTestCase once and init before each row. The tests share only the recovery
// folder, which init empties; their files lie in temporary folders of their own.
class tst_DocumentWriterWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void attributesAreKept_data();
    void attributesAreKept();
    void namedStreamIsKept_data();
    void namedStreamIsKept();
    void creationTimeIsKept_data();
    void creationTimeIsKept();
    void attributesTheFileSystemWillNotKeep();
    void whereReplaceFileCannotWork_data();
    void whereReplaceFileCannotWork();
    void replaceFileThatFailsAfterItsWork();
    void replaceFileFailures_data();
    void replaceFileFailures();
    void earlierFileThatCannotGoBack();
    void everyFailureStopsTheSave_data();
    void everyFailureStopsTheSave();
    void rewriteKeepsABackupUntilDone();
    void killedPartWay_data();
    void killedPartWay();
};

// The child is this same program started without arguments, so it would otherwise run all the
// tests and start children in turn. Leaving through exit() here hands the result of saveAndDie to
// the parent as the exit code.
void tst_DocumentWriterWindows::initTestCase()
{
    // The child process of killedPartWay does its save here and never runs a test.
    if (const QByteArray how = qgetenv(kKillVariable); !how.isEmpty())
        ::exit(saveAndDie(how));
}

// Called before each row. everyFailureStopsTheSave also calls it directly, because it makes many
// saves within one row.
void tst_DocumentWriterWindows::init()
{
    // This program's own recovery folder (named after it): nothing from an earlier run.
    QDir(RewriteBackup::recoveryFolder()).removeRecursively();
}

// Six sets of attributes, each for a replaced and for a rewritten file, make twelve rows. Hidden,
// System and Not content indexed must come out as they went in, while Archive is set after any
// save, since the content has changed: Hidden alone becomes Hidden and Archive.
void tst_DocumentWriterWindows::attributesAreKept_data()
{
    QTest::addColumn<uint>("before");
    QTest::addColumn<bool>("linked"); // rewritten in place rather than replaced
    QTest::addColumn<uint>("after");
    const uint hidden = FILE_ATTRIBUTE_HIDDEN;
    const uint system = FILE_ATTRIBUTE_SYSTEM;
    const uint archive = FILE_ATTRIBUTE_ARCHIVE;
    const uint notIndexed = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    for (const bool linked : {false, true}) {
        const char *how = linked ? ", other names" : "";
        QTest::addRow("hidden%s", how) << (hidden | archive) << linked << (hidden | archive);
        QTest::addRow("system%s", how) << (system | archive) << linked << (system | archive);
        QTest::addRow("hidden, system, archive%s", how)
            << (hidden | system | archive) << linked << (hidden | system | archive);
        QTest::addRow("not archived yet: marked for backup%s", how)
            << hidden << linked << (hidden | archive);
        QTest::addRow("not content indexed%s", how)
            << (notIndexed | archive) << linked << (notIndexed | archive);
        // Written 0u because Qt Test checks the type of each value against its column, and a plain
        // 0 would be an int.
        QTest::addRow("none%s", how) << 0u << linked << archive;
    }
}

void tst_DocumentWriterWindows::attributesAreKept()
{
    QFETCH(uint, before);
    QFETCH(bool, linked);
    QFETCH(uint, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(TestFiles::writeBytes(path, kEarlier));
    // setLook reads the attributes back, so a file system that drops them leads to a skip here
    // rather than to a failure that has nothing to do with saving.
    if (!setLook(path, before))
        QSKIP("This file system keeps no such attributes");
    if (linked)
        QVERIFY(CreateHardLinkW(win32(dir.filePath(QStringLiteral("link.txt"))).c_str(),
                                win32(path).c_str(), nullptr));
    // Listed after the link is made, so that the comparison below finds the link as well as the
    // file, and nothing more.
    const QStringList entriesBefore = entries(dir.path());

    const SaveResult saved = save(path);
    QCOMPARE(DocumentMessages::reason(saved), QString());
    // A save may succeed and still carry a warning, so the two are checked apart.
    QCOMPARE(DocumentMessages::warning(saved), QString());
    QCOMPARE(TestFiles::readBytes(path), kNew + "\r\n");
    // The column is uint and lookOf returns DWORD, which is unsigned long. QCOMPARE wants both
    // sides to be of one type.
    QCOMPARE(lookOf(path), DWORD(after));
    QCOMPARE(entries(dir.path()), entriesBefore);
    QVERIFY(recordsAndBackups().isEmpty());
}

void tst_DocumentWriterWindows::namedStreamIsKept_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("replaced") << Kind::Replaced;
    QTest::newRow("rewritten in place") << Kind::Linked;
}

void tst_DocumentWriterWindows::namedStreamIsKept()
{
    QFETCH(Kind, kind);
    Target target(kind);
    QVERIFY(target.ready());
    // A named stream is addressed as the file's path, a colon and the stream's name.
    const std::wstring stream = win32(target.path()) + L":extra";
    const HANDLE file = CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // 10 is the length of the text without its closing zero, and the comparison at the end expects
    // exactly these bytes.
    QVERIFY(WriteFile(file, "kept aside", 10, &written, nullptr));
    CloseHandle(file);
    // Asks the file system which streams the file has. That the path with ":extra" could be opened
    // proves little, as a system without streams may treat it as the name of an ordinary file.
    const auto listsTheStream = [&] {
        WIN32_FIND_STREAM_DATA found = {};
        const HANDLE streams =
            FindFirstStreamW(win32(target.path()).c_str(), FindStreamInfoStandard, &found, 0);
        if (streams == INVALID_HANDLE_VALUE)
            return false;
        bool listed = false;
        // FindFirstStreamW has already delivered an entry, so it is looked at before the next is
        // fetched. The names are listed with their type, hence ":extra:$DATA".
        do
            listed = listed || std::wstring(found.cStreamName) == L":extra:$DATA";
        while (FindNextStreamW(streams, &found));
        FindClose(streams);
        return listed;
    };
    // Asked before the save, so that a missing stream means a skip here and a failure afterwards.
    if (!listsTheStream())
        QSKIP("No named streams on this file system (Wine has none)");

    QCOMPARE(DocumentMessages::reason(save(target.path())), QString());
    QCOMPARE(TestFiles::readBytes(target.path()), kNew + "\r\n");
    QVERIFY(listsTheStream());
    QCOMPARE(readShared(target.path() + QStringLiteral(":extra")), QByteArray("kept aside"));
}

void tst_DocumentWriterWindows::creationTimeIsKept_data()
{
    // The same two rows serve: the creation time, too, has to survive both a replacement and a
    // rewrite.
    namedStreamIsKept_data();
}

void tst_DocumentWriterWindows::creationTimeIsKept()
{
    QFETCH(Kind, kind);
    Target target(kind);
    QVERIFY(target.ready());
    // Joins the two halves into one number. If the call fails, the zeroed structure gives 0, which
    // cannot be mistaken for the time set below.
    const auto creationTime = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExW(win32(target.path()).c_str(), GetFileExInfoStandard, &data);
        return (quint64(data.ftCreationTime.dwHighDateTime) << 32) |
               data.ftCreationTime.dwLowDateTime;
    };
    // 3 February 2001, in 100-nanosecond steps since 1601.
    const quint64 then = 126257760000000000ULL;
    const HANDLE file =
        CreateFileW(win32(target.path()).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    // FILETIME holds the low half first: the cast keeps the lower 32 bits, and the shift brings
    // down the upper ones.
    FILETIME created = {DWORD(then), DWORD(then >> 32)};
    const bool set = SetFileTime(file, &created, nullptr, nullptr);
    CloseHandle(file);
    // Read back before the save: a system that accepts the call without storing the time must lead
    // to a skip, not to a failure.
    if (!set || creationTime() != then)
        QSKIP("This file system keeps no creation time of its own (Wine on Linux)");

    QCOMPARE(DocumentMessages::reason(save(target.path())), QString());
    QCOMPARE(TestFiles::readBytes(target.path()), kNew + "\r\n");
    // A replacement is a file made during the save, so without being given the earlier time it
    // would show the present one.
    QCOMPARE(creationTime(), then);
}

void tst_DocumentWriterWindows::attributesTheFileSystemWillNotKeep()
{
    // A file system that takes no attributes from us: the new file may come out without
    // Hidden. Then the save says so, and names it; where ReplaceFileW itself kept it,
    // there is nothing to say.
    Target target(Kind::Replaced);
    QVERIFY(target.ready());
    // Each of the two faults refuses the first call of its kind, so that the writer cannot set the
    // attributes by one call after the other has failed. Both objects have to live until the save
    // is over.
    Fault look(Call::SetInfo, 1, ERROR_NOT_SUPPORTED);
    Fault attributes(Call::SetAttributes, 1, ERROR_NOT_SUPPORTED);
    const SaveResult saved = save(target.path());
    QCOMPARE(DocumentMessages::reason(saved), QString());
    QCOMPARE(TestFiles::readBytes(target.path()), kNew + "\r\n");
    if (lookOf(target.path()) & FILE_ATTRIBUTE_HIDDEN) {
        QCOMPARE(saved.warning, SaveResult::Warning::None);
        return;
    }
    QCOMPARE(saved.warning, SaveResult::Warning::AttributesNotKept);
    // The file was Hidden and Archive before, but only Hidden may be named: the warning lists what
    // was lost, not all that the file had.
    QCOMPARE(saved.notKept, SaveResult::Attributes(SaveResult::Attribute::Hidden));
    const QString warning = DocumentMessages::warning(saved);
    QVERIFY2(warning.contains(QLatin1String("Hidden")), qPrintable(warning));
    QVERIFY(DocumentMessages::savedWithWarning(target.path(), warning)
                .contains(QDir::toNativeSeparators(target.path())));
}

// The errors after which a save must still succeed, by rewriting the file where it stands. Those
// that must end the save are in replaceFileFailures_data.
void tst_DocumentWriterWindows::whereReplaceFileCannotWork_data()
{
    QTest::addColumn<uint>("error");
    QTest::addColumn<bool>("movesAside"); // fails with the earlier file under the aside name
    QTest::newRow("the replaced file cannot be removed")
        << uint(ERROR_UNABLE_TO_REMOVE_REPLACED) << false;
    QTest::newRow("the replacement cannot be moved")
        << uint(ERROR_UNABLE_TO_MOVE_REPLACEMENT) << false;
    QTest::newRow("moved aside, the replacement not moved in")
        << uint(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) << true;
    QTest::newRow("rights to write, not to replace") << uint(ERROR_ACCESS_DENIED) << false;
    QTest::newRow("a file system without it: not supported") << uint(ERROR_NOT_SUPPORTED) << false;
    QTest::newRow("a file system without it: invalid function")
        << uint(ERROR_INVALID_FUNCTION) << false;
    QTest::newRow("a file system without it: invalid parameter")
        << uint(ERROR_INVALID_PARAMETER) << false;
    QTest::newRow("not implemented") << uint(ERROR_CALL_NOT_IMPLEMENTED) << false;
}

void tst_DocumentWriterWindows::whereReplaceFileCannotWork()
{
    QFETCH(uint, error);
    QFETCH(bool, movesAside);
    Target target(Kind::Replaced);
    QVERIFY(target.ready());
    // The first ReplaceFileW fails with the row's error. The paths come in the order of that
    // function's parameters: the file, its replacement, and the name to set the earlier file aside
    // under. The callback makes the disk look as the real failure would leave it.
    Fault replace(Call::Replace, 1, error, [movesAside](const QStringList &paths) {
        if (movesAside)
            MoveFileExW(win32(paths[0]).c_str(), win32(paths[2]).c_str(), 0);
    });
    const SaveResult saved = save(target.path());
    // Without this check the test would also pass if the save had never called ReplaceFileW.
    QVERIFY(replace.struck());
    QCOMPARE(DocumentMessages::reason(saved), QString());
    QCOMPARE(DocumentMessages::warning(saved), QString());
    const QString difference = target.differenceFromSaved();
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Rewritten where it stands: the very same file, which keeps all it had.
    QCOMPARE(indexOf(target.path()), target.index());
    // The rewrite kept a backup while it was at work; neither that nor its record may remain.
    QVERIFY(recordsAndBackups().isEmpty());
}

// Here the failure is reported although the work was done: the new text is already in place. The
// save must end as a success with the right text and with nothing left beside the file.
void tst_DocumentWriterWindows::replaceFileThatFailsAfterItsWork()
{
    Target target(Kind::Replaced);
    QVERIFY(target.ready());
    // The callback makes the real replacement with the same three paths, and the writer is then
    // told that it failed. The writer therefore has to go by what is on the disk and not by the
    // error alone.
    Fault replace(Call::Replace, 1, ERROR_UNABLE_TO_MOVE_REPLACEMENT, [](const QStringList &paths) {
        ReplaceFileW(win32(paths[0]).c_str(), win32(paths[1]).c_str(), win32(paths[2]).c_str(), 0,
                     nullptr, nullptr);
    });
    const SaveResult saved = save(target.path());
    QVERIFY(replace.struck());
    QCOMPARE(DocumentMessages::reason(saved), QString());
    const QString difference = target.differenceFromSaved();
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // A different index shows that the file is the replacement, and not the earlier file written
    // over once more.
    QVERIFY(indexOf(target.path()) != target.index());
}

// After these errors the writer must not try a rewrite in place: the save fails with its reason.
// For a file held open the message has words of its own; for the others the system's text must
// appear in it.
void tst_DocumentWriterWindows::replaceFileFailures_data()
{
    QTest::addColumn<uint>("error");
    QTest::addColumn<QString>("reason");
    QTest::newRow("held open meanwhile") << uint(ERROR_SHARING_VIOLATION) << "Another program";
    QTest::newRow("I/O error") << uint(ERROR_IO_DEVICE) << systemWords(ERROR_IO_DEVICE);
    QTest::newRow("disk full") << uint(ERROR_DISK_FULL) << systemWords(ERROR_DISK_FULL);
}

void tst_DocumentWriterWindows::replaceFileFailures()
{
    QFETCH(uint, error);
    QFETCH(QString, reason);
    Target target(Kind::Replaced);
    QVERIFY(target.ready());
    Fault replace(Call::Replace, 1, error);
    const SaveResult saved = save(target.path());
    QVERIFY(!saved.ok());
    const QString why = DocumentMessages::reason(saved);
    QVERIFY2(why.contains(reason), qPrintable(why));
    // The comparison covers the folder as well, so the temporary file with the new text has to be
    // gone after the failure.
    const QString difference = target.differenceFromEarlier();
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_DocumentWriterWindows::earlierFileThatCannotGoBack()
{
    // Moved aside by a ReplaceFileW that then failed, and the way back refused too: the
    // save fails, and says where the earlier text is.
    Target target(Kind::Replaced);
    QVERIFY(target.ready());
    // Leaves the path empty and the earlier file under its aside name, the state that goes with
    // this error code.
    Fault replace(Call::Replace, 1, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
                  [](const QStringList &paths) {
                      MoveFileExW(win32(paths[0]).c_str(), win32(paths[2]).c_str(), 0);
                  });
    // Refuses the writer's first move, which is its attempt to put the earlier file back. The
    // callback above calls MoveFileExW directly and not through WindowsFileCalls, so its move is
    // not the one struck.
    Fault back(Call::Move, 1, ERROR_ACCESS_DENIED);
    const SaveResult saved = save(target.path());
    QVERIFY(replace.struck() && back.struck());
    QCOMPARE(saved.earlier, SaveResult::EarlierText::KeptInBackup);
    // The backup is the earlier file itself, only renamed, so both its text and its Hidden
    // attribute must be unchanged.
    QCOMPARE(TestFiles::readBytes(saved.backup), kEarlier);
    QCOMPARE(lookOf(saved.backup), kHiddenLook);
    const QString why = DocumentMessages::reason(saved);
    QVERIFY2(why.contains(QDir::toNativeSeparators(saved.backup)), qPrintable(why));
    // Nothing else is left: no temporary file.
    QCOMPARE(entries(target.folder()), QStringList{QFileInfo(saved.backup).fileName()});
}

void tst_DocumentWriterWindows::everyFailureStopsTheSave_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Call>("call");
    // Six calls for three kinds would make 18 rows. Two go because only a file of one name is
    // replaced, and one because such a file needs no move, which leaves 15.
    const QList<std::pair<const char *, Call>> calls{
        {"CreateFileW", Call::Create},     {"WriteFile", Call::Write},
        {"FlushFileBuffers", Call::Flush}, {"SetEndOfFile", Call::SetEnd},
        {"ReplaceFileW", Call::Replace},   {"MoveFileExW", Call::Move}};
    const QList<std::pair<const char *, Kind>> kinds{{"a new file", Kind::New},
                                                     {"a file replaced", Kind::Replaced},
                                                     {"a file rewritten in place", Kind::Linked}};
    for (const auto &[kindName, kind] : kinds) {
        for (const auto &[callName, call] : calls) {
            // A new file is moved into its place, an existing one replaced; a rewrite
            // moves only its backup's record into place.
            if ((call == Call::Replace && kind != Kind::Replaced) ||
                (call == Call::Move && kind == Kind::Replaced))
                continue;
            QTest::addRow("%s, %s", kindName, callName) << kind << call;
        }
    }
}

// Works in two passes. The first saves once without a failure and counts how often the call is
// made; the second saves once for each of these calls and lets that one fail. If a save makes 3
// writes, it is repeated with the first, the second and the third failing, so calls added to the
// writer later are covered without a change here.
void tst_DocumentWriterWindows::everyFailureStopsTheSave()
{
    QFETCH(Kind, kind);
    QFETCH(Call, call);
    int count = 0;
    {
        Target target(kind);
        QVERIFY(target.ready());
        // The calls are numbered from 1, so 0 matches none: this fault only counts. The block
        // around it ends its life before the next fault is made.
        Fault counting(call, 0, 0);
        QCOMPARE(DocumentMessages::reason(save(target.path())), QString());
        count = counting.calls();
    }
    // With a count of 0 the loop below would not run at all, and the row would pass without
    // testing anything.
    QVERIFY(count > 0);
    for (int nth = 1; nth <= count; ++nth) {
        // Qt Test calls init only once for a row, so the recovery folder is emptied by hand for
        // each pass, and nothing found in it can stem from the pass before.
        init();
        Target target(kind);
        QVERIFY(target.ready());
        Fault fault(call, nth, ERROR_IO_DEVICE);
        // These flags record whether the fault had already struck when a step was reached. After
        // the save struck() is true in any case and no longer tells when it happened.
        bool struckBeforeBackup = false;
        bool reachedItsPlace = false;
        bool struckBeforeItsPlace = false;
        const SaveResult saved = save(target.path(), [&](Step reached) {
            if (reached == Step::BackupKept)
                struckBeforeBackup = fault.struck();
            if (reached == Step::Renamed) {
                reachedItsPlace = true;
                struckBeforeItsPlace = fault.struck();
            }
        });
        // Names the pass in each message, since all passes of a row share one name in the log. It
        // is kept in a variable because constData() is valid only while the array lives.
        const QByteArray row = "call " + QByteArray::number(nth) + " of " +
                               QByteArray::number(count) + ": " +
                               DocumentMessages::reason(saved).toUtf8();
        // Each numbered call must really have been reached and failed; otherwise the outcome would
        // say nothing about it.
        QVERIFY2(fault.struck(), row.constData());
        if (saved.ok()) {
            // Only two ways on past a failure: a backup that could not be kept beside the
            // file is kept in the recovery folder, and a new file already in its place
            // stays there, with a warning that its flush was not confirmed.
            const bool otherBackup = kind == Kind::Linked && struckBeforeBackup;
            // A flush that fails once the new file has its name gives true and not false, so the
            // save may succeed with a warning. A fault that struck before that step gives false,
            // and a success then has to be explained by the other backup.
            const bool afterward = reachedItsPlace && !struckBeforeItsPlace;
            QVERIFY2(otherBackup || afterward, row.constData());
            if (afterward) {
                QCOMPARE(saved.warning, SaveResult::Warning::NotConfirmedOnDisk);
                QVERIFY(DocumentMessages::warning(saved).contains(systemWords(ERROR_IO_DEVICE)));
            }
            const QString difference = target.differenceFromSaved();
            QVERIFY2(difference.isEmpty(), qPrintable(row + ": " + difference));
        } else {
            // A failed save must quote the system's reason and leave the text, names, attributes
            // and folder as they were before it.
            QVERIFY2(DocumentMessages::reason(saved).contains(systemWords(ERROR_IO_DEVICE)),
                     row.constData());
            const QString difference = target.differenceFromEarlier();
            QVERIFY2(difference.isEmpty(), qPrintable(row + ": " + difference));
        }
        // Success or failure, the writer is done and has to clear up: neither a record nor a
        // backup may be left for the next start to find.
        QVERIFY2(RewriteBackup::leftovers().isEmpty(), row.constData());
        QVERIFY2(recordsAndBackups().isEmpty(),
                 qPrintable(row + ": " + recordsAndBackups().join(QLatin1Char(' '))));
    }
}

// Looks at the disk from inside a running save, at the two moments that matter: when the backup is
// in place, and when the file has its new text and length but the backup has not yet been removed.
void tst_DocumentWriterWindows::rewriteKeepsABackupUntilDone()
{
    Target target(Kind::Linked);
    QVERIFY(target.ready());
    // The observer only notes what it sees. A QCOMPARE inside the lambda would return from the
    // lambda alone and the save would run on, so the notes are compared in one go afterwards.
    QStringList seen;
    QString backup;
    const SaveResult saved = save(target.path(), [&](Step reached) {
        // What is new in the folder: the present listing without the names that were there before
        // the save. With the backup in place it should hold exactly one entry.
        QStringList added = entries(target.folder());
        for (const QString &before : target.entriesBefore())
            added.removeAll(before);
        if (reached == Step::BackupKept) {
            // The earlier text is safe beside the file, and recorded, before a byte of
            // the file is overwritten; a save at work is no leftover.
            if (added.size() == 1)
                backup = target.folder() + QLatin1Char('/') + added.first();
            // The files are read with readShared because the save may have them open at this
            // moment. A bool passed to arg() appears as 1 or 0.
            seen << QStringLiteral("backup %1").arg(added.size())
                 << QStringLiteral("backup holds the earlier text %1")
                        .arg(readShared(backup) == kEarlier)
                 << QStringLiteral("file untouched %1").arg(readShared(target.path()) == kEarlier)
                 << QStringLiteral("records %1")
                        .arg(entries(RewriteBackup::recoveryFolder())
                                 .filter(QStringLiteral(".mirotype-backup-for"))
                                 .size())
                 << QStringLiteral("leftovers %1").arg(RewriteBackup::leftovers().size());
        }
        // The one moment when both texts are on disk in full: 52 bytes in the file and the earlier
        // 14 in the backup.
        if (reached == Step::Truncated)
            seen << QStringLiteral("rewritten, backup still there %1")
                        .arg(readShared(target.path()) == kNew + "\r\n" &&
                             readShared(backup) == kEarlier);
    });
    QCOMPARE(DocumentMessages::reason(saved), QString());
    // The order counts too: were the file rewritten before its backup was in place, the notes
    // would come in another order or hold a 0.
    QCOMPARE(seen, QStringList({"backup 1", "backup holds the earlier text 1", "file untouched 1",
                                "records 1", "leftovers 0", "rewritten, backup still there 1"}));
    const QString difference = target.differenceFromSaved();
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The backup is deleted only at the end, once the rewrite has succeeded.
    QVERIFY(!QFileInfo::exists(backup));
    QVERIFY(recordsAndBackups().isEmpty());
}

// The rows follow a save from its first write to just before its end. A kill before the file is
// touched must leave the earlier text and no trace; one during a rewrite must leave a backup that
// is named at the next start.
void tst_DocumentWriterWindows::killedPartWay_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("newText");  // the file holds the new text afterwards
    QTest::addColumn<bool>("leftover"); // a backup is left and named
    QTest::newRow("a new file, before it has its name")
        << Kind::New << "step Synced" << false << false;
    QTest::newRow("replaced: while writing the temporary file")
        << Kind::Replaced << "write 1" << false << false;
    QTest::newRow("replaced: just after the replacement")
        << Kind::Replaced << "step Renamed" << true << false;
    QTest::newRow("rewritten: recorded, no backup yet")
        << Kind::Linked << "step BackupRecorded" << false << false;
    // The number counts WriteFile calls from the start of the save, and the second is taken to be
    // the copying of the backup. A write added before it would shift the moment this row tests.
    QTest::newRow("rewritten: while copying the backup")
        << Kind::Linked << "write 2" << false << false;
    QTest::newRow("rewritten: backup whole, not yet under its name")
        << Kind::Linked << "step BackupCopied" << false << false;
    QTest::newRow("rewritten: half way") << Kind::Linked << "step Rewritten" << true << true;
}

// A real process is needed: a failure simulated in this one would still run the writer's clearing
// up, which a kill does not. The parent makes the target, lets the child die while saving over it,
// and then examines what is left.
void tst_DocumentWriterWindows::killedPartWay()
{
    QFETCH(Kind, kind);
    QFETCH(QString, where);
    QFETCH(bool, newText);
    QFETCH(bool, leftover);
    Target target(kind);
    QVERIFY(target.ready());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The last two values are put in by one arg() call, so a percent sign in the one is never
    // taken for the place of the other.
    environment.insert(QString::fromLatin1(kKillVariable),
                       QStringLiteral("%1|%2|%3").arg(int(kind)).arg(where, target.path()));
    child.setProcessEnvironment(environment);
    // Qt's platform travels in the environment, which the child shares.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY2(child.waitForFinished(120000), qPrintable(child.errorString()));
    // Any other code means that the child did not die where it was told: 2 for an instruction it
    // could not split, 3 for a save that reached its end.
    QCOMPARE(child.exitCode(), int(kKilled));

    // What the next start finds, once it has cleared what a kill left that is no backup.
    const QList<RewriteBackup::Leftover> leftovers = RewriteBackup::leftovers();
    // Taken after leftovers(), which clears what the kill left that is no backup. Taken before,
    // the listing would still show the temporary file and count it as a difference.
    const QString difference =
        newText ? target.differenceFromSaved() : target.differenceFromEarlier();
    if (!leftover) {
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(leftovers.isEmpty());
        QVERIFY2(recordsAndBackups().isEmpty(),
                 qPrintable(recordsAndBackups().join(QLatin1Char(' '))));
        return;
    }
    // Cut short in the middle of the rewrite: the next start names the file and the copy
    // that holds its earlier text.
    QCOMPARE(leftovers.size(), 1);
    // Canonical paths are compared because the record may spell the same file differently from the
    // test.
    QCOMPARE(QFileInfo(leftovers.first().file).canonicalFilePath(),
             QFileInfo(target.path()).canonicalFilePath());
    // Whatever state the file itself is in, the backup must hold the earlier text in full, for it
    // is the copy the user is sent to.
    QCOMPARE(TestFiles::readBytes(leftovers.first().backup), kEarlier);
    const QString notice = DocumentMessages::rewriteLeftovers(leftovers);
    QVERIFY2(notice.contains(QDir::toNativeSeparators(leftovers.first().backup)),
             qPrintable(notice));
    // Once the backup is gone there is nothing left to point to, so the record must no longer be
    // reported, or the notice would return at each start.
    QVERIFY(QFile::remove(leftovers.first().backup));
    QVERIFY(RewriteBackup::leftovers().isEmpty());
}

// The main() made here also serves the children of killedPartWay: they start like any run and turn
// off in initTestCase.
QTEST_MAIN(tst_DocumentWriterWindows)
#include "tst_documentwriter_windows.moc"
