// Saving under the faults that used to cost text or the file's identity: a kill at every
// step of a save, a full disk, long names, a read-only file system, and a FIFO swapped in
// while a reader opens the file. Rows that need the superuser run when the tests run as
// root (as they do in CI); rows that need an ordinary user run in a child process that
// becomes the unprivileged user named in MIROTYPE_TEST_USER, else "mirotype-test"
// (scripts/test makes it), else uid 65534; run by an ordinary user, they run as that user.
#include "documents/ChunkedReader.h"
#include "documents/DocumentMessages.h"
#include "documents/DocumentReader.h"
#include "documents/saving/DocumentWriter.h"
#include "documents/saving/RewriteBackup.h"
#include "support/OtherUser.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <acl/libacl.h>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#endif

using Step = DocumentWriter::Step;
using Call = DocumentWriter::Call;

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

#ifdef Q_OS_LINUX
namespace {

constexpr qint64 kPiece = 64 * 1024;
// Steps no save reports: the row kills half way through the text, or just before its
// first byte (after any room has been reserved), instead.
constexpr int kMidWrite = -1;
constexpr int kFirstByte = -2;

// Everything of a file but its bytes that a save must keep.
struct Identity
{
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    QByteArray acl;
    QByteArray xattrs;

    bool operator==(const Identity &o) const
    {
        return uid == o.uid && gid == o.gid && mode == o.mode && acl == o.acl && xattrs == o.xattrs;
    }
};

char *toString(const Identity &identity)
{
    return qstrdup(QStringLiteral("uid %1 gid %2 mode %3 acl [%4] xattrs [%5]")
                       .arg(identity.uid)
                       .arg(identity.gid)
                       .arg(identity.mode, 0, 8)
                       .arg(QString::fromLatin1(identity.acl), QString::fromLatin1(identity.xattrs))
                       .toUtf8()
                       .constData());
}

Identity identityOf(const QString &path)
{
    Identity identity;
    struct stat info = {};
    if (::stat(encoded(path).constData(), &info) != 0)
        return identity;
    identity.uid = info.st_uid;
    identity.gid = info.st_gid;
    identity.mode = info.st_mode & 07777;
    identity.inode = info.st_ino;
    if (acl_t acl = ::acl_get_file(encoded(path).constData(), ACL_TYPE_ACCESS)) {
        if (char *text = ::acl_to_any_text(acl, nullptr, ',', 0)) {
            identity.acl = text;
            ::acl_free(text);
        }
        ::acl_free(acl);
    }
    char names[4096];
    const ssize_t length = ::listxattr(encoded(path).constData(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
        const char *name = names + at;
        if (std::strncmp(name, "user.", 5) != 0)
            continue;
        char value[256];
        const ssize_t got = ::getxattr(encoded(path).constData(), name, value, sizeof value);
        identity.xattrs +=
            QByteArray(name) + '=' + QByteArray(value, int(qMax<ssize_t>(got, 0))) + ';';
    }
    return identity;
}

// Gives path an identity a careless replacement would lose: owner (when we may),
// setuid and setgid bits (both of which the kernel clears when an ordinary user writes:
// the mask stands for the group's bits and lets the group execute), a named-user ACL
// entry whose mask differs from the group's own bits, and a user attribute.
bool giveRichIdentity(const QString &path, const OtherUser *owner)
{
    if (owner && ::chown(encoded(path).constData(), owner->uid, owner->gid) != 0)
        return false;
    acl_t acl = ::acl_from_text("u::rw-,u:12345:rw-,g::r--,m::rwx,o::r--");
    if (!acl)
        return false;
    const bool set = ::acl_set_file(encoded(path).constData(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free(acl);
    // The group bits now stand for the mask (rwx); these add setuid and setgid.
    return set && ::chmod(encoded(path).constData(), 06674) == 0 &&
           ::setxattr(encoded(path).constData(), "user.mirotype.kept", "yes", 3, 0) == 0;
}

QByteArray pattern(char fill, qint64 size)
{
    QByteArray bytes(size, fill);
    for (qint64 i = 0; i < size; i += 4096)
        bytes[i] = '\n';
    return bytes;
}

// Writes text in pieces of kPiece; killAt kMidWrite or kFirstByte kills the process there.
DocumentWriter::PieceSource piecesOf(const QByteArray &text, int killAt = 0)
{
    return [text, killAt](const DocumentWriter::PieceSink &sink) {
        for (qint64 at = 0; at < text.size(); at += kPiece) {
            if ((killAt == kFirstByte && at == 0) || (killAt == kMidWrite && at >= text.size() / 2))
                ::raise(SIGKILL);
            if (!sink(text.constData() + at, qMin(kPiece, text.size() - at)))
                return false;
        }
        return true;
    };
}

// A small tmpfs of its own (or another memory file system), mounted over a folder,
// unmounted when it goes.
class SmallDisk
{
public:
    SmallDisk(const QString &mountPoint, const char *options, const char *type = "tmpfs")
        : m_point(encoded(mountPoint))
    {
        QDir().mkpath(mountPoint);
        if (::mount(type, m_point.constData(), type, MS_NOSUID | MS_NODEV, options) == 0)
            m_mounted = true;
        else
            m_why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_point.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_why; }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_point.constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }
    // Fills the disk but for about free bytes.
    bool fillLeaving(qint64 free)
    {
        const QByteArray filler = m_point + "/filler";
        const int fd = ::open(filler.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        qint64 size = 0;
        while (::write(fd, block.constData(), size_t(block.size())) == block.size())
            size += block.size();
        const bool ok = errno == ENOSPC && size > free && ::ftruncate(fd, size - free) == 0;
        ::close(fd);
        return ok;
    }

private:
    QByteArray m_point;
    bool m_mounted = false;
    QString m_why;
};

} // namespace
#endif

class tst_SavingFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void killAtEveryStep_data();
    void killAtEveryStep();
    void killDuringTheBackup_data();
    void killDuringTheBackup();
    void modesComeBack_data();
    void modesComeBack();
    void everyCallFails_data();
    void everyCallFails();
    void everyCallIsInTheTable();
    void savedByAnOrdinaryUser_data();
    void savedByAnOrdinaryUser();
    void fullDisk_data();
    void fullDisk();
    void diskThatTellsNoSize_data();
    void diskThatTellsNoSize();
    void readOnlyFileSystem_data();
    void readOnlyFileSystem();
    void fileMountedOverAnother();
    void longNames_data();
    void longNames();
    void fifoSwappedInWhileOpening_data();
    void fifoSwappedInWhileOpening();
    void leftoverBackupsAreListed();
    void rewriteInProgressIsNoLeftover();
    void backupOnADiskAwayIsToldOfLater();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SavingFaults::init()
{
    // Each test keeps its own recovery folder, never the user's, reachable by the
    // unprivileged user too.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadOther |
                                                     QFile::ExeOther));
    const QString data = m_dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
}

// --- a kill at every step -------------------------------------------------------------

void tst_SavingFaults::killAtEveryStep_data()
{
    QTest::addColumn<QString>("how"); // "atomic", "hard link", "locked folder"
    QTest::addColumn<QString>("as");  // "root" (owner: another user) or "user"
    QTest::addColumn<int>("killAt");  // a Step, kMidWrite or kFirstByte
    // "old" or "new": the file's text, nothing to tell; "backup": the old text is kept
    // aside and told of; "new, told": the new text is in, and the old one is told of too
    QTest::addColumn<QString>("expect");
    QTest::addColumn<bool>("grows");
    // A file system that makes no unnamed files: the record and the backup are made
    // under names of their own, which the next start must clear where they were cut short.
    QTest::addColumn<bool>("named");
#ifdef Q_OS_LINUX
    struct Kill
    {
        const char *name;
        int step;
        const char *expect;
    };
    const Kill atomic[] = {
        {"after the temporary file", int(Step::TemporaryCreated), "old"},
        {"before the first byte", kFirstByte, "old"},
        {"mid-write", kMidWrite, "old"},
        {"before the sync", int(Step::Written), "old"},
        {"before the rename", int(Step::Synced), "old"},
        {"after the rename", int(Step::Renamed), "new"},
        {"at the end", int(Step::FolderSynced), "new"},
    };
    const Kill inPlace[] = {
        {"after the record", int(Step::BackupRecorded), "old"},
        {"after the copy", int(Step::BackupCopied), "old"},
        {"after the backup", int(Step::BackupKept), "old"},
        {"before the first byte", kFirstByte, "old"},
        {"mid-rewrite", kMidWrite, "backup"},
        {"before the truncation", int(Step::Rewritten), "backup"},
        {"after the truncation", int(Step::Truncated), "new, told"},
    };
    for (const char *as : {"root", "user"}) {
        for (const Kill &kill : atomic)
            QTest::addRow("atomic, %s: %s", as, kill.name)
                << "atomic" << as << kill.step << kill.expect << true << false;
        for (const char *how : {"hard link", "locked folder"}) {
            if (QByteArray(how) == "locked folder" && QByteArray(as) == "root")
                continue; // the superuser may write in any folder
            for (bool grows : {true, false}) {
                for (bool named : {false, true}) {
                    for (const Kill &kill : inPlace)
                        QTest::addRow("%s, %s, %s%s: %s", how, as, grows ? "growing" : "shrinking",
                                      named ? ", named" : "", kill.name)
                            << how << as << kill.step << kill.expect << grows << named;
                }
            }
        }
    }
#endif
}

void tst_SavingFaults::killAtEveryStep()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs fork, POSIX owners, ACLs and extended attributes");
#else
    QFETCH(QString, how);
    QFETCH(QString, as);
    QFETCH(int, killAt);
    QFETCH(QString, expect);
    QFETCH(bool, grows);
    QFETCH(bool, named);
    const OtherUser other = OtherUser::unprivileged();
    const bool asRoot = as == QLatin1String("root");
    if (asRoot && ::geteuid() != 0)
        QSKIP("Saving another user's file needs the superuser");

