// Bad input as the window meets it: whatever a disk, a settings file or the memory
// holds, every load and save ends in a correct result or one clear message that names
// the file, and never in a hang, a crash or a lost text.
//
// Some cases need the superuser (a small tmpfs for a full disk, a second user for a
// file without read permission) and are skipped, with the reason, without it. The
// cases that limit the address space are skipped under the sanitizers, which reserve
// address space of their own. The 1 GiB load runs only with MIROTYPE_BIG_TESTS=1.
#include "controls/TextBox.h"
#include "documents/DocumentReader.h"
#include "documents/saving/WindowsFileChecks.h"
#include "main_window/EditedWindow.h"
#include "main_window/frmMain.h"
#include "platform/SettingsStore.h"
#include "resources/Resources.h"
#include "support/HeldOpenFile.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "text/AllocationFaults.h"
#include "text/TextDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_WIN
#include "documents/saving/WindowsFileCalls.h"
#include "documents/saving/WindowsPath.h"

#include <windows.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIROTYPE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define MIROTYPE_SANITIZED 1
#endif
#endif

namespace {

const QString kSection = QStringLiteral("Settings");
constexpr qint64 kMiB = 1 << 20;

// An edited window (see EditedWindow.h) whose earlier file is also the stored "LastFile",
// which a bad load or save could wrongly change too.
struct Fixture : EditedWindow
{
    Fixture() { settings.store().write(kSection, QStringLiteral("LastFile"), earlier); }

    // As the next run reads it, from the file; the window keeps its own store.
    QString storedLastFile()
    {
        return SettingsStore(settings.iniPath()).read(kSection, "LastFile", "(none)");
    }

    // Nothing was lost or changed: the text, the document state, the earlier file, the
    // stored "LastFile", and the window is usable.
    void verifyUntouched(const QString &lastFile = QString())
    {
        QCOMPARE(window.Text1->text(), EditedWindow::kEdited);
        QCOMPARE(window.CurrentFile, earlier);
        QVERIFY(!window.Saved);
        QCOMPARE(TestFiles::readBytes(earlier), EditedWindow::kEarlierBytes);
        QCOMPARE(storedLastFile(), lastFile.isEmpty() ? earlier : lastFile);
        QVERIFY(!window.isLoading());
        QVERIFY(window.menuBar()->isEnabled());
        QVERIFY(window.Text1->isEnabled());
    }

    // Exactly one message, a warning that names the file and says why.
    void verifyOneMessage(const QString &path, const QString &reason)
    {
        QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
        const auto *message = prompts.last(ScriptedPrompts::Kind::Message);
        QVERIFY2(message->text.contains(QDir::toNativeSeparators(path)), qPrintable(message->text));
        QVERIFY2(message->text.contains(reason, Qt::CaseInsensitive), qPrintable(message->text));
        QCOMPARE(message->icon, UserPrompts::Icon::Warning);
        QCOMPARE(prompts.unexpected(), 0);
    }
};

const QList<std::pair<const char *, Load>> &fileRoutes()
{
    static const QList<std::pair<const char *, Load>> routes = {
        {"OpenFile", Load::OpenFile},
        {"File > Open", Load::FileOpen},
        {"fallback", Load::Fallback},
    };
    return routes;
}

// A literal's bytes, NULs included.
template <qsizetype N> QByteArray bytesOf(const char (&literal)[N])
{
    return QByteArray(literal, N - 1);
}

bool createSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Saved as the document's own file: the Save of a document that has one.
bool saveAs(Fixture &f, const QString &path)
{
    f.prompts.answerFileName(path);
    f.window.mnuFileSaveAs_Click();
    return f.window.CurrentFile == QDir::toNativeSeparators(path) && f.window.Saved;
}

#ifdef __GLIBC__

// Every thread allocates from the one main heap, set before main() starts any thread:
// then a limit on the address space limits what the text box can take, and no other
// thread's heap holds spare room that the limit does not see.
[[maybe_unused]] const int kOneHeap = mallopt(M_ARENA_MAX, 1);

#endif // __GLIBC__

#ifdef Q_OS_LINUX

qint64 addressSpaceInUse()
{
    const QByteArray status = TestFiles::readBytes(QStringLiteral("/proc/self/status"));
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Memory runs short: the process may use only headroom bytes of address space more
// than it uses now, until this goes.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 headroom)
    {
#ifdef __GLIBC__
        // Freed heap that the allocator still holds would be headroom beyond the limit.
        malloc_trim(0);
#endif
        const qint64 inUse = addressSpaceInUse();
        if (inUse <= 0 || getrlimit(RLIMIT_AS, &m_saved) != 0)
            return;
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(inUse + headroom);
        m_active = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit()
    {
        lift();
    }
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

    bool active() const
    {
        return m_active;
    }
    void lift()
    {
        if (m_active)
            setrlimit(RLIMIT_AS, &m_saved);
        m_active = false;
    }

private:
    rlimit m_saved{};
    bool m_active = false;
};

// A tmpfs of its own, mounted over an empty folder: a disk that fills up, runs out of
// files or turns read-only on demand. Mounting needs the superuser.
class TinyDisk
{
public:
    TinyDisk(const QString &mountPoint, const QByteArray &options)
        : m_mountPoint(QFile::encodeName(mountPoint))
    {
        QDir().mkpath(mountPoint);
        if (::mount("tmpfs", m_mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) == 0) {
            m_mounted = true;
        } else {
            m_why = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ~TinyDisk()
    {
        if (m_mounted)
            ::umount2(m_mountPoint.constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_why; }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_mountPoint.constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    QByteArray m_mountPoint;
    bool m_mounted = false;
    QString m_why;
};

// The superuser reads anything; to meet a file it may not read, the test becomes the
// unprivileged user "nobody" for a while (real and effective ids, the saved id stays 0
// so it can come back).
class AsNobody
{
public:
    AsNobody()
    {
        const passwd *nobody = getpwnam("nobody");
        if (geteuid() != 0 || !nobody)
            return;
        if (setresgid(nobody->pw_gid, nobody->pw_gid, 0) != 0)
            return;
        if (setresuid(nobody->pw_uid, nobody->pw_uid, 0) != 0) {
            setresgid(0, 0, 0);
            return;
        }
        m_active = true;
    }
    ~AsNobody()
    {
        if (m_active) {
            setresuid(0, 0, 0);
            setresgid(0, 0, 0);
        }
    }
    AsNobody(const AsNobody &) = delete;
    AsNobody &operator=(const AsNobody &) = delete;

    bool active() const { return m_active; }

private:
    bool m_active = false;
};

#endif // Q_OS_LINUX

} // namespace

class tst_BadInputWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void controlBytesLoadAndSaveBack_data();
    void controlBytesLoadAndSaveBack();
    void tenMegabyteLine_data();
    void tenMegabyteLine();
    void oneGibibyte_data();
    void oneGibibyte();
    void memoryShortWhileLoading_data();
    void memoryShortWhileLoading();
    void memoryShortWhileSaving();
    void memoryShortWhileEditing_data();
    void memoryShortWhileEditing();
    void memoryShortWhilePasting();
    void notAFileFromTheOtherRoutes_data();
    void notAFileFromTheOtherRoutes();
    void noReadPermission_data();
    void noReadPermission();
    void awkwardNames_data();
    void awkwardNames();
    void undecodableName();
    void leadingDashOnTheCommandLine();
    void fileChangesAfterTheDialog_data();
    void fileChangesAfterTheDialog();
    void fileChangesDuringTheFallbackRead_data();
    void fileChangesDuringTheFallbackRead();
    void garbledSettings_data();
    void garbledSettings();
    void settingsFileIsAFolder();
    void saveFailures_data();
    void saveFailures();
    void exitWithAFullDiskKeepsTheWindow();
    void attributesTheFileSystemWillNotKeep();
};

void tst_BadInputWindow::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::initResources(); // as main() does
}

// --- what a file may hold --------------------------------------------------------------

void tst_BadInputWindow::controlBytesLoadAndSaveBack_data()
{
    QTest::addColumn<Load>("how");
    QTest::addColumn<QByteArray>("bytes");
    const QList<std::pair<const char *, QByteArray>> contents = {
        {"empty file", QByteArray()},
        {"NUL inside", bytesOf("before\0after\r\nline two")},
        {"NUL first and last", bytesOf("\0middle\0")},
        {"Ctrl+Z with text after it", QByteArray("old DOS end\x1a but more\r\n\x1a\x1a tail")},
        {"Ctrl+Z last", QByteArray("text\r\n\x1a")},
        {"NUL between CR and LF", bytesOf("a\r\0\nb\r\n")},
        {"every byte twice", TestFiles::allByteValues() + TestFiles::allByteValues()},
        {"a piece of NULs", QByteArray(300 * 1024, '\0') + "\r\nend\x1a"},
    };
    for (const auto &[route, how] : fileRoutes()) {
        for (const auto &[name, bytes] : contents)
            QTest::addRow("%s: %s", route, name) << how << bytes;
    }
}

void tst_BadInputWindow::controlBytesLoadAndSaveBack()
{
    QFETCH(Load, how);
    QFETCH(QByteArray, bytes);
    Fixture f;
    const QString path = f.file(QStringLiteral("control.txt"), bytes);
    f.load(how, path);
    QVERIFY(f.window.Text1->text() == bytes);
    QCOMPARE(f.window.CurrentFile, path);
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);

    // The line indicator counts the CR LF pairs however many NULs stand between them.
    f.window.Text1->setSelStart(f.window.Text1->length());
    f.window.GetCurrentPos();
    QCOMPARE(f.window.sbPanel3->text(), QStringLiteral("Line %1").arg(bytes.count("\r\n")));

    f.window.mnuFileSave_Click();
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);
    QCOMPARE(f.prompts.unexpected(), 0);
    QVERIFY(TestFiles::readBytes(path) == bytes + "\r\n");
    QVERIFY(f.window.Saved);
}

