// The Windows implementation of DocumentWriter: the new text goes to a temporary file
// beside the target, which then takes the target's place; a file with other names is
// rewritten where it stands.
#include "documents/saving/DocumentWriter.h"

#include "documents/saving/WindowsFileChecks.h"
#include "documents/saving/WindowsHardLinks.h"
#include "documents/saving/WindowsPath.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <windows.h>

namespace {

// Read-only also when our own user could still write it: a file that nobody may write
// is not to be replaced behind its back.
bool isReadOnly(const QFileInfo &info)
{
    constexpr QFile::Permissions anyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.isWritable() || !(info.permissions() & anyWrite);
}

// A write that stops part way (a disk that fills up) comes back short and without a
// reason; writing the rest then fails with the file system's own reason.
bool writeAll(QFileDevice &file, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

SaveResult failed(SaveResult::Kind kind, const QString &path, int error = 0)
{
    return SaveResult::failed(kind, error, path);
}

// Why the temporary file beside path could not be made.
SaveResult temporaryRefused(const QString &path, const QFileDevice &file)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    // The new text goes to a temporary file beside the target first, so the folder
    // itself must be writable.
    if (file.error() == QFileDevice::PermissionsError || !folder.isWritable())
        return failed(SaveResult::Kind::NoWriteInFolder, folder.absoluteFilePath());
    return failed(SaveResult::Kind::CannotOpen, path, int(GetLastError()));
}

// Hands every piece to file, then CR LF. TextChanged when the pieces disagree with size.
SaveResult writeText(QFileDevice &file, const QString &path, qint64 size,
                     const DocumentWriter::PieceSource &forEachPiece)
{
    qint64 given = 0;
    bool written = true;
    const auto sink = [&](const char *data, qint64 pieceSize) {
        given += pieceSize;
        written = writeAll(file, data, pieceSize);
        return written;
    };
    const bool whole = forEachPiece(sink);
    if (!written)
        return failed(SaveResult::Kind::NotWritten, path, int(GetLastError()));
    if (!whole || given != size)
        return failed(SaveResult::Kind::TextChanged, path);
    if (!writeAll(file, "\r\n", 2))
        return failed(SaveResult::Kind::NotWritten, path, int(GetLastError()));
    return SaveResult::saved();
}

// QSaveFile names its temporary after the file with six characters more, which does not
// fit beside a name near Windows' limit of 255: such a file is written under a short
// temporary name of our own, then moved over the target in one step.
SaveResult saveThroughShortName(const QString &path, qint64 size,
                                const DocumentWriter::PieceSource &forEachPiece,
                                const DocumentWriter::StepObserver &observer)
{
    const auto step = [&](DocumentWriter::Step reached) {
        if (observer)
            observer(reached);
    };
    const QFileInfo folder(QFileInfo(path).absolutePath());
    QFile file;
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        file.setFileName(folder.absoluteFilePath() +
                         QStringLiteral("/.~mirotype-%1")
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
            file.error() != QFileDevice::OpenError)
            break;
    }
    if (!file.isOpen())
        return temporaryRefused(path, file);
    step(DocumentWriter::Step::TemporaryCreated);
    const QString temporary = file.fileName();
    SaveResult written = writeText(file, path, size, forEachPiece);
    if (written.ok() && !file.flush())
        written = failed(SaveResult::Kind::NotWritten, path, int(GetLastError()));
    file.close();
    if (!written.ok()) {
        QFile::remove(temporary);
        return written;
    }
    step(DocumentWriter::Step::Written);
    const std::wstring from = WindowsPath::forWin32(temporary);
    // On the disk before it takes the target's place.
    const HANDLE synced = CreateFileW(from.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (synced != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(synced);
        CloseHandle(synced);
    }
    if (!MoveFileExW(from.c_str(), WindowsPath::forWin32(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int error = int(GetLastError());
        QFile::remove(temporary);
        return failed(SaveResult::Kind::NotWritten, path, error);
    }
    step(DocumentWriter::Step::Renamed);
    return SaveResult::saved();
}

// The replacement through QSaveFile.
SaveResult saveReplacing(const QString &path, qint64 size,
                         const DocumentWriter::PieceSource &forEachPiece,
                         const DocumentWriter::StepObserver &observer)
{
    if (QFileInfo(path).fileName().size() > WindowsFileChecks::kLongestName - 7)
        return saveThroughShortName(path, size, forEachPiece, observer);
    const auto step = [&](DocumentWriter::Step reached) {
        if (observer)
            observer(reached);
    };
    QSaveFile file(path);
    // Unbuffered, so that every write reaches the file system at once and reports its
    // own failure: commit() does not report a failure of its final flush (QTBUG-75077)
    // and would put a cut-off file in place of the earlier one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return temporaryRefused(path, file);
    step(DocumentWriter::Step::TemporaryCreated);
    if (SaveResult written = writeText(file, path, size, forEachPiece); !written.ok()) {
        file.cancelWriting();
        return written;
    }
    step(DocumentWriter::Step::Written);
    if (!file.commit())
        return failed(SaveResult::Kind::NotWritten, path, int(GetLastError()));
    step(DocumentWriter::Step::Renamed);
    return SaveResult::saved();
}

} // namespace

SaveResult DocumentWriter::refusal(const QString &path)
{
    if (path.isEmpty())
        return failed(SaveResult::Kind::NoName, path);
    if (const WindowsFileChecks::NameCheck name = WindowsFileChecks::checkName(path);
        !name.allowed()) {
        SaveResult refused = failed(SaveResult::Kind::NameNotAllowed, path);
        refused.name = name;
        return refused;
    }
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir())
            return failed(SaveResult::Kind::IsFolder, path);
        if (!info.isFile())
            return failed(SaveResult::Kind::NotRegularFile, path);
        if (isReadOnly(info))
            return failed(SaveResult::Kind::ReadOnly, path);
        switch (WindowsFileChecks::stateForWriting(path)) {
        case WindowsFileChecks::FileState::Usable:
            return SaveResult::saved();
        case WindowsFileChecks::FileState::ReadOnly:
            return failed(SaveResult::Kind::ReadOnly, path);
        case WindowsFileChecks::FileState::HeldOpen:
            return failed(SaveResult::Kind::HeldOpen, path);
        }
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return failed(SaveResult::Kind::NoSuchFolder, folder.absoluteFilePath());
    if (!folder.isDir())
        return failed(SaveResult::Kind::NotAFolder, folder.absoluteFilePath());
    return SaveResult::saved();
}

SaveResult DocumentWriter::write(const QString &path, qint64 size, const PieceSource &forEachPiece,
                                 const StepObserver &observer)
{
    if (SaveResult refused = refusal(path); !refused.ok())
        return refused;
    if (WindowsHardLinks::hasOtherNames(path)) {
        // Replacing the file would leave its other names with the earlier text. Rare
        // enough that the text may be gathered in one block for it.
        QByteArray text;
        text.reserve(size);
        forEachPiece([&text](const char *data, qint64 count) {
            text.append(data, count);
            return true;
        });
        if (text.size() != size)
            return failed(SaveResult::Kind::TextChanged, path);
        return WindowsHardLinks::rewriteInPlace(path, text);
    }
    return saveReplacing(path, size, forEachPiece, observer);
}
