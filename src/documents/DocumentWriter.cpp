#include "documents/DocumentWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DocumentWriter", text);
}

// Read-only also when our own user could still write it (the superuser can write
// anything): a file that nobody may write is not to be replaced behind its back.
bool isReadOnly(const QFileInfo &info)
{
    constexpr QFile::Permissions anyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.isWritable() || !(info.permissions() & anyWrite);
}

// A write that stops part way (a disk that fills up) comes back short and without a
// reason; writing the rest then fails with the file system's own reason.
bool writeAll(QSaveFile &file, const char *data, qint64 size)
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

} // namespace

QString DocumentWriter::refusal(const QString &path)
{
    if (path.isEmpty())
        return tr("No file name was given.");
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir())
            return tr("It is a folder, not a file.");
        if (!info.isFile())
            return tr("It is not a regular file (it is a device, a pipe or a socket).");
        if (isReadOnly(info))
            return tr("The file is read-only.");
        return QString();
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return tr("The folder %1 does not exist.")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isDir())
        return tr("%1 is not a folder.").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    return QString();
}

QString DocumentWriter::write(const QString &path, const QByteArray &text)
{
    const QString refused = refusal(path);
    if (!refused.isEmpty())
        return refused;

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
    if (!writeAll(file, text.constData(), text.size()) || !writeAll(file, "\r\n", 2)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return tr("It could not be written: %1").arg(reason);
    }
    if (!file.commit())
        return tr("It could not be written: %1").arg(file.errorString());
    return QString();
}