void tst_BadInputWindow::tenMegabyteLine_data()
{
    QTest::addColumn<Load>("how");
    for (const auto &[route, how] : fileRoutes())
        QTest::newRow(route) << how;
}

void tst_BadInputWindow::tenMegabyteLine()
{
    QFETCH(Load, how);
    QByteArray line(10 * kMiB, Qt::Uninitialized);
    for (qint64 i = 0; i < line.size(); ++i)
        line[i] = char('a' + i % 26);
    line[line.size() / 2] = '\0';
    line[line.size() / 2 + 1] = '\x1a';
    Fixture f;
    const QString path = f.file(QStringLiteral("one line.txt"), line);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    QElapsedTimer clock;
    clock.start();
    f.load(how, path);
    const qint64 loadMs = clock.elapsed();
    QVERIFY(f.window.Text1->text() == line);
    QCOMPARE(f.window.CurrentFile, path);
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);

    // Drawn with the caret at the far end of the line, then typed at and saved.
    clock.restart();
    f.window.Text1->setSelStart(line.size());
    f.window.Text1->setFocus();
    f.window.Text1->viewport()->repaint();
    QTest::keyClick(f.window.Text1, Qt::Key_X);
    f.window.Text1->viewport()->repaint();
    const qint64 editMs = clock.elapsed();
    QCOMPARE(f.window.Text1->length(), line.size() + 1);
    QCOMPARE(f.window.sbPanel3->text(), QStringLiteral("Line 0"));
    f.window.mnuFileSave_Click();
    QVERIFY(TestFiles::readBytes(path) == line + "x\r\n");
    qInfo("10 MB line: loaded in %lld ms, drawn at its end and typed at in %lld ms", loadMs,
          editMs);
    QVERIFY2(loadMs < 20000 && editMs < 20000, "far slower than a person waits");
}

void tst_BadInputWindow::oneGibibyte_data()
{
    QTest::addColumn<Load>("how");
    QTest::newRow("OpenFile") << Load::OpenFile;
    QTest::newRow("fallback") << Load::Fallback;
}

void tst_BadInputWindow::oneGibibyte()
{
    if (qEnvironmentVariableIntValue("MIROTYPE_BIG_TESTS") != 1)
        QSKIP("Takes several seconds and 2 GiB of memory; set MIROTYPE_BIG_TESTS=1 to run it");
    QFETCH(Load, how);
    Fixture f;
    const QString path = f.dir.filePath(QStringLiteral("huge.txt"));
    QVERIFY(createSparseFile(path, 1024 * kMiB));
    QElapsedTimer clock;
    clock.start();
    f.load(how, path);
    const bool loaded = f.prompts.count(ScriptedPrompts::Kind::Message) == 0;
    qInfo("1 GiB: %s in %lld ms", loaded ? "loaded" : "refused", clock.elapsed());
    if (loaded) {
        QCOMPARE(f.window.Text1->length(), 1024 * kMiB);
        QCOMPARE(f.window.CurrentFile, path);
        QCOMPARE(f.window.Text1->crlfCountBefore(f.window.Text1->length()), 0);
    } else {
        // Memory was short here: said so, and the document is as it was.
        f.verifyOneMessage(path, QStringLiteral("too large"));
        f.verifyUntouched();
    }
}