    // The file belongs to the unprivileged user either way: saved by the superuser, it
    // must stay theirs; saved by them, it must keep all the rest.
    const QString folder = m_dir->filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/document.txt");
    const QString sibling = folder + QStringLiteral("/other name.txt");
    const QByteArray oldBytes = pattern('o', 600 * 1024);
    const QByteArray newText = pattern('n', grows ? 900 * 1024 : 300 * 1024);
    QVERIFY(TestFiles::writeBytes(path, oldBytes));
    const OtherUser *owner = ::geteuid() == 0 ? &other : nullptr;
    QVERIFY(giveRichIdentity(path, owner));
    if (how == QLatin1String("hard link"))
        QCOMPARE(::link(encoded(path).constData(), encoded(sibling).constData()), 0);
    if (owner) {
        const QString data = m_dir->filePath(QStringLiteral("data"));
        QCOMPARE(::chown(encoded(data).constData(), owner->uid, owner->gid), 0);
        if (how != QLatin1String("locked folder"))
            QCOMPARE(::chown(encoded(folder).constData(), owner->uid, owner->gid), 0);
    }
    if (how == QLatin1String("locked folder"))
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
    const Identity before = identityOf(path);
    const QStringList entriesBefore = entries(folder);

    const int status = OtherUser::inChild(asRoot ? nullptr : &other, [&] {
        const auto observer = [killAt](Step step) {
            if (int(step) == killAt)
                ::raise(SIGKILL);
        };
        const auto noUnnamedFiles = [named](Call call) {
            return named && (call == Call::RecordBackup || call == Call::CreateBackup) ? EOPNOTSUPP
                                                                                       : 0;
        };
        const QString error = DocumentMessages::reason(DocumentWriter::write(
            path, newText.size(), piecesOf(newText, killAt), observer, noUnnamedFiles));
        std::fprintf(stderr, "the save ended without the kill: \"%s\"\n", qPrintable(error));
        return 3;
    });
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther));
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
             qPrintable(OtherUser::describeStatus(status)));

    const QByteArray after = TestFiles::readBytes(path);
    // What the next start does: it learns of what it must tell, and settles the rest.
    const QList<RewriteBackup::Leftover> leftovers = RewriteBackup::leftovers();
    const bool told = expect == QLatin1String("backup") || expect == QLatin1String("new, told");
    if (expect == QLatin1String("backup")) {
        // The file itself may be part new, part old; the whole old text is kept.
        QVERIFY(after != oldBytes);
    } else {
        QVERIFY2(
            after == (expect.startsWith(QLatin1String("new")) ? newText + "\r\n" : oldBytes),
            qPrintable(
                QStringLiteral("%1 bytes, expected the %2 text").arg(after.size()).arg(expect)));
    }
    // The kernel clears setuid and setgid when anyone but the superuser reserves room in
    // the file or writes to it: the rewrite gives them back once the text is in, and
    // when a kill came first, the next start does.
    QCOMPARE(identityOf(path), before);
    const QStringList records =
        entries(RewriteBackup::recoveryFolder()).filter(QStringLiteral("backup"));
    if (how == QLatin1String("atomic")) {
        // An unnamed temporary file leaves nothing behind, whenever the kill comes.
        QCOMPARE(entries(folder), entriesBefore);
        QVERIFY(leftovers.isEmpty());
        QVERIFY2(records.isEmpty(), qPrintable(records.join(QLatin1Char(' '))));
    } else {
        QCOMPARE(identityOf(path).inode, before.inode);
        if (how == QLatin1String("hard link"))
            QVERIFY(TestFiles::readBytes(sibling) == after);
        // A backup that holds what the file still holds, or none yet, is no news; every
        // other backup is told of. Nothing else of the save stays behind.
        QCOMPARE(leftovers.size(), told ? 1 : 0);
        QStringList expectedEntries = entriesBefore;
        if (told) {
            QCOMPARE(leftovers[0].file, QFileInfo(path).canonicalFilePath());
            QVERIFY(TestFiles::readBytes(leftovers[0].backup) == oldBytes);
            // Its owner may read it, even when the superuser saved.
            QCOMPARE(QFileInfo(leftovers[0].backup).ownerId(), uint(before.uid));
            if (QFileInfo(leftovers[0].backup).absolutePath() == QFileInfo(path).absolutePath())
                expectedEntries.append(QFileInfo(leftovers[0].backup).fileName());
        }
        expectedEntries.sort();
        QStringList entriesAfter = entries(folder);
        entriesAfter.sort();
        QCOMPARE(entriesAfter, expectedEntries);
        const QStringList backupsThere =
            records.filter(QRegularExpression(QStringLiteral("backup$")));
        QCOMPARE(records.size(), told ? 1 + backupsThere.size() : 0);
    }
