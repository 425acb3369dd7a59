// The Windows implementation of DocumentWriter.
#include "documents/saving/DocumentWriterWindows.h"

#include "documents/saving/RewriteBackup.h"
#include "documents/saving/UniqueHandle.h"
#include "documents/saving/WindowsFileCalls.h"
#include "documents/saving/WindowsFileChecks.h"
#include "documents/saving/WindowsPath.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace Calls = WindowsFileCalls;

namespace {

using Calls::lastError;
using Calls::seek;

// The attributes a save carries over to the new file. Archive it always sets: the text
// changed, so the file is due for its next backup.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kLookOfASavedFile = kKeptAttributes | FILE_ATTRIBUTE_ARCHIVE;
// The attributes SetFileAttributesW takes.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_TEMPORARY;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The look of the saved file, from the attributes of the file it replaces.
DWORD savedLook(DWORD before)
{
    return (before & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
}

// Read-only also when our own user could still write it: a file that nobody may write
// is not to be replaced behind its back.
bool isReadOnly(const QFileInfo &info)
{
    constexpr QFile::Permissions anyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.isWritable() || !(info.permissions() & anyWrite);
}

// Where ReplaceFileW cannot do its work: its own failures part way, a file system that
// has no such call, or rights that let us write the file but not carry its security or
// its name over. A rewrite in place keeps every property of the file then.
bool replaceCannotWork(DWORD error)
{
    switch (error) {
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CALL_NOT_IMPLEMENTED:
        return true;
    default:
        return false;
    }
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

SaveResult::Attributes asAttributes(DWORD bits)
{
    SaveResult::Attributes attributes;
    if (bits & FILE_ATTRIBUTE_HIDDEN)
        attributes |= SaveResult::Attribute::Hidden;
    if (bits & FILE_ATTRIBUTE_SYSTEM)
        attributes |= SaveResult::Attribute::System;
    if (bits & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)
        attributes |= SaveResult::Attribute::NotContentIndexed;
    return attributes;
}

} // namespace

SaveResult DocumentWriter::refusal(const QString &path)
{
    return DocumentWriterWindows(path, 0, {}, {}).inspect();
}

SaveResult DocumentWriter::write(const QString &path, qint64 size, const PieceSource &forEachPiece,
                                 const StepObserver &observer, const CallFaults &faults)
{
    // Tests fail Windows' calls one by one through WindowsFileCalls::Fault instead.
    Q_UNUSED(faults);
    return DocumentWriterWindows(path, size, forEachPiece, observer).run();
}

DocumentWriterWindows::DocumentWriterWindows(const QString &path, qint64 size,
                                             DocumentWriter::PieceSource source,
                                             DocumentWriter::StepObserver observer)
    : m_path(path), m_size(size), m_source(std::move(source)), m_observer(std::move(observer)),
      m_folder(QFileInfo(path).absolutePath())
{}

void DocumentWriterWindows::step(DocumentWriter::Step step) const
{
    if (m_observer)
        m_observer(step);
}

SaveResult DocumentWriterWindows::failed(SaveResult::Kind kind, int error) const
{
    return SaveResult::failed(kind, error, m_path);
}

QString DocumentWriterWindows::temporaryName() const
{
    // Short, whatever the target's name: beside a name near the 255-character limit a
    // longer one would not fit.
    return m_folder + QStringLiteral("/.~mirotype-%1")
                          .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

SaveResult DocumentWriterWindows::inspect() const
{
    if (m_path.isEmpty())
        return failed(SaveResult::Kind::NoName);
    if (const WindowsFileChecks::NameCheck name = WindowsFileChecks::checkName(m_path);
        !name.allowed()) {
        SaveResult refused = failed(SaveResult::Kind::NameNotAllowed);
        refused.name = name;
        return refused;
    }
    const QFileInfo info(m_path);
    if (info.exists()) {
        if (info.isDir())
            return failed(SaveResult::Kind::IsFolder);
        if (!info.isFile())
            return failed(SaveResult::Kind::NotRegularFile);
        if (isReadOnly(info))
            return failed(SaveResult::Kind::ReadOnly);
        switch (WindowsFileChecks::stateForWriting(m_path)) {
        case WindowsFileChecks::FileState::Usable:
            return SaveResult::saved();
        case WindowsFileChecks::FileState::ReadOnly:
            return failed(SaveResult::Kind::ReadOnly);
        case WindowsFileChecks::FileState::HeldOpen:
            return failed(SaveResult::Kind::HeldOpen);
        }
    }
    const QFileInfo folder(m_folder);
    if (!folder.exists())
        return SaveResult::failed(SaveResult::Kind::NoSuchFolder, 0, m_folder);
    if (!folder.isDir())
        return SaveResult::failed(SaveResult::Kind::NotAFolder, 0, m_folder);
    return SaveResult::saved();
}

SaveResult DocumentWriterWindows::run()
{
    if (SaveResult refused = inspect(); !refused.ok())
        return refused;
    if (SaveResult read = readTarget(); !read.ok())
        return read;
    // Replacing a file that has other names would leave them with the earlier text.
    if (m_exists && m_before.nNumberOfLinks > 1)
        return rewriteInPlace();
    bool rewriteInstead = false;
    SaveResult replaced = replace(&rewriteInstead);
    return rewriteInstead ? rewriteInPlace() : replaced;
}

SaveResult DocumentWriterWindows::readTarget()
{
    UniqueHandle target(Calls::createFile(m_path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING));
    if (!target.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return SaveResult::saved(); // gone since the checks: a new file, then
        return failed(SaveResult::Kind::CannotOpen, int(error));
    }
    if (!GetFileInformationByHandle(target.get(), &m_before))
        return failed(SaveResult::Kind::CannotOpen, lastError());
    m_exists = true;
    return SaveResult::saved();
}

WriteOutcome DocumentWriterWindows::writePieces(HANDLE file) const
{
    qint64 given = 0;
    int error = 0;
    const auto sink = [&](const char *data, qint64 size) {
        given += size;
        error = Calls::writeAll(file, data, size);
        return error == 0;
    };
    const bool whole = m_source && m_source(sink);
    if (error != 0)
        return {error, false};
    if (!whole || given != m_size)
        return {0, true};
    if (!sink("\r\n", 2))
        return {error, false};
    return {};
}

void DocumentWriterWindows::giveTargetsLook(HANDLE temporary) const
{
    // ReplaceFileW carries these over itself; set here too, they survive an
    // implementation that does not (Wine's), and the check after the replacement finds
    // them in place.
    FILE_BASIC_INFO look = {};
    look.CreationTime.LowPart = m_before.ftCreationTime.dwLowDateTime;
    look.CreationTime.HighPart = LONG(m_before.ftCreationTime.dwHighDateTime);
    look.FileAttributes = savedLook(m_before.dwFileAttributes);
    (void)Calls::setBasicInfo(temporary, look);
}

SaveResult DocumentWriterWindows::replace(bool *rewriteInstead)
{
    QString temporary;
    UniqueHandle file;
    for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
        temporary = temporaryName();
        file = UniqueHandle(
            Calls::createFile(temporary, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_NEW));
        const DWORD error = GetLastError();
        if (!file.valid() && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && m_exists) {
            *rewriteInstead = true; // we may write the file, just not beside it
            return SaveResult::saved();
        }
        if (error == ERROR_ACCESS_DENIED)
            return SaveResult::failed(SaveResult::Kind::NoWriteInFolder, 0, m_folder);
        if (error == ERROR_WRITE_PROTECT)
            return m_exists ? failed(SaveResult::Kind::ReadOnlyFileSystem)
                            : SaveResult::failed(SaveResult::Kind::FolderOnReadOnlyFileSystem, 0,
                                                 m_folder);
        return failed(SaveResult::Kind::NotWritten, int(error));
    }
    // A temporary file that a crash cuts short goes with the process.
    Calls::setDeleteOnClose(file.get(), true);
    // Whatever fails from here removes the temporary file again.
    bool moved = false;
    struct Discard
    {
        UniqueHandle &file;
        const QString &name;
        const bool &moved;
        ~Discard()
        {
            file.reset();
            if (!moved)
                (void)Calls::deleteFile(name);
        }
    } discard{file, temporary, moved};
    step(DocumentWriter::Step::TemporaryCreated);

    if (!GetFileInformationByHandle(file.get(), &m_new))
        return failed(SaveResult::Kind::NotWritten, lastError());
    // Room for all of it first: a full disk refuses the save before a byte is written.
    if (!seek(file.get(), m_size + 2) || !Calls::setEndOfFile(file.get()) || !seek(file.get(), 0))
        return failed(SaveResult::Kind::NotWritten, lastError());
    if (const WriteOutcome written = writePieces(file.get()); !written.ok())
        return failed(written.failureKind(), written.error);
    step(DocumentWriter::Step::Written);
    if (m_exists)
        giveTargetsLook(file.get());
    if (!Calls::flushFileBuffers(file.get()))
        return failed(SaveResult::Kind::NotWritten, lastError());
    step(DocumentWriter::Step::Synced);
    Calls::setDeleteOnClose(file.get(), false);
    if (!file.close())
        return failed(SaveResult::Kind::NotWritten, lastError());
    return putInPlace(temporary, &moved, rewriteInstead);
}

SaveResult DocumentWriterWindows::putInPlace(const QString &temporary, bool *moved,
                                             bool *rewriteInstead)
{
    if (!m_exists) {
        // Written through: the new name is on the disk when the call returns.
        if (!Calls::moveFileEx(temporary, m_path, MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
                return failed(SaveResult::Kind::ReplacedMeanwhile);
            return failed(SaveResult::Kind::NotWritten, int(error));
        }
        *moved = true;
        step(DocumentWriter::Step::Renamed);
        step(DocumentWriter::Step::FolderSynced);
        return SaveResult::saved();
    }
    // The earlier file waits under a name of its own until the new one is in place, so
    // that no failure part way can leave neither.
    const QString aside = temporaryName();
    if (!Calls::replaceFile(m_path, temporary, aside))
        return afterFailedReplace(GetLastError(), temporary, aside, moved, rewriteInstead);
    *moved = true;
    (void)Calls::deleteFile(aside);
    step(DocumentWriter::Step::Renamed);
    return finish(keepAttributes());
}

SaveResult DocumentWriterWindows::afterFailedReplace(DWORD error, const QString &temporary,
                                                     const QString &aside, bool *moved,
                                                     bool *rewriteInstead)
{
    // Where the files are now tells what is left to do, whatever the code says.
    switch (holderOf(m_path)) {
    case Holder::Earlier:
        // Nothing was moved: the file is as it was.
        if (holderOf(aside) != Holder::Nothing)
            (void)Calls::deleteFile(aside); // a copy some implementation made
        if (replaceCannotWork(error)) {
            *rewriteInstead = true;
            return SaveResult::saved();
        }
        if (WindowsFileChecks::isHeldOpenError(error))
            return failed(SaveResult::Kind::HeldOpen);
        return failed(SaveResult::Kind::NotWritten, int(error));
    case Holder::New:
        // In its place after all: the failure came after the work.
        *moved = true;
        if (holderOf(aside) == Holder::Earlier)
            (void)Calls::deleteFile(aside);
        step(DocumentWriter::Step::Renamed);
        return finish(keepAttributes());
    case Holder::Nothing:
        break;
    case Holder::Other:
        return failed(SaveResult::Kind::ReplacedMeanwhile);
    }
    if (holderOf(aside) == Holder::Earlier) {
        // Moved aside, and the new file not into its place: the earlier one goes back.
        if (Calls::moveFileEx(aside, m_path, MOVEFILE_WRITE_THROUGH)) {
            if (replaceCannotWork(error)) {
                *rewriteInstead = true;
                return SaveResult::saved();
            }
            return failed(SaveResult::Kind::NotWritten, int(error));
        }
        SaveResult result = failed(SaveResult::Kind::NotWritten, int(error));
        result.keepEarlierIn(aside);
        return result;
    }
    // The earlier file is gone altogether: the new text is all there is to put there.
    if (Calls::moveFileEx(temporary, m_path, MOVEFILE_WRITE_THROUGH)) {
        *moved = true;
        step(DocumentWriter::Step::Renamed);
        return finish(keepAttributes());
    }
    SaveResult result = failed(SaveResult::Kind::NotWritten, int(error));
    result.earlier = SaveResult::EarlierText::MayBeIncomplete;
    return result;
}

DocumentWriterWindows::Holder DocumentWriterWindows::holderOf(const QString &name) const
{
    UniqueHandle file(Calls::createFile(name, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Holder::Nothing
                                                                              : Holder::Other;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file.get(), &info))
        return Holder::Other;
    if (sameFile(info, m_before))
        return Holder::Earlier;
    if (sameFile(info, m_new))
        return Holder::New;
    return Holder::Other;
}

SaveResult DocumentWriterWindows::keepAttributes() const
{
    const DWORD wanted = savedLook(m_before.dwFileAttributes);
    const std::wstring native = WindowsPath::forWin32(m_path);
    DWORD now = GetFileAttributesW(native.c_str());
    if (now == INVALID_FILE_ATTRIBUTES)
        return SaveResult::saved(); // cannot be told now; the file is in place
    if ((now & kLookOfASavedFile) != wanted) {
        (void)Calls::setAttributes(m_path,
                                   (now & kSettableAttributes & ~kLookOfASavedFile) | wanted);
        now = GetFileAttributesW(native.c_str());
    }
    const DWORD lost = m_before.dwFileAttributes & kKeptAttributes & ~now;
    if (now == INVALID_FILE_ATTRIBUTES || lost == 0)
        return SaveResult::saved();
    SaveResult result =
        SaveResult::savedWithWarning(SaveResult::Warning::AttributesNotKept, 0, m_path);
    result.notKept = asAttributes(lost);
    return result;
}

SaveResult DocumentWriterWindows::finish(SaveResult result)
{
    // The new name must outlast a power cut as well as the bytes: flushing the file
    // commits the file system's record of the replacement with it.
    UniqueHandle file(Calls::createFile(m_path, GENERIC_WRITE, kShareAll, OPEN_EXISTING));
    if (!file.valid() || !Calls::flushFileBuffers(file.get())) {
        const int error = lastError();
        if (result.warning != SaveResult::Warning::None)
            return result;
        SaveResult unconfirmed =
            SaveResult::savedWithWarning(SaveResult::Warning::NotConfirmedOnDisk, error, m_path);
        return unconfirmed;
    }
    step(DocumentWriter::Step::FolderSynced);
    return result;
}

SaveResult DocumentWriterWindows::rewriteInPlace()
{
    UniqueHandle file(
        Calls::createFile(m_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (WindowsFileChecks::isHeldOpenError(error))
            return failed(SaveResult::Kind::HeldOpen);
        if (error == ERROR_ACCESS_DENIED)
            return failed(SaveResult::Kind::NoWriteAccess);
        return failed(SaveResult::Kind::CannotOpen, int(error));
    }
    BY_HANDLE_FILE_INFORMATION now = {};
    if (!GetFileInformationByHandle(file.get(), &now))
        return failed(SaveResult::Kind::CannotOpen, lastError());
    if (!sameFile(now, m_before))
        return failed(SaveResult::Kind::ReplacedMeanwhile);
    const qint64 oldSize = (qint64(now.nFileSizeHigh) << 32) | now.nFileSizeLow;
    const qint64 newSize = m_size + 2;

    RewriteBackup backup(m_observer);
    if (const int error = backup.keep(file.get(), m_path); error != 0)
        return failed(SaveResult::Kind::NoBackup, error);
    step(DocumentWriter::Step::BackupKept);
    // A longer text first claims its room: the file grows at its end, the earlier text
    // untouched, and a full disk refuses that before anything is overwritten.
    if (newSize > oldSize && (!seek(file.get(), newSize) || !Calls::setEndOfFile(file.get()))) {
        const int error = lastError();
        if (seek(file.get(), oldSize))
            (void)Calls::setEndOfFile(file.get());
        backup.remove();
        return failed(SaveResult::Kind::NotWritten, error);
    }
    WriteOutcome written;
    if (!seek(file.get(), 0))
        written.error = lastError();
    else
        written = writePieces(file.get());
    if (written.ok())
        step(DocumentWriter::Step::Rewritten);
    if (written.ok() && (!seek(file.get(), newSize) || !Calls::setEndOfFile(file.get())))
        written.error = lastError();
    if (written.ok() && !(now.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE)) {
        FILE_BASIC_INFO changed = {};
        changed.FileAttributes =
            (now.dwFileAttributes & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE;
        (void)Calls::setBasicInfo(file.get(), changed);
    }
    if (written.ok() && !Calls::flushFileBuffers(file.get()))
        written.error = lastError();
    if (!written.ok()) {
        SaveResult result = failed(written.failureKind(), written.error);
        if (backup.restoreInto(file.get()) == 0) {
            backup.remove();
            result.earlier = SaveResult::EarlierText::PutBack;
        } else {
            result.keepEarlierIn(backup.path());
        }
        return result;
    }
    step(DocumentWriter::Step::Truncated);
    if (!file.close()) {
        // Flushed already, yet not confirmed: the copy stays until someone looks.
        SaveResult result = failed(SaveResult::Kind::NotWritten, lastError());
        result.keepEarlierIn(backup.path());
        return result;
    }
    backup.remove();
    step(DocumentWriter::Step::BackupRemoved);
    return SaveResult::saved();
}