void tst_BadInputWindow::memoryShortWhileLoading_data()
{
    QTest::addColumn<Load>("how");
    QTest::addColumn<QString>("shortOf"); // what runs short: "read", "text box" or nothing
    for (const auto &[route, how] : fileRoutes()) {
        QTest::addRow("%s: the read runs short", route) << how << "read";
        QTest::addRow("%s: the text box runs short", route) << how << "text box";
        QTest::addRow("%s: the file is held once", route) << how << QString();
    }
}

void tst_BadInputWindow::memoryShortWhileLoading()
{
#if defined(MIROTYPE_SANITIZED) || !defined(Q_OS_LINUX) || !defined(__GLIBC__)
    QSKIP("Limits the address space, which the sanitizers need for themselves (Linux and "
          "its GNU C library only)");
#else
    QFETCH(Load, how);
    QFETCH(QString, shortOf);
    // A read of 248 MiB needs 248 MiB, which the text box then takes over as it is:
    // within 320 MiB it loads, within 64 MiB the read fails. 64 MiB of line feeds read
    // within 128 MiB, but their line index needs two bytes a line more than that.
    const bool feeds = shortOf == "text box";
    const qint64 size = (feeds ? 64 : 248) * kMiB;
    const qint64 headroom = (shortOf == "read" ? 64 : feeds ? 128 : 320) * kMiB;
    Fixture f;
    const QString path = f.dir.filePath(QStringLiteral("large.txt"));
    if (feeds)
        TestFiles::writeBytes(path, QByteArray(size, '\n'));
    else
        QVERIFY(createSparseFile(path, size));
    {
        AddressSpaceLimit limit(headroom);
        QVERIFY(limit.active());
        f.load(how, path);
    }
    if (shortOf.isEmpty()) {
        QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);
        QCOMPARE(f.window.Text1->length(), size);
        QCOMPARE(f.window.CurrentFile, path);
        return;
    }
    if (feeds) {
        // So it was the text box that did not fit.
        AddressSpaceLimit limit(headroom);
        QVERIFY(limit.active());
        QVERIFY2(DocumentReader::readWhole(path).ok(), "the read alone should fit the limit");
    }
    f.verifyOneMessage(path, QStringLiteral("too large"));
    f.verifyUntouched();

    // And the window goes on working: a small file loads.
    const QString small = f.file(QStringLiteral("small.txt"), "small\r\n");
    f.prompts.clear();
    f.load(how, small);
    QCOMPARE(f.window.Text1->text(), QByteArray("small\r\n"));
    QCOMPARE(f.window.CurrentFile, small);
#endif
}

void tst_BadInputWindow::memoryShortWhileSaving()
{
#if defined(MIROTYPE_SANITIZED) || !defined(Q_OS_LINUX) || !defined(__GLIBC__)
    QSKIP("Limits the address space, which the sanitizers need for themselves (Linux and "
          "its GNU C library only)");
#else
    Fixture f;
    const QString path = f.dir.filePath(QStringLiteral("large.txt"));
    QVERIFY(createSparseFile(path, 120 * kMiB));
    QVERIFY(f.window.OpenFile(path));
    f.window.Text1->setSelStart(0);
    f.window.Text1->setSelText("edited ");
    QVERIFY(!f.window.Saved);
    QVERIFY(f.prompts.asked().isEmpty());
    {
        AddressSpaceLimit limit(64 * kMiB);
        QVERIFY(limit.active());
        // The text goes out from the document's own blocks, so a save needs no room
        // for a copy of a large text.
        f.window.mnuFileSave_Click();
    }
    QVERIFY(f.prompts.asked().isEmpty());
    QVERIFY(f.window.Saved);
    QCOMPARE(QFileInfo(path).size(), 120 * kMiB + 7 + 2);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.read(7), QByteArray("edited "));
    QVERIFY(saved.seek(saved.size() - 3));
    QCOMPARE(saved.read(3), QByteArray("\0\r\n", 3));
    QCOMPARE(f.storedLastFile(), path);
#endif
}

namespace {

// One message, a warning that the edit found too little memory.
void verifyOutOfMemoryMessage(const ScriptedPrompts &prompts)
{
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    const auto *message = prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY2(message->text.contains(QStringLiteral("memory")), qPrintable(message->text));
    QVERIFY2(message->text.contains(QStringLiteral("unchanged")), qPrintable(message->text));
    QCOMPARE(message->icon, UserPrompts::Icon::Warning);
    QCOMPARE(prompts.unexpected(), 0);
}

} // namespace

void tst_BadInputWindow::memoryShortWhileEditing_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how :
         {"menu Paste", "toolbar Paste", "menu Undo", "toolbar Cut", "toolbar Delete",
          "Date & Time", "typed key", "Backspace key", "Ctrl+Z key"})
        QTest::newRow(how) << QString(how);
}

void tst_BadInputWindow::memoryShortWhileEditing()
{
    // Every edit command, run when the text model's first allocation for it fails.
    QFETCH(QString, how);
    Fixture f;
    TextBox &box = *f.window.Text1;
    box.setSelStart(box.length());
    box.setSelText("!"); // a step to undo
    box.setSelStart(2);
    box.setSelLength(5);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    const QByteArray text = box.text();
    auto run = [&] {
        if (how == "menu Paste")
            f.window.mnuEditPaste_Click();
        else if (how == "toolbar Paste")
            f.window.tbToolBar_ButtonClick(QStringLiteral("Paste"));
        else if (how == "menu Undo")
            f.window.undo_mnu_Click();
        else if (how == "toolbar Cut")
            f.window.tbToolBar_ButtonClick(QStringLiteral("Cut"));
        else if (how == "toolbar Delete")
            f.window.tbToolBar_ButtonClick(QStringLiteral("Delete"));
        else if (how == "Date & Time")
            f.window.mnuEditdatetime_mnu_Click();
        else if (how == "typed key")
            QTest::keyClick(&box, Qt::Key_A);
        else if (how == "Backspace key")
            QTest::keyClick(&box, Qt::Key_Backspace);
        else
            QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    };

    AllocationFaults faults;
    box.document()->setAllocationFaults(&faults);
    faults.failAfter(0);
    run();
    QVERIFY2(!faults.armed(), "the edit allocated nothing in the text model");
    verifyOutOfMemoryMessage(f.prompts);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.selStart(), qint64(2));
    QCOMPARE(box.selLength(), qint64(5));
    QVERIFY(box.document()->canUndo());
    QVERIFY(!f.window.Saved);

    // With memory again the same command edits, and undo brings the text back.
    f.prompts.clear();
    run();
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);
    QVERIFY(box.text() != text);
    if (how != "menu Undo" && how != "Ctrl+Z key") {
        box.document()->undo();
        QCOMPARE(box.text(), text);
    }
    box.document()->setAllocationFaults(nullptr);
}