#endif
}

// A copy cut short by a crash is no backup: nothing of it may stay, beside the file or in
// the recovery folder.
void tst_SavingFaults::killDuringTheBackup_data()
{
    QTest::addColumn<QString>("how"); // "hard link": beside the file; "locked folder": not
    QTest::newRow("beside the file") << "hard link";
    QTest::newRow("in the recovery folder") << "locked folder";
}

void tst_SavingFaults::killDuringTheBackup()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs fork and a file-size limit");
#else
    QFETCH(QString, how);
    const OtherUser user = OtherUser::unprivileged();
    const QString folder = m_dir->filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/document.txt");
    const QByteArray oldBytes = pattern('o', 600 * 1024);
    QVERIFY(TestFiles::writeBytes(path, oldBytes));
    const bool locked = how == QLatin1String("locked folder");
    if (!locked)
        QCOMPARE(::link(encoded(path).constData(), encoded(folder + "/other.txt").constData()), 0);
    if (::geteuid() == 0) {
        for (const QString &mine : {path, m_dir->filePath(QStringLiteral("data"))})
            QCOMPARE(::chown(encoded(mine).constData(), user.uid, user.gid), 0);
    }
    QCOMPARE(::chmod(encoded(folder).constData(), locked ? 0555 : 0777), 0);
    const QStringList entriesBefore = entries(folder);

    // The file-size limit stops the process with SIGXFSZ half way through the copy.
    const int status = OtherUser::inChild(&user, [&] {
        const rlimit noCore{0, 0};
        const rlimit half{rlim_t(oldBytes.size() / 2), rlim_t(oldBytes.size() / 2)};
        if (::setrlimit(RLIMIT_CORE, &noCore) != 0 || ::setrlimit(RLIMIT_FSIZE, &half) != 0)
            return 5;
        const QString error = DocumentMessages::reason(DocumentWriter::write(path, "new text"));
        std::fprintf(stderr, "the save ended: \"%s\"\n", qPrintable(error));
        return 3;
    });
    QCOMPARE(::chmod(encoded(folder).constData(), 0755), 0);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ,
             qPrintable(OtherUser::describeStatus(status)));
    QVERIFY(TestFiles::readBytes(path) == oldBytes);
    // The record made before the copy names a backup that never was: the next start
    // clears it, and tells of nothing.
    QVERIFY(RewriteBackup::leftovers().isEmpty());
    QCOMPARE(entries(folder), entriesBefore);
    const QStringList recovery = entries(RewriteBackup::recoveryFolder());
    QVERIFY2(recovery.filter(QStringLiteral("backup")).isEmpty(),
             qPrintable(recovery.join(QLatin1Char(' '))));
    QVERIFY(RewriteBackup::leftovers().isEmpty());
#endif
}

// --- modes ------------------------------------------------------------------------------

void tst_SavingFaults::modesComeBack_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("outcome"); // "saved", "put back", "killed after the write"
    // Writes by anyone but the superuser clear setuid, and setgid where the group may
    // execute; setgid alone (a mark for locking) stays.
    for (const int mode : {04755, 02775, 06775, 02664, 0644}) {
        for (const char *outcome : {"saved", "put back", "killed after the write"})
            QTest::addRow("%o, %s", mode, outcome) << mode << outcome;
    }
}

