#include "documents/saving/DocumentWriter.h"

#include "documents/saving/PosixSave.h"
#include "documents/saving/WindowsFileChecks.h"
#include "documents/saving/WindowsHardLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <QRandomGenerator>

#include <windows.h>
#endif

namespace {

#ifndef Q_OS_UNIX
QString tr(const char *text)
{
    return QCoreApplication::translate("DocumentWriter", text);
}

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

#ifdef Q_OS_WIN
// A path as the wide-character Win32 calls take it, long ones included.
std::wstring win32Path(const QString &path)
{
    QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (native.size() >= MAX_PATH && !native.startsWith(QLatin1String("\\\\")))
        native.prepend(QLatin1String("\\\\?\\"));
    return native.toStdWString();
}

// QSaveFile names its temporary after the file with six characters more, which does not
// fit beside a name near Windows' limit of 255: such a file is written under a short
// temporary name of our own, then moved over the target in one step.
QString saveThroughShortName(const QString &path, qint64 size,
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
    if (!file.isOpen()) {
        if (file.error() == QFileDevice::PermissionsError || !folder.isWritable())
            return tr("You do not have permission to write in the folder %1.")
                .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
        return file.errorString();
    }
    step(DocumentWriter::Step::TemporaryCreated);
    const QString temporary = file.fileName();
    qint64 given = 0;
    const auto sink = [&](const char *data, qint64 pieceSize) {
        given += pieceSize;
        return writeAll(file, data, pieceSize);
    };
    if (!forEachPiece(sink) || given != size || !writeAll(file, "\r\n", 2) || !file.flush()) {
        const QString reason = given != size && file.error() == QFileDevice::NoError
                                   ? tr("The text changed while it was being written.")
                                   : file.errorString();
        file.close();
        QFile::remove(temporary);
        return tr("It could not be written: %1").arg(reason);
    }
    file.close();
    step(DocumentWriter::Step::Written);
    const std::wstring from = win32Path(temporary);
    // On the disk before it takes the target's place.
    const HANDLE written = CreateFileW(from.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (written != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(written);
        CloseHandle(written);
    }
    const std::wstring to = win32Path(path);
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const QString reason = qt_error_string(int(GetLastError()));
        QFile::remove(temporary);
        return tr("It could not be written: %1").arg(reason);
    }
    step(DocumentWriter::Step::Renamed);
    return QString();
}
#endif

// The replacement through QSaveFile, where there is no POSIX writer.
QString saveReplacing(const QString &path, qint64 size,
                      const DocumentWriter::PieceSource &forEachPiece,
                      const DocumentWriter::StepObserver &observer)
{
#ifdef Q_OS_WIN
    if (QFileInfo(path).fileName().size() > 248)
        return saveThroughShortName(path, size, forEachPiece, observer);
#endif
    const auto step = [&](DocumentWriter::Step reached) {
        if (observer)
            observer(reached);
    };
    QSaveFile file(path);
    // Unbuffered, so that every write reaches the file system at once and reports its
    // own failure: commit() does not report a failure of its final flush (QTBUG-75077)
    // and would put a cut-off file in place of the earlier one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // The new text goes to a temporary file beside the target first, so the
        // folder itself must be writable.
        const QFileInfo folder(QFileInfo(path).absolutePath());
        if (file.error() == QFileDevice::PermissionsError || !folder.isWritable())
            return tr("You do not have permission to write in the folder %1.")
                .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
        return file.errorString();
    }
    step(DocumentWriter::Step::TemporaryCreated);
    qint64 given = 0;
    const auto sink = [&](const char *data, qint64 pieceSize) {
        given += pieceSize;
        return writeAll(file, data, pieceSize);
    };
    if (!forEachPiece(sink) || given != size || !writeAll(file, "\r\n", 2)) {
        const QString reason = given != size && file.error() == QFileDevice::NoError
                                   ? tr("The text changed while it was being written.")
                                   : file.errorString();
        file.cancelWriting();
        return tr("It could not be written: %1").arg(reason);
    }
    step(DocumentWriter::Step::Written);
    if (!file.commit())
        return tr("It could not be written: %1").arg(file.errorString());
    step(DocumentWriter::Step::Renamed);
    return QString();
}
#endif

} // namespace

QString DocumentWriter::refusal(const QString &path)
{
#ifdef Q_OS_UNIX
    return PosixSave(path, 0, {}, {}).inspect();
#else
    if (path.isEmpty())
        return tr("No file name was given.");
#ifdef Q_OS_WIN
    if (const QString name = WindowsFileChecks::refusedName(path); !name.isEmpty())
        return name;
#endif
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir())
            return tr("It is a folder, not a file.");
        if (!info.isFile())
            return tr("It is not a regular file (it is a device, a pipe or a socket).");
        if (isReadOnly(info))
            return tr("The file is read-only.");
#ifdef Q_OS_WIN
        return WindowsFileChecks::refusedFile(path);
#else
        return QString();
#endif
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return tr("The folder %1 does not exist.")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isDir())
        return tr("%1 is not a folder.").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    return QString();
#endif
}

QString DocumentWriter::write(const QString &path, const QByteArray &text)
{
    return write(path, text.size(),
                 [&text](const PieceSink &sink) { return sink(text.constData(), text.size()); });
}

QString DocumentWriter::write(const QString &path, qint64 size, const PieceSource &forEachPiece,
                              const StepObserver &observer)
{
#ifdef Q_OS_UNIX
    return PosixSave(path, size, forEachPiece, observer).run();
#else
    const QString refused = refusal(path);
    if (!refused.isEmpty())
        return refused;
#ifdef Q_OS_WIN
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
            return tr("It could not be written: %1")
                .arg(tr("The text changed while it was being written."));
        return WindowsHardLinks::rewriteInPlace(path, text);
    }
#endif
    return saveReplacing(path, size, forEachPiece, observer);
#endif
}