void tst_BadInputWindow::memoryShortWhilePasting()
{
#if defined(MIROTYPE_SANITIZED) || !defined(Q_OS_LINUX) || !defined(__GLIBC__)
    QSKIP("Limits the address space, which the sanitizers need for themselves (Linux and "
          "its GNU C library only)");
#else
    // A paste of 150 MiB over a selection, with room for far less: once it left Undo
    // enabled, and the next Undo crashed.
    Fixture f;
    TextBox &box = *f.window.Text1;
    box.setSelStart(2);
    box.setSelLength(5);
    QGuiApplication::clipboard()->setText(QString(150 * kMiB, QLatin1Char('p')));
    {
        AddressSpaceLimit limit(64 * kMiB);
        QVERIFY(limit.active());
        f.window.mnuEditPaste_Click();
    }
    verifyOutOfMemoryMessage(f.prompts);
    f.verifyUntouched();
    QCOMPARE(box.selStart(), qint64(2));
    QCOMPARE(box.selLength(), qint64(5));
    QVERIFY(!box.document()->canUndo());
    f.window.undo_mnu_Click();
    QCOMPARE(box.text(), EditedWindow::kEdited);
    QGuiApplication::clipboard()->clear();
#endif
}

// --- what a file system may refuse -------------------------------------------------------

void tst_BadInputWindow::notAFileFromTheOtherRoutes_data()
{
    // File > Open, its fallback and OpenFile meet these in tst_frmmain_files; here the
    // command line and the last-file entry do.
    QTest::addColumn<Load>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    for (const auto &[route, how] : {std::pair{"command line", Load::CommandLine},
                                     std::pair{"last-file entry", Load::LastFileClick}}) {
        QTest::addRow("%s: folder", route) << how << "folder"
                                           << "folder";
#ifdef Q_OS_LINUX
        QTest::addRow("%s: FIFO", route) << how << "fifo"
                                         << "not a regular file";
        QTest::addRow("%s: /dev/zero", route) << how << "/dev/zero"
                                              << "not a regular file";
#endif
    }
}

void tst_BadInputWindow::notAFileFromTheOtherRoutes()
{
    QFETCH(Load, how);
    QFETCH(QString, target);
    QFETCH(QString, reason);
    Fixture f;
    QString path = target;
    if (target == QLatin1String("folder")) {
        path = f.dir.filePath(QStringLiteral("folder.txt"));
        QVERIFY(QDir().mkpath(path));
    }
#ifdef Q_OS_LINUX
    if (target == QLatin1String("fifo")) {
        path = f.dir.filePath(QStringLiteral("fifo.txt"));
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
#endif
    QElapsedTimer clock;
    clock.start();
    f.load(how, path);
    QVERIFY(clock.elapsed() < 5000); // refused at once, never blocked or read for ever
    f.verifyOneMessage(path, reason);
    f.verifyUntouched(how == Load::LastFileClick ? path : QString());
}

void tst_BadInputWindow::noReadPermission_data()
{
    QTest::addColumn<Load>("how");
    for (const auto &[route, how] : fileRoutes())
        QTest::newRow(route) << how;
    QTest::newRow("command line") << Load::CommandLine;
    QTest::newRow("last-file entry") << Load::LastFileClick;
}

void tst_BadInputWindow::noReadPermission()
{
#if defined(Q_OS_WIN)
    // Windows' own way to keep a file from being read: another program holds it open
    // without sharing it.
    QFETCH(Load, how);
    Fixture f;
    const QString path = f.file(QStringLiteral("secret.txt"), "secret\r\n");
    if (how == Load::LastFileClick)
        f.settings.store().write(kSection, QStringLiteral("LastFile"), path);
    {
        HeldOpenFile held(path);
        QVERIFY(held.isHeld());
        f.load(how, path);
    }
    f.verifyOneMessage(path, QStringLiteral("Another program"));
    f.verifyUntouched(how == Load::LastFileClick ? path : QString());
    QCOMPARE(TestFiles::readBytes(path), QByteArray("secret\r\n"));
#elif !defined(Q_OS_LINUX)
    QSKIP("Needs POSIX permissions and user ids");
#else
    QFETCH(Load, how);
    Fixture f;
    const QString path = f.file(QStringLiteral("secret.txt"), "secret\r\n");
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    // The other user must reach the folder to meet the file's own permission.
    QVERIFY(QFile::setPermissions(f.dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));
    if (how == Load::LastFileClick) // stored while the store may still be written
        f.settings.store().write(kSection, QStringLiteral("LastFile"), path);
    {
        std::unique_ptr<AsNobody> asNobody;
        if (geteuid() == 0) {
            asNobody = std::make_unique<AsNobody>();
            if (!asNobody->active())
                QSKIP("Running as the superuser, who reads any file, and cannot become "
                      "\"nobody\" to meet a file without read permission");
        }
        f.load(how, path);
    }
    f.verifyOneMessage(path, QStringLiteral("permission"));
    f.verifyUntouched(how == Load::LastFileClick ? path : QString());
#endif
}

void tst_BadInputWindow::awkwardNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << QStringLiteral("my notes for today.txt");
    QTest::newRow("spaces around") << QStringLiteral("  padded name  ");
    QTest::newRow("double quotes") << QStringLiteral("the \"best\" notes.txt");
    QTest::newRow("single quote") << QStringLiteral("it's mine.txt");
    QTest::newRow("leading dash") << QStringLiteral("-notes.txt");
    QTest::newRow("the offset switch as a name") << QStringLiteral("-N");
    QTest::newRow("accents") << QStringLiteral("na\u00efve caf\u00e9 \u00fcber.txt");
    QTest::newRow("CJK") << QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30e1\u30e2.txt");
    QTest::newRow("emoji") << QStringLiteral("notes \U0001F600.txt");
    QTest::newRow("shell characters") << QStringLiteral("$HOME *?[x] ;|&`.txt");
    QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry.txt");
    QTest::newRow("backslash") << QStringLiteral("back\\slash.txt");
    QTest::newRow("line break") << QStringLiteral("two\nlines.txt");
    QTest::newRow("hash and percent") << QStringLiteral("#1 100%.txt");
}