void tst_SavingFaults::modesComeBack()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs fork and POSIX modes");
#else
    QFETCH(int, mode);
    QFETCH(QString, outcome);
    // An in-place rewrite by the file's owner, an ordinary user (the kernel spares the
    // superuser's writes): a hard link keeps it from being replaced.
    const OtherUser user = OtherUser::unprivileged();
    const QString folder = m_dir->filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/program.sh");
    const QByteArray earlier = pattern('o', 100 * 1024);
    QVERIFY(TestFiles::writeBytes(path, earlier));
    QCOMPARE(::link(encoded(path).constData(), encoded(folder + "/link.sh").constData()), 0);
    for (const QString &mine : {folder, path, m_dir->filePath(QStringLiteral("data"))})
        QVERIFY(user.give(mine));
    QCOMPARE(::chmod(encoded(path).constData(), mode_t(mode)), 0);

    const bool killed = outcome == QLatin1String("killed after the write");
    const int status = OtherUser::inChild(&user, [&] {
        const SaveResult result = DocumentWriter::write(
            path, 8, piecesOf("new text"),
            [killed](Step step) {
                // After the write, before the mode is given back.
                if (killed && step == Step::Rewritten)
                    ::raise(SIGKILL);
            },
            [&outcome](Call call) {
                return outcome == QLatin1String("put back") && call == Call::Truncate ? EIO : 0;
            });
        return result.ok() ? 0 : result.earlier == SaveResult::EarlierText::PutBack ? 1 : 2;
    });
    if (killed) {
        QVERIFY2(WIFSIGNALED(status), qPrintable(OtherUser::describeStatus(status)));
        struct stat cut = {};
        QCOMPARE(::stat(encoded(path).constData(), &cut), 0);
        // The fault point is real: the kernel took the bits the rewrite must give back.
        if (mode & S_ISUID)
            QCOMPARE(cut.st_mode & S_ISUID, mode_t(0));
        // The next start puts the mode back from the backup's record, and tells of the
        // earlier text.
        QCOMPARE(RewriteBackup::leftovers().size(), 1);
    } else {
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == (outcome == "saved" ? 0 : 1),
                 qPrintable(OtherUser::describeStatus(status)));
        QCOMPARE(TestFiles::readBytes(path), outcome == "saved" ? "new text\r\n" : earlier);
        QVERIFY(RewriteBackup::leftovers().isEmpty());
    }
    struct stat after = {};
    QCOMPARE(::stat(encoded(path).constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
#endif
}

// --- every system call of every way of saving fails in turn -----------------------------

#ifdef Q_OS_LINUX
namespace {

// One call of a save made to fail, and what must come of it.
struct CallRow
{
    const char *name;
    bool inPlace;      // a hard-linked file, rewritten where it stands
    QList<Call> calls; // each fails whenever it is made
    int error;
    // "failed": the file as it was; "put back": the rewrite was undone; "kept": the
    // earlier text is in the backup told of; "warning": saved, not confirmed on the disk;
    // "saved": saved all the same, another way
    const char *expect;
    const char *words; // in the message, besides the system's own
};

QList<CallRow> callRows()
{
    const char *notWritten = "could not be written";
    const char *noBackup = "No copy of the earlier text";
    const char *unconfirmed = "could not confirm";
    return {
        // Replacing the file.
        {"temporary file: EIO", false, {Call::CreateTemporary}, EIO, "failed", notWritten},
        {"temporary file: none unnamed", false, {Call::CreateTemporary}, EOPNOTSUPP, "saved", ""},
        {"temporary file: not beside it, so in place",
         false,
         {Call::CreateTemporary},
         EACCES,
         "saved",
         ""},
        {"reserve: disk full", false, {Call::Reserve}, ENOSPC, "failed", notWritten},
        {"write: a real EINVAL", false, {Call::Write}, EINVAL, "failed", notWritten},
        {"write: EIO", false, {Call::Write}, EIO, "failed", notWritten},
        {"identity: not ours to give, so in place",
         false,
         {Call::CopyIdentity},
         EPERM,
         "saved",
         ""},
        {"identity: EIO", false, {Call::CopyIdentity}, EIO, "failed", notWritten},
        {"sync: EIO", false, {Call::SyncFile}, EIO, "failed", notWritten},
        {"name: EIO", false, {Call::NameTemporary}, EIO, "failed", notWritten},
        {"rename: EIO", false, {Call::Replace}, EIO, "failed", notWritten},
        {"rename: a mount point, so in place", false, {Call::Replace}, EBUSY, "saved", ""},
        {"folder sync: EIO", false, {Call::SyncFolder}, EIO, "warning", unconfirmed},
        {"folder sync: EINVAL", false, {Call::SyncFolder}, EINVAL, "warning", unconfirmed},
        {"close: EIO", false, {Call::Close}, EIO, "warning", unconfirmed},
        // Rewriting in place.
        {"record: EIO", true, {Call::RecordBackup}, EIO, "failed", noBackup},
        {"record: none unnamed", true, {Call::RecordBackup}, EOPNOTSUPP, "saved", ""},
        {"backup: EIO", true, {Call::CreateBackup}, EIO, "failed", noBackup},
        {"backup: none unnamed", true, {Call::CreateBackup}, EOPNOTSUPP, "saved", ""},
        {"backup copy: disk full", true, {Call::CopyBackup}, ENOSPC, "failed", noBackup},
        {"backup sync: EIO", true, {Call::SyncBackup}, EIO, "failed", noBackup},
        {"backup name: EIO", true, {Call::NameBackup}, EIO, "failed", noBackup},
        {"reserve in place: disk full", true, {Call::Reserve}, ENOSPC, "failed", notWritten},
        {"rewrite: a real EINVAL", true, {Call::Write}, EINVAL, "put back", notWritten},
        {"rewrite: EIO", true, {Call::Write}, EIO, "put back", notWritten},
        {"truncate: EIO", true, {Call::Truncate}, EIO, "put back", notWritten},
        {"mode: not ours to give", true, {Call::RestoreMode}, EPERM, "saved", ""},
        {"sync in place: EIO", true, {Call::SyncFile}, EIO, "put back", notWritten},
        {"truncate and putting back: EIO",
         true,
         {Call::Truncate, Call::RestoreBackup},
         EIO,
         "kept",
         "earlier text is kept in"},
        {"close in place: EIO", true, {Call::Close}, EIO, "warning", unconfirmed},
    };
}

// A file for a save to change: hard-linked when it is to be rewritten in place.
QString documentFor(const QString &folder, bool inPlace, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/document.txt");
    TestFiles::writeBytes(path, bytes);
    if (inPlace)
        ::link(encoded(path).constData(),
               encoded(folder + QStringLiteral("/link.txt")).constData());
    return path;
}

} // namespace
#endif

void tst_SavingFaults::everyCallFails_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QList<int>>("calls");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("expect");
    QTest::addColumn<QString>("words");
#ifdef Q_OS_LINUX
    for (const CallRow &row : callRows()) {
        QList<int> numbers;
        for (const Call call : row.calls)
            numbers.append(int(call));
        QTest::newRow(row.name) << row.inPlace << numbers << row.error
                                << QString::fromLatin1(row.expect)
                                << QString::fromLatin1(row.words);
    }
#endif
}

void tst_SavingFaults::everyCallFails()
{
#ifndef Q_OS_LINUX
    QSKIP("The POSIX way of saving");
#else
    QFETCH(bool, inPlace);
    QFETCH(QList<int>, calls);
    QFETCH(int, error);
    QFETCH(QString, expect);
    QFETCH(QString, words);
    const QString folder = m_dir->filePath(QStringLiteral("files"));
    const QByteArray earlier = pattern('o', 200 * 1024);
    const QByteArray text = pattern('n', 300 * 1024);
    const QString path = documentFor(folder, inPlace, earlier);
    QVERIFY(TestFiles::readBytes(path) == earlier);
    const QStringList entriesBefore = entries(folder);
    int asked = 0;
    const SaveResult result =
        DocumentWriter::write(path, text.size(), piecesOf(text), {}, [&](Call call) {
            if (!calls.contains(int(call)))
                return 0;
            ++asked;
            return error;
        });
    QVERIFY2(asked > 0, "the save never made that call");
    const QString reason = DocumentMessages::reason(result);
    const QString warning = DocumentMessages::warning(result);
    const QString said = reason + warning;
    QVERIFY2(said.contains(words), qPrintable(said));
    const QByteArray after = TestFiles::readBytes(path);
    const QList<RewriteBackup::Leftover> leftovers = RewriteBackup::leftovers();
    if (expect == QLatin1String("saved") || expect == QLatin1String("warning")) {
        QVERIFY2(result.ok(), qPrintable(reason));
        QVERIFY(after == text + "\r\n");
        QCOMPARE(warning.isEmpty(), expect == QLatin1String("saved"));
        if (!warning.isEmpty())
            QVERIFY2(warning.contains(qt_error_string(error)), qPrintable(warning));
    } else {
        QVERIFY(!result.ok());
        QVERIFY(warning.isEmpty());
        // The system's own words for the very error, whatever it was: an EINVAL is no
        // text that changed.
        QVERIFY2(reason.contains(qt_error_string(error)), qPrintable(reason));
        QVERIFY2(!reason.contains(QLatin1String("text changed")), qPrintable(reason));
        if (expect == QLatin1String("kept")) {
            QCOMPARE(leftovers.size(), 1);
            QVERIFY(TestFiles::readBytes(leftovers[0].backup) == earlier);
            QVERIFY2(reason.contains(QDir::toNativeSeparators(leftovers[0].backup)),
                     qPrintable(reason));
            return;
        }
        QVERIFY(after == earlier);
        if (expect == QLatin1String("put back"))
            QVERIFY2(reason.contains(QLatin1String("left as it was")), qPrintable(reason));
    }
    // Nothing of the save stays behind, beside the file or in the recovery folder.
    QVERIFY(leftovers.isEmpty());
    QCOMPARE(entries(folder), entriesBefore);
    const QStringList recovery = entries(RewriteBackup::recoveryFolder());
    QVERIFY2(recovery.filter(QStringLiteral("backup")).isEmpty(),
             qPrintable(recovery.join(QLatin1Char(' '))));
#endif
}

// Each call that a save makes has its row above, so that none goes untried.
void tst_SavingFaults::everyCallIsInTheTable()
{
#ifndef Q_OS_LINUX
    QSKIP("The POSIX way of saving");
#else
    const QList<CallRow> rows = callRows();
    for (const bool inPlace : {false, true}) {
        const QString folder =
            m_dir->filePath(inPlace ? QStringLiteral("in place") : QStringLiteral("replaced"));
        const QString path = documentFor(folder, inPlace, "earlier\r\n");
        QList<Call> made;
        const SaveResult result =
            DocumentWriter::write(path, 3, piecesOf("new"), {}, [&](Call call) {
                if (!made.contains(call))
                    made.append(call);
                return 0;
            });
        QVERIFY2(result.ok(), qPrintable(DocumentMessages::reason(result)));
        QVERIFY(!made.isEmpty());
        for (const Call call : made) {
            const bool tried = std::any_of(rows.begin(), rows.end(), [&](const CallRow &row) {
                return row.inPlace == inPlace && row.calls.contains(call);
            });
            QVERIFY2(tried, qPrintable(QStringLiteral("call %1 %2 has no row")
                                           .arg(int(call))
                                           .arg(inPlace ? "in place" : "when replacing")));
        }
    }
#endif
}

// --- saves by an ordinary user -------------------------------------------------------

void tst_SavingFaults::savedByAnOrdinaryUser_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason"); // empty: saved
    QTest::newRow("a new file in a folder they may not write")
        << "locked/new.txt"
        << "permission to write in the folder";
    QTest::newRow("their file in that folder: rewritten in place")
        << "locked/theirs.txt" << QString();
    QTest::newRow("a link to it from a folder they may write") << "mine/link.txt" << QString();
    QTest::newRow("their read-only file") << "mine/read-only.txt"
                                          << "read-only";
    QTest::newRow("their write-only file") << "mine/write-only.txt"
                                           << "permission to read";
    QTest::newRow("someone else's file they may write: rewritten in place")
        << "mine/shared.txt" << QString();
    QTest::newRow("someone else's file they may not write") << "mine/not theirs.txt"
                                                            << "permission to write to the file";
    QTest::newRow("a file in a folder they may not enter") << "closed/file.txt"
                                                           << "permission to reach the folder";
}