void tst_BadInputWindow::awkwardNames()
{
    QFETCH(QString, name);
    const QByteArray bytes = "awkward, \"named\"\r\n";
    Fixture f;
#ifdef Q_OS_WIN
    // Windows' form of a name it refuses (or, with a backslash, of a folder that is not
    // there): saving under it says why, and nothing is lost.
    if (!WindowsFileChecks::checkName(name).allowed() || name.contains(QLatin1Char('\\'))) {
        const QString refused = QDir::toNativeSeparators(f.dir.filePath(name));
        f.prompts.answerFileName(refused);
        f.window.mnuFileSaveAs_Click();
        f.verifyOneMessage(refused, name.contains(QLatin1Char('\\')) ? QStringLiteral("folder")
                                                                     : QStringLiteral("Windows"));
        f.verifyUntouched();
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"earlier.txt"});
        return;
    }
#endif
    const QString path = f.file(name, bytes);
    QCOMPARE(TestFiles::readBytes(path), bytes);

    // File > Open takes the name exactly as the dialog gives it.
    f.load(Load::FileOpen, path);
    QCOMPARE(f.window.Text1->text(), bytes);
    QCOMPARE(f.window.CurrentFile, path);
    QVERIFY(QMetaObject::invokeMethod(f.window.Timer1, "timeout")); // the title's tick
    QCOMPARE(f.window.windowTitle(), frmMain::GetFile(path) + QStringLiteral(" - Mirotype"));

    // Saved under the same kind of name, stored, and offered again by the next run.
    const QString copy = QDir::toNativeSeparators(f.dir.filePath(QStringLiteral("copy ") + name));
    QVERIFY(saveAs(f, copy));
    QCOMPARE(TestFiles::readBytes(copy), bytes + "\r\n");
    QCOMPARE(f.storedLastFile(), copy);
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);

    ScriptedPrompts prompts;
    SettingsStore nextRun(f.settings.iniPath());
    frmMain next(prompts, nextRun);
    QCOMPARE(next.LastFile->text(),
             frmMain::GetFile(copy).replace(QLatin1Char('&'), QLatin1String("&&")));
    QVERIFY(next.LastFile->isEnabled());
    next.LastFile_Click();
    QCOMPARE(next.Text1->text(), bytes + "\r\n");
    QCOMPARE(next.CurrentFile, copy);

    // On the command line a name holding a double quote opens as it stands, since that
    // file exists; removing the quotes would name another.
    frmMain started(prompts, f.settings.store());
    started.Initialize(path);
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 0);
    QCOMPARE(started.Text1->text(), bytes);
    QCOMPARE(started.CurrentFile, path);
    QVERIFY(started.Saved);
    // The same name, once the file has gone: the quotes are removed, as for any name, and
    // the message names the path that was tried.
    if (name.contains(QLatin1Char('"'))) {
        QVERIFY(QFile::remove(path));
        frmMain missing(prompts, f.settings.store());
        missing.Initialize(path);
        QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
        QVERIFY(prompts.last(ScriptedPrompts::Kind::Message)
                    ->text.contains(QDir::toNativeSeparators(QString(path).remove(u'"'))));
        QCOMPARE(missing.CurrentFile, QStringLiteral("Untitled"));
    }
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_BadInputWindow::undecodableName()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs a file system that takes any bytes as a name");
#else
    // A name that is not UTF-8 reaches the program only with its bad byte replaced, so it
    // names no file: a clear message, not a crash and not a different file.
    Fixture f;
    const QByteArray raw = QFile::encodeName(f.dir.path()) + "/bad\xff.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "x", 1), ssize_t(1));
    ::close(fd);
    const QString path = QFile::decodeName(raw);
    for (Load how : {Load::OpenFile, Load::FileOpen, Load::CommandLine}) {
        f.prompts.clear();
        f.load(how, path);
        f.verifyOneMessage(path, QStringLiteral("does not exist"));
        f.verifyUntouched();
    }
#endif
}

void tst_BadInputWindow::leadingDashOnTheCommandLine()
{
    // Relative names that start with "-", as a user types them in the file's folder.
    Fixture f;
    const QString folderBefore = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.dir.path()));
    f.file(QStringLiteral("-n"), "lower-case switch is a name\r\n");
#ifndef Q_OS_WIN
    // Windows names differ not by case: there "-N" is the file "-n", which shows the
    // switch is no name just as well.
    f.file(QStringLiteral("-N"), "never opened by that name\r\n");
#endif
    f.file(QStringLiteral("--help"), "help\r\n");

    ScriptedPrompts prompts;
    frmMain lower(prompts, f.settings.store());
    lower.Initialize(QStringLiteral("-n"));
    frmMain switched(prompts, f.settings.store());
    switched.Initialize(QStringLiteral(" -N "));
    frmMain help(prompts, f.settings.store());
    help.Initialize(QStringLiteral("--help"));
    QDir::setCurrent(folderBefore);

    QCOMPARE(lower.Text1->text(), QByteArray("lower-case switch is a name\r\n"));
    QVERIFY(QFileInfo(lower.CurrentFile).isAbsolute());
    QCOMPARE(QFileInfo(lower.CurrentFile).canonicalFilePath(),
             QFileInfo(f.dir.filePath(QStringLiteral("-n"))).canonicalFilePath());
    QCOMPARE(switched.Text1->text(), QByteArray());
    QCOMPARE(switched.CurrentFile, QStringLiteral("Untitled"));
    QCOMPARE(help.Text1->text(), QByteArray("help\r\n"));
    QVERIFY(prompts.asked().isEmpty());
}

// --- a file that changes while the program is busy with it ------------------------------

void tst_BadInputWindow::fileChangesAfterTheDialog_data()
{
    QTest::addColumn<QString>("command"); // "Open" or "Save As"
    QTest::addColumn<QString>("change");  // what happens to the chosen file
    QTest::addColumn<QString>("reason");  // in the message; "" = a correct result
    QTest::newRow("Open: removed") << "Open"
                                   << "remove"
                                   << "does not exist";
    QTest::newRow("Open: now a folder") << "Open"
                                        << "folder"
                                        << "folder";
#ifdef Q_OS_LINUX
    QTest::newRow("Open: now a FIFO") << "Open"
                                      << "fifo"
                                      << "not a regular file";
    QTest::newRow("Open: now a link to /dev/zero") << "Open"
                                                   << "device link"
                                                   << "not a regular file";
#endif
    QTest::newRow("Open: emptied") << "Open"
                                   << "empty"
                                   << "";
    QTest::newRow("Open: rewritten") << "Open"
                                     << "rewrite"
                                     << "";
    QTest::newRow("Save As: its folder removed") << "Save As"
                                                 << "remove folder"
                                                 << "does not exist";
    QTest::newRow("Save As: now a folder") << "Save As"
                                           << "folder"
                                           << "folder";
}

void tst_BadInputWindow::fileChangesAfterTheDialog()
{
    QFETCH(QString, command);
    QFETCH(QString, change);
    QFETCH(QString, reason);
    Fixture f;
    const QString folder = f.dir.filePath(QStringLiteral("chosen folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/chosen.txt");
    QVERIFY(TestFiles::writeBytes(path, "chosen\r\n"));
    f.prompts.afterFileDialog = [&] {
        if (change != QLatin1String("rewrite") && change != QLatin1String("empty"))
            QFile::remove(path);
        if (change == QLatin1String("folder"))
            QDir().mkpath(path);
        if (change == QLatin1String("remove folder"))
            QDir(folder).removeRecursively();
        if (change == QLatin1String("empty"))
            TestFiles::writeBytes(path, QByteArray());
        if (change == QLatin1String("rewrite"))
            TestFiles::writeBytes(path, "rewritten\r\n");
#ifdef Q_OS_LINUX
        if (change == QLatin1String("fifo"))
            mkfifo(QFile::encodeName(path).constData(), 0600);
        if (change == QLatin1String("device link"))
            QFile::link(QStringLiteral("/dev/zero"), path);
#endif
    };
    f.prompts.answerFileName(path);
    QElapsedTimer clock;
    clock.start();
    if (command == QLatin1String("Open"))
        f.window.mnuFileOpen_Click();
    else
        f.window.mnuFileSaveAs_Click();
    QVERIFY(clock.elapsed() < 5000); // refused at once, never blocked on a pipe

    if (reason.isEmpty()) {
        // A correct load of what the file holds now.
        QCOMPARE(f.window.Text1->text(), TestFiles::readBytes(path));
        QCOMPARE(f.window.CurrentFile, QDir::toNativeSeparators(path));
        QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);
        return;
    }
    f.verifyOneMessage(path, reason);
    f.verifyUntouched();
}

void tst_BadInputWindow::fileChangesDuringTheFallbackRead_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("removed") << "remove";
    QTest::newRow("cut short") << "truncate";
    QTest::newRow("grown") << "append";
}

void tst_BadInputWindow::fileChangesDuringTheFallbackRead()
{
    QFETCH(QString, change);
    QByteArray bytes;
    for (int i = 0; bytes.size() < 2 * kMiB; ++i)
        bytes += "line " + QByteArray::number(i) + ", with a comma\r\n";
    Fixture f;
    const QString path = f.file(QStringLiteral("changing.txt"), bytes);
    bool changed = false;
    connect(&f.window, &frmMain::loadProgress, [&] {
        if (changed)
            return;
        changed = true;
        if (change == QLatin1String("remove")) {
            QFile::remove(path);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (change == QLatin1String("truncate"))
                file.resize(bytes.size() / 4);
            else
                QVERIFY(file.seek(bytes.size()) && file.write("appended\r\n") == 10);
        }
    });
    QElapsedTimer clock;
    clock.start();
    const bool loaded = f.window.TryNormalOpen(path);
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(changed);
    QVERIFY(loaded);
    QCOMPARE(f.prompts.asked().size(), 0);
    QCOMPARE(f.window.CurrentFile, path);
    const QByteArray text = f.window.Text1->text();
    // What the file held while it was read: the open file outlives its name, a cut
    // ends the read early, and a grown file is read to its new end.
    if (change == QLatin1String("remove"))
        QVERIFY(text == bytes);
    else if (change == QLatin1String("truncate"))
        QVERIFY(!text.isEmpty() && text.size() <= bytes.size() && bytes.startsWith(text));
    else
        QVERIFY(text == bytes + "appended\r\n");
}

// --- a settings file that is garbled ------------------------------------------------------

void tst_BadInputWindow::garbledSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("lastFileCaption");
    QByteArray random(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(20240607);
    for (char &value : random)
        value = char(generator.bounded(256));
    const QByteArray section = "[Settings]\n";
    QTest::newRow("random bytes") << random << "none";
    QTest::newRow("NUL bytes") << QByteArray(4096, '\0') << "none";
    QTest::newRow("section with random bytes") << section + random << "none";
    QTest::newRow("not numbers") << section + "MainTop=nan\nMainLeft=inf\n"
                                 << "none";
    QTest::newRow("out of range") << section + "MainTop=1e999\nMainLeft=-99999999999999999999\n"
                                  << "none";
    QTest::newRow("words") << section + "MainTop=top\nMainLeft=0x10\n"
                           << "none";
    QTest::newRow("broken variants")
        << section + "MainTop=@Variant(\\0\\0\\0\\x7f\\xff\\xff)\nMainLeft=@Variant(\n"
                     "LastFile=@Variant(\\0\\0\\0\\n\\xff\\xff\\xff\\xff)\n"
        << "none";
    QTest::newRow("other types") << section + "MainTop=@Rect(1 2 3 4)\nMainLeft=@Invalid()\n"
                                              "LastFile=@ByteArray(\\xff\\xfe)\n"
                                 << "";
    QTest::newRow("empty values") << section + "MainTop=\nMainLeft=\nLastFile=\n"
                                  << "none";
    QTest::newRow("keys without values") << section + "MainTop\n=\nMainLeft==\nLastFile\n"
                                         << "none";
#ifdef Q_OS_WIN
    // Windows' stores match section names whatever their case: "[settings]" is the
    // section itself there.
    QTest::newRow("another section")
        << QByteArray("[Setting]\nMainTop=5000\n[Other]\nMainLeft=5000\n") << "none";
#else
    QTest::newRow("another section")
        << QByteArray("[settings]\nMainTop=5000\n[Other]\nMainLeft=5000\n") << "none";
#endif
    QTest::newRow("a value of a megabyte") << section + "LastFile=" + QByteArray(kMiB, 'x') + "\n"
                                           << QString(255, QLatin1Char('x'));
    QTest::newRow("UTF-16") << bytesOf("\xff\xfe[\0S\0e\0t\0]\0\n\0") << "none";
}