void tst_SavingFaults::savedByAnOrdinaryUser()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs fork and POSIX users");
#else
    QFETCH(QString, target);
    QFETCH(QString, reason);
    const OtherUser user = OtherUser::unprivileged();
    const bool root = ::geteuid() == 0;
    if (!root && (target.contains(QLatin1String("shared")) ||
                  target.contains(QLatin1String("not theirs")) || target.startsWith("closed")))
        QSKIP("Giving a file to someone else needs the superuser");
    const auto give = [&](const QString &path) {
        return !root || ::chown(encoded(path).constData(), user.uid, user.gid) == 0;
    };
    const QString locked = m_dir->filePath(QStringLiteral("locked"));
    const QString mine = m_dir->filePath(QStringLiteral("mine"));
    QVERIFY(QDir().mkpath(locked) && QDir().mkpath(mine));
    QVERIFY(give(mine) && give(m_dir->filePath(QStringLiteral("data"))));
    const QByteArray earlier("earlier\r\n");
    const QString theirs = locked + QStringLiteral("/theirs.txt");
    QVERIFY(TestFiles::writeBytes(theirs, earlier) && give(theirs));
    QVERIFY(QFile::link(theirs, mine + QStringLiteral("/link.txt")));
    const QString readOnly = mine + QStringLiteral("/read-only.txt");
    QVERIFY(TestFiles::writeBytes(readOnly, earlier) && give(readOnly));
    QCOMPARE(::chmod(encoded(readOnly).constData(), 0444), 0);
    const QString writeOnly = mine + QStringLiteral("/write-only.txt");
    QVERIFY(TestFiles::writeBytes(writeOnly, earlier) && give(writeOnly));
    QCOMPARE(::chmod(encoded(writeOnly).constData(), 0200), 0);
    const QString shared = mine + QStringLiteral("/shared.txt");
    QVERIFY(TestFiles::writeBytes(shared, earlier));
    if (root) {
        QCOMPARE(::chown(encoded(shared).constData(), 0, user.gid), 0);
        QCOMPARE(::chmod(encoded(shared).constData(), 0664), 0);
    }
    const QString notTheirs = mine + QStringLiteral("/not theirs.txt");
    QVERIFY(TestFiles::writeBytes(notTheirs, earlier));
    const QString closed = m_dir->filePath(QStringLiteral("closed"));
    QVERIFY(QDir().mkpath(closed));
    QVERIFY(TestFiles::writeBytes(closed + QStringLiteral("/file.txt"), earlier));
    QCOMPARE(::chmod(encoded(closed).constData(), 0700), 0);
    QCOMPARE(::chmod(encoded(locked).constData(), 0555), 0);
    const QString path = m_dir->filePath(target);
    const QString real = QFileInfo(path).canonicalFilePath();
    struct stat before = {};
    ::stat(encoded(path).constData(), &before);

    const std::optional<QByteArray> message = user.bytesFromChild(
        [&] { return DocumentMessages::reason(DocumentWriter::write(path, "new text")).toUtf8(); });
    QCOMPARE(::chmod(encoded(locked).constData(), 0755), 0);
    QVERIFY(message);

    const QString error = QString::fromUtf8(*message);
    if (reason.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(TestFiles::readBytes(path), QByteArray("new text\r\n"));
        struct stat after = {};
        QCOMPARE(::stat(encoded(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino); // rewritten where it stands
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(QFileInfo(path).canonicalFilePath(), real);
    } else {
        QVERIFY2(error.contains(reason), qPrintable(error));
        if (QFileInfo::exists(real))
            QCOMPARE(TestFiles::readBytes(path), earlier);
        else
            QVERIFY(!QFileInfo::exists(path));
    }
    QCOMPARE(entries(locked).size(), 1); // no backup or temporary file left there
    QVERIFY(RewriteBackup::leftovers().isEmpty());
#endif
}

// --- a full disk ----------------------------------------------------------------------

void tst_SavingFaults::fullDisk_data()
{
    QTest::addColumn<bool>("hardLinked"); // rewritten in place, else replaced
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<bool>("recoveryOnDisk"); // the recovery folder is full too
    QTest::addColumn<QString>("reason");      // empty: saved
    const qint64 k = 1024;
    QTest::newRow("replaced, growing") << false << 400 * k << false << "No space left";
    QTest::newRow("replaced, shrinking") << false << 200 * k << false << "No space left";
    QTest::newRow("in place, growing") << true << 400 * k << false << "No space left";
    QTest::newRow("in place, shrinking: backup elsewhere") << true << 200 * k << false << QString();
    QTest::newRow("in place, shrinking: no room for a backup anywhere")
        << true << 200 * k << true << "No copy of the earlier text";
}

void tst_SavingFaults::fullDisk()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs a tmpfs");
#else
    QFETCH(bool, hardLinked);
    QFETCH(qint64, newSize);
    QFETCH(bool, recoveryOnDisk);
    QFETCH(QString, reason);
    const QString point = m_dir->filePath(QStringLiteral("disk"));
    SmallDisk disk(point, "size=1m");
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("A 1 MiB tmpfs stands for the disk, and mounting one "
                                        "needs the superuser: ") +
                         disk.whyNot()));
    const QString path = point + QStringLiteral("/document.txt");
    const QString sibling = point + QStringLiteral("/other name.txt");
    const QByteArray oldBytes = pattern('o', 300 * 1024);
    QVERIFY(TestFiles::writeBytes(path, oldBytes));
    if (hardLinked)
        QCOMPARE(::link(encoded(path).constData(), encoded(sibling).constData()), 0);
    if (recoveryOnDisk) {
        QVERIFY(QDir().mkpath(point + QStringLiteral("/data")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(point + QStringLiteral("/data")));
    }
    QVERIFY(disk.fillLeaving(50 * 1024));
    const QStringList entriesBefore = entries(point);

    const QByteArray newText = pattern('n', newSize);
    const QString error = DocumentMessages::reason(DocumentWriter::write(path, newText));

    if (reason.isEmpty()) {
        QCOMPARE(error, QString());
        QVERIFY(TestFiles::readBytes(path) == newText + "\r\n");
    } else {
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(TestFiles::readBytes(path) == oldBytes);
    }
    if (hardLinked)
        QVERIFY(TestFiles::readBytes(sibling) == TestFiles::readBytes(path));
    QCOMPARE(entries(point), entriesBefore);
    QVERIFY(RewriteBackup::leftovers().isEmpty());
#endif
}

// --- a file system that reserves nothing and tells no size -----------------------------

void tst_SavingFaults::diskThatTellsNoSize_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("replaced") << false;
    QTest::newRow("in place") << true;
}

void tst_SavingFaults::diskThatTellsNoSize()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs ramfs");
#else
    // ramfs cannot reserve room and reports no free blocks: it must not count as full.
    QFETCH(bool, hardLinked);
    const QString point = m_dir->filePath(QStringLiteral("ram"));
    SmallDisk disk(point, nullptr, "ramfs");
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("Mounting a ramfs needs the superuser: ") + disk.whyNot()));
    const QString path = point + QStringLiteral("/document.txt");
    QVERIFY(TestFiles::writeBytes(path, "earlier\r\n"));
    if (hardLinked)
        QCOMPARE(::link(encoded(path).constData(),
                        encoded(point + QStringLiteral("/other.txt")).constData()),
                 0);
    const ino_t before = identityOf(path).inode;
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, pattern('n', 100 * 1024))),
             QString());
    QVERIFY(TestFiles::readBytes(path) == pattern('n', 100 * 1024) + "\r\n");
    QCOMPARE(identityOf(path).inode == before, hardLinked);