void tst_BadInputWindow::garbledSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, lastFileCaption);
    QTemporaryDir dir;
    TempSettings settings;
    QVERIFY(TestFiles::writeBytes(settings.iniPath(), ini));
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.reopen());
    window.Initialize(QString());

    // Started as a first run does: the default place, an Untitled document.
    TempSettings fresh;
    ScriptedPrompts freshPrompts;
    frmMain firstRun(freshPrompts, fresh.store());
    firstRun.Initialize(QString());
    QCOMPARE(window.pos(), firstRun.pos());
    QCOMPARE(window.CurrentFile, QStringLiteral("Untitled"));
    QVERIFY(window.Saved);
    if (!lastFileCaption.isEmpty())
        QCOMPARE(window.LastFile->text(), lastFileCaption);
    QCOMPARE(window.LastFile->isEnabled(), window.LastFile->text() != QLatin1String("none"));
    QVERIFY(prompts.asked().isEmpty());

    // The store is usable again after the first write: a save and an exit are remembered.
    window.Text1->setText("text");
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    prompts.answerFileName(saved);
    window.mnuFileSaveAs_Click();
    QCOMPARE(TestFiles::readBytes(saved), QByteArray("text\r\n"));
    window.show();
    QVERIFY(window.close());
    const SettingsStore after(settings.iniPath());
    QCOMPARE(after.read(kSection, QStringLiteral("LastFile"), QString()),
             QDir::toNativeSeparators(saved));
    QVERIFY(!after.read(kSection, QStringLiteral("MainTop"), QString()).isEmpty());
    QVERIFY(!after.read(kSection, QStringLiteral("MainLeft"), QString()).isEmpty());
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_BadInputWindow::settingsFileIsAFolder()
{
    // A store that can be neither read nor written: the program starts, saves the
    // document and exits all the same.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QVERIFY(QDir().mkpath(ini));
    SettingsStore store(ini);
    ScriptedPrompts prompts;
    frmMain window(prompts, store);
    window.Initialize(QString());
    QCOMPARE(window.LastFile->text(), QStringLiteral("none"));
    window.Text1->setText("text");
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    prompts.answerFileName(saved);
    window.mnuFileSaveAs_Click();
    QCOMPARE(TestFiles::readBytes(saved), QByteArray("text\r\n"));
    QCOMPARE(window.CurrentFile, QDir::toNativeSeparators(saved));
    QVERIFY(window.Saved);
    window.show();
    QVERIFY(window.close());
    QVERIFY(QFileInfo(ini).isDir());
    QCOMPARE(prompts.unexpected(), 0);
}

// --- saving where it cannot be done -----------------------------------------------------

void tst_BadInputWindow::saveFailures_data()
{
    QTest::addColumn<QString>("place");  // how the target is made unwritable
    QTest::addColumn<bool>("viaSaveAs"); // Save As to a new name, else Save of the file
    QTest::addColumn<QString>("reason"); // in the message
    QTest::newRow("full disk, Save") << "full disk" << false << "No space left";
    QTest::newRow("full disk, Save As") << "full disk" << true << "No space left";
    QTest::newRow("no free inodes, Save") << "no inodes" << false << "No space left";
    QTest::newRow("read-only file system, Save") << "read-only fs" << false << "read-only";
    QTest::newRow("read-only file system, Save As")
        << "read-only fs" << true << "read-only file system";
    QTest::newRow("name too long, Save As") << "long name" << true << "too long";
    QTest::newRow("a file as the folder, Save As") << "file as folder" << true << "not a folder";
#ifdef Q_OS_LINUX
    QTest::newRow("a FIFO, Save As") << "fifo" << true << "not a regular file";
    QTest::newRow("/dev/full, Save As") << "/dev/full" << true << "not a regular file";
#endif
}

void tst_BadInputWindow::saveFailures()
{
    QFETCH(QString, place);
    QFETCH(bool, viaSaveAs);
    QFETCH(QString, reason);
    Fixture f;
    const QString disk = f.dir.filePath(QStringLiteral("disk"));
    QString folder = f.dir.path();
    QString target;
    QByteArray targetBefore = EditedWindow::kEarlierBytes; // what the target holds, if it exists
#ifdef Q_OS_LINUX
    std::unique_ptr<TinyDisk> tiny;
    if (place == QLatin1String("full disk") || place == QLatin1String("no inodes") ||
        place == QLatin1String("read-only fs")) {
        tiny = std::make_unique<TinyDisk>(
            disk, place == QLatin1String("no inodes") ? "size=1m,nr_inodes=3" : "size=64k");
        if (!tiny->mounted())
            QSKIP(qPrintable(QStringLiteral("A small tmpfs stands for the disk, and mounting "
                                            "one needs the superuser: ") +
                             tiny->whyNot()));
        folder = disk;
        // The document's file lives on that disk, saved there while it had room.
        const QString onDisk = disk + QStringLiteral("/earlier.txt");
        QVERIFY(TestFiles::writeBytes(onDisk, EditedWindow::kEarlierBytes));
        QVERIFY(f.window.OpenFile(onDisk));
        f.window.Text1->setText(EditedWindow::kEdited);
        f.earlier = onDisk;
        f.settings.store().write(kSection, QStringLiteral("LastFile"), onDisk);
        if (place == QLatin1String("no inodes")) {
            // The root folder and this file take two; one more for the rest.
            TestFiles::writeBytes(disk + QStringLiteral("/filler"), "x");
        }
        if (place == QLatin1String("read-only fs"))
            QVERIFY(tiny->makeReadOnly());
        f.prompts.clear();
    }
    if (place == QLatin1String("fifo")) {
        target = f.dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    }
#elif defined(Q_OS_WIN)
    // Windows' own refusals, through the seam over the calls a save makes: the disk
    // fills while the text is written, or the medium is write-protected when the
    // temporary file is made (the second file opened: the first is the target, looked at).
    using WindowsFileCalls::Call;
    std::unique_ptr<WindowsFileCalls::Fault> fault;
    if (place == QLatin1String("full disk")) {
        fault = std::make_unique<WindowsFileCalls::Fault>(Call::Write, 1, ERROR_DISK_FULL);
        reason = qt_error_string(ERROR_DISK_FULL);
    }
    if (place == QLatin1String("read-only fs"))
        fault = std::make_unique<WindowsFileCalls::Fault>(Call::Create, 2, ERROR_WRITE_PROTECT);
    if (place == QLatin1String("no inodes"))
        QSKIP("Windows' file systems run out of room, not of inodes");
#else
    if (place == QLatin1String("full disk") || place == QLatin1String("no inodes") ||
        place == QLatin1String("read-only fs"))
        QSKIP("A small disk of its own stands for the disk: a tmpfs, which only Linux mounts");
#endif
    // Bigger than the disk, so that the write fills it.
    if (place == QLatin1String("full disk"))
        f.window.Text1->setText(QByteArray(kMiB, 'n'));
    const QByteArray text = f.window.Text1->text();
    if (place == QLatin1String("long name"))
        target = f.dir.filePath(QString(300, QLatin1Char('n')) + QStringLiteral(".txt"));
    if (place == QLatin1String("file as folder"))
        target = f.earlier + QStringLiteral("/new.txt");
    if (place == QLatin1String("/dev/full"))
        target = QStringLiteral("/dev/full");
    if (target.isEmpty())
        target = viaSaveAs ? folder + QStringLiteral("/new.txt") : f.earlier;
    if (target != f.earlier)
        targetBefore = QByteArray();
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);

    QElapsedTimer clock;
    clock.start();
    if (viaSaveAs) {
        f.prompts.answerFileName(target);
        f.window.mnuFileSaveAs_Click();
    } else {
        f.window.mnuFileSave_Click();
    }
    QVERIFY(clock.elapsed() < 5000);

    f.verifyOneMessage(target, reason);
    QCOMPARE(f.window.Text1->text(), text);
    QCOMPARE(f.window.CurrentFile, f.earlier);
    QVERIFY(!f.window.Saved);
    QCOMPARE(f.storedLastFile(), f.earlier);
    QCOMPARE(TestFiles::readBytes(f.earlier), EditedWindow::kEarlierBytes);
    if (QFileInfo(target).isFile())
        QCOMPARE(TestFiles::readBytes(target), targetBefore);
    // No half-written temporary file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             entriesBefore);

#ifdef Q_OS_WIN
    QVERIFY(!fault || fault->struck());
    fault.reset();
#endif
    // Nothing is lost: Save As somewhere sound writes the whole text.
    const QString rescue = f.dir.filePath(QStringLiteral("rescued.txt"));
    QVERIFY(saveAs(f, rescue));
    QVERIFY(TestFiles::readBytes(rescue) == text + "\r\n");
    QCOMPARE(f.storedLastFile(), QDir::toNativeSeparators(rescue));
}

void tst_BadInputWindow::exitWithAFullDiskKeepsTheWindow()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs a tmpfs to fill up");
#else
    Fixture f;
    TinyDisk disk(f.dir.filePath(QStringLiteral("disk")), "size=64k");
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("A small tmpfs stands for the disk, and mounting one "
                                        "needs the superuser: ") +
                         disk.whyNot()));
    const QString onDisk = f.dir.filePath(QStringLiteral("disk/notes.txt"));
    QVERIFY(TestFiles::writeBytes(onDisk, "old\r\n"));
    QVERIFY(f.window.OpenFile(onDisk));
    const QByteArray big(kMiB, 'b');
    f.window.Text1->setText(big);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.prompts.clear();

    f.prompts.answerMessage(UserPrompts::Answer::Yes); // save before exit
    QVERIFY(!f.window.close());

    QVERIFY(f.window.isVisible());
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 2); // the question, the failure
    QVERIFY(f.prompts.last(ScriptedPrompts::Kind::Message)->text.contains(onDisk));
    QVERIFY(f.window.Text1->text() == big);
    QVERIFY(!f.window.Saved);
    QCOMPARE(TestFiles::readBytes(onDisk), QByteArray("old\r\n"));

    // The user saves elsewhere and leaves.
    const QString rescue = f.dir.filePath(QStringLiteral("rescued.txt"));
    QVERIFY(saveAs(f, rescue));
    QVERIFY(f.window.close());
    QVERIFY(TestFiles::readBytes(rescue) == big + "\r\n");
#endif
}

// A file system that will not keep a file's Hidden attribute: the save is done, says
// what it could not keep, and the document counts as saved.
void tst_BadInputWindow::attributesTheFileSystemWillNotKeep()
{
#ifndef Q_OS_WIN
    QSKIP("Windows' file attributes");
#else
    Fixture f;
    const std::wstring native = WindowsPath::forWin32(f.earlier);
    QVERIFY(SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    using WindowsFileCalls::Call;
    WindowsFileCalls::Fault look(Call::SetInfo, 1, ERROR_NOT_SUPPORTED);
    WindowsFileCalls::Fault attributes(Call::SetAttributes, 1, ERROR_NOT_SUPPORTED);
    f.window.mnuFileSave_Click();
    QVERIFY(f.window.Saved);
    QCOMPARE(f.window.CurrentFile, f.earlier);
    QCOMPARE(f.storedLastFile(), f.earlier);
    QCOMPARE(TestFiles::readBytes(f.earlier), EditedWindow::kEdited + "\r\n");
    if (GetFileAttributesW(native.c_str()) & FILE_ATTRIBUTE_HIDDEN) {
        // ReplaceFileW kept it itself: nothing to tell.
        QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);
        return;
    }
    f.verifyOneMessage(f.earlier, QStringLiteral("Hidden"));
    QVERIFY(f.prompts.last(ScriptedPrompts::Kind::Message)->text.contains(QLatin1String("saved")));
#endif
}

QTEST_MAIN(tst_BadInputWindow)
#include "tst_badinput_window.moc"