#endif
}

// --- a read-only file system ----------------------------------------------------------

void tst_SavingFaults::readOnlyFileSystem_data()
{
    QTest::addColumn<QString>("target"); // "existing", "hard link", "new"
    QTest::newRow("an existing file") << "existing";
    QTest::newRow("a hard-linked file") << "hard link";
    QTest::newRow("a new file") << "new";
}

void tst_SavingFaults::readOnlyFileSystem()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs a tmpfs");
#else
    QFETCH(QString, target);
    const QString point = m_dir->filePath(QStringLiteral("disk"));
    SmallDisk disk(point, "size=1m");
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("A tmpfs turned read-only stands for the disk, and "
                                        "mounting one needs the superuser: ") +
                         disk.whyNot()));
    const QString existing = point + QStringLiteral("/document.txt");
    QVERIFY(TestFiles::writeBytes(existing, "earlier\r\n"));
    if (target == QLatin1String("hard link"))
        QCOMPARE(::link(encoded(existing).constData(),
                        encoded(point + QStringLiteral("/other.txt")).constData()),
                 0);
    QVERIFY(disk.makeReadOnly());
    const QString path =
        target == QLatin1String("new") ? point + QStringLiteral("/new.txt") : existing;
    const QString error = DocumentMessages::reason(DocumentWriter::write(path, "new text"));
    QVERIFY2(error.contains(QLatin1String("read-only file system")), qPrintable(error));
    QVERIFY(!error.contains(QLatin1String("permission")));
    QCOMPARE(TestFiles::readBytes(existing), QByteArray("earlier\r\n"));
    QVERIFY(!QFile::exists(point + QStringLiteral("/new.txt")));
    QVERIFY(RewriteBackup::leftovers().isEmpty());
#endif
}

// --- a file that is a mount point ---------------------------------------------------

void tst_SavingFaults::fileMountedOverAnother()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs bind mounts");
#else
    // A file bound over another (as containers mount configuration files) cannot be
    // renamed over; it can still be rewritten where it stands.
    const QString folder = m_dir->filePath(QStringLiteral("mounted"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/document.txt");
    const QString source = m_dir->filePath(QStringLiteral("bound source.txt"));
    QVERIFY(TestFiles::writeBytes(path, "hidden underneath\r\n"));
    QVERIFY(TestFiles::writeBytes(source, "earlier\r\n"));
    if (::mount(encoded(source).constData(), encoded(path).constData(), nullptr, MS_BIND,
                nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("A bind mount needs the superuser: ") +
                         QString::fromLocal8Bit(std::strerror(errno))));
    const QStringList entriesBefore = entries(folder);
    const QString error = DocumentMessages::reason(DocumentWriter::write(path, "new text"));
    const QByteArray seen = TestFiles::readBytes(path);
    ::umount2(encoded(path).constData(), MNT_DETACH);
    QCOMPARE(error, QString());
    QCOMPARE(seen, QByteArray("new text\r\n"));
    QCOMPARE(TestFiles::readBytes(source), QByteArray("new text\r\n"));
    QCOMPARE(TestFiles::readBytes(path), QByteArray("hidden underneath\r\n"));
    QCOMPARE(entries(folder), entriesBefore);
    QVERIFY(RewriteBackup::leftovers().isEmpty());
#endif
}

// --- long names -----------------------------------------------------------------------

void tst_SavingFaults::longNames_data()
{
    QTest::addColumn<int>("nameBytes");
    QTest::addColumn<int>("pathBytes"); // 0: whatever the name gives
    QTest::addColumn<bool>("hardLinked");
    for (int bytes : {200, 248, 249, 250, 254, 255}) {
        QTest::addRow("%d-byte name, replaced", bytes) << bytes << 0 << false;
        QTest::addRow("%d-byte name, in place", bytes) << bytes << 0 << true;
    }
    QTest::newRow("4090-byte path, replaced") << 200 << 4090 << false;
    QTest::newRow("4095-byte path, in place") << 200 << 4095 << true;
}

void tst_SavingFaults::longNames()
{
    QFETCH(int, nameBytes);
    QFETCH(int, pathBytes);
    QFETCH(bool, hardLinked);
#ifdef Q_OS_WIN
    if (pathBytes > 0)
        QSKIP("PATH_MAX is a POSIX limit; Windows has MAX_PATH and its long-path form");
#endif
    QString folder = m_dir->path();
    if (pathBytes > 0) {
        // Folders of long names until the name fills the path to pathBytes.
        while (encoded(folder).size() + 1 + 250 + 1 + nameBytes < pathBytes)
            folder += QLatin1Char('/') + QString(250, QLatin1Char('d'));
        const int rest = pathBytes - int(encoded(folder).size()) - 1 - nameBytes - 1;
        if (rest > 0)
            folder += QLatin1Char('/') + QString(rest, QLatin1Char('e'));
        QVERIFY(QDir().mkpath(folder));
    }
    const QString name = QString(nameBytes - 4, QLatin1Char('l')) + QStringLiteral(".txt");
    const QString path = folder + QLatin1Char('/') + name;
    if (pathBytes > 0)
        QCOMPARE(int(encoded(path).size()), pathBytes);
    QCOMPARE(int(encoded(name).size()), nameBytes);
    QVERIFY(TestFiles::writeBytes(path, "earlier\r\n"));
#ifdef Q_OS_UNIX
    const QString sibling = m_dir->filePath(QStringLiteral("short.txt"));
    if (hardLinked)
        QCOMPARE(::link(encoded(path).constData(), encoded(sibling).constData()), 0);
#else
    if (hardLinked)
        QSKIP("Needs POSIX hard links");
#endif
    const QStringList entriesBefore = entries(folder);
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, "a longer text than before")),
             QString());
    QCOMPARE(TestFiles::readBytes(path), QByteArray("a longer text than before\r\n"));
#ifdef Q_OS_UNIX
    if (hardLinked)
        QCOMPARE(TestFiles::readBytes(sibling), QByteArray("a longer text than before\r\n"));
#endif
    QCOMPARE(entries(folder), entriesBefore);
    QVERIFY(RewriteBackup::leftovers().isEmpty());
}

// --- a FIFO swapped in during the open ------------------------------------------------

void tst_SavingFaults::fifoSwappedInWhileOpening_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::newRow("DocumentReader") << false;
    QTest::newRow("ChunkedReader") << true;
}

void tst_SavingFaults::fifoSwappedInWhileOpening()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs FIFOs");
#else
    QFETCH(bool, chunked);
    const QString path = m_dir->filePath(QStringLiteral("document.txt"));
    const QString fifo = m_dir->filePath(QStringLiteral("fifo"));
    QVERIFY(TestFiles::writeBytes(path, "a regular file when looked at\r\n"));
    QCOMPARE(::mkfifo(encoded(fifo).constData(), 0600), 0);
    const auto swap = [&] {
        QCOMPARE(::rename(encoded(fifo).constData(), encoded(path).constData()), 0);
    };

    // Should the reader block in its open, a writer that comes much later releases it,
    // and the test fails rather than hangs.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
            return;
        released = true;
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    ReadResult result;
    if (chunked) {
        ChunkedReader reader;
        connect(&reader, &ChunkedReader::aboutToOpen, this, swap, Qt::DirectConnection);
        result = reader.read(path);
    } else {
        result = DocumentReader::readWhole(path, swap);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    QVERIFY2(!released, "the read blocked in opening the FIFO");
    QVERIFY2(DocumentMessages::reason(result).contains(QLatin1String("not a regular file")),
             qPrintable(DocumentMessages::reason(result)));
    QVERIFY(result.bytes().isEmpty());
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
#endif
}

// --- leftover backups -----------------------------------------------------------------

void tst_SavingFaults::leftoverBackupsAreListed()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs fork");
#else
    // Two rewrites cut short keep two backups; removing one by hand clears its record.
    const QString first = m_dir->filePath(QStringLiteral("first.txt"));
    const QString second = m_dir->filePath(QStringLiteral("second.txt"));
    for (const QString &path : {first, second}) {
        QVERIFY(TestFiles::writeBytes(path, "earlier text of " + encoded(path)));
        QCOMPARE(
            ::link(encoded(path).constData(), encoded(path + QStringLiteral(".link")).constData()),
            0);
        const int status = OtherUser::inChild(nullptr, [&] {
            DocumentMessages::reason(DocumentWriter::write(path, 3, piecesOf("new"), [](Step step) {
                if (step == Step::Rewritten)
                    ::raise(SIGKILL);
            }));
            return 3;
        });
        QVERIFY2(WIFSIGNALED(status), qPrintable(OtherUser::describeStatus(status)));
    }
    QList<RewriteBackup::Leftover> leftovers = RewriteBackup::leftovers();
    std::sort(leftovers.begin(), leftovers.end(),
              [](const auto &a, const auto &b) { return a.file < b.file; });
    QCOMPARE(leftovers.size(), 2);
    QCOMPARE(leftovers[0].file, QFileInfo(first).canonicalFilePath());
    QCOMPARE(leftovers[1].file, QFileInfo(second).canonicalFilePath());
    QCOMPARE(TestFiles::readBytes(leftovers[1].backup), "earlier text of " + encoded(second));
    // Beside the file, where its owner would look.
    QCOMPARE(QFileInfo(leftovers[0].backup).absolutePath(), QFileInfo(first).absolutePath());
    QVERIFY(QFile::remove(leftovers[0].backup));
    leftovers = RewriteBackup::leftovers();
    QCOMPARE(leftovers.size(), 1);
    QCOMPARE(leftovers[0].file, QFileInfo(second).canonicalFilePath());
#endif
}

void tst_SavingFaults::rewriteInProgressIsNoLeftover()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs POSIX hard links");
#else
    // A second window started while a long rewrite runs must not report it as cut short.
    const QString path = m_dir->filePath(QStringLiteral("busy.txt"));
    QVERIFY(TestFiles::writeBytes(path, "earlier text\r\n"));
    QCOMPARE(::link(encoded(path).constData(), encoded(path + QStringLiteral(".link")).constData()),
             0);
    qsizetype seenMeanwhile = -1;
    const QString error =
        DocumentMessages::reason(DocumentWriter::write(path, 3, piecesOf("new"), [&](Step step) {
            if (step == Step::Rewritten)
                seenMeanwhile = RewriteBackup::leftovers().size();
        }));
    QCOMPARE(error, QString());
    QCOMPARE(seenMeanwhile, qsizetype(0));
    QVERIFY(RewriteBackup::leftovers().isEmpty());
#endif
}

void tst_SavingFaults::backupOnADiskAwayIsToldOfLater()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs fork");
#else
    // A rewrite cut short on a disk that is not mounted at the next start (its folder
    // gone): the record must wait for the disk, not be cleared.
    const QString folder = m_dir->filePath(QStringLiteral("stick"));
    const QString away = m_dir->filePath(QStringLiteral("stick away"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/notes.txt");
    QVERIFY(TestFiles::writeBytes(path, "earlier notes\r\n"));
    QCOMPARE(::link(encoded(path).constData(), encoded(path + QStringLiteral(".link")).constData()),
             0);
    const int status = OtherUser::inChild(nullptr, [&] {
        DocumentMessages::reason(DocumentWriter::write(path, 3, piecesOf("new"), [](Step step) {
            if (step == Step::Rewritten)
                ::raise(SIGKILL);
        }));
        return 3;
    });
    QVERIFY2(WIFSIGNALED(status), qPrintable(OtherUser::describeStatus(status)));
    QCOMPARE(RewriteBackup::leftovers().size(), 1);
    QCOMPARE(::rename(encoded(folder).constData(), encoded(away).constData()), 0);
    QVERIFY(RewriteBackup::leftovers().isEmpty()); // nothing to show while it is away
    QCOMPARE(::rename(encoded(away).constData(), encoded(folder).constData()), 0);
    const QList<RewriteBackup::Leftover> back = RewriteBackup::leftovers();
    QCOMPARE(back.size(), 1);
    QCOMPARE(TestFiles::readBytes(back[0].backup), QByteArray("earlier notes\r\n"));
#endif
}

QTEST_GUILESS_MAIN(tst_SavingFaults)
#include "tst_savingfaults.moc"
