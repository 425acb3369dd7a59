#include "documents/DocumentReader.h"

#include "documents/WindowsFileChecks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

constexpr qint64 kChunk = 1 << 20;

QString tr(const char *text)
{
    return QCoreApplication::translate("DocumentReader", text);
}

} // namespace

QString DocumentReader::refusal(const QString &path)
{
    if (path.isEmpty())
        return tr("No file name was given.");
#ifdef Q_OS_WIN
    // A device's name (CON, NUL...) or one no file can have: said as such, not as a
    // file that is missing.
    if (const QString name = WindowsFileChecks::refusedName(path); !name.isEmpty())
        return name;
#endif
    const QFileInfo info(path);
    if (!info.exists())
        return tr("The file does not exist.");
    if (info.isDir())
        return tr("It is a folder, not a file.");
    if (!info.isFile())
        return notRegular();
    return QString();
}

QString DocumentReader::openFailure(const QFile &file)
{
#ifdef Q_OS_WIN
    if (const QString held =
            WindowsFileChecks::heldOpen(file.fileName(), WindowsFileChecks::Access::Read);
        !held.isEmpty())
        return held;
#endif
    // QFile reports a refused open as a plain OpenError; ask the file system why.
    if (file.error() == QFileDevice::PermissionsError || !QFileInfo(file.fileName()).isReadable())
        return tr("You do not have permission to read it.");
    return file.errorString();
}

QString DocumentReader::notRegular()
{
    return tr("It is not a regular file (it is a device, a pipe or a socket).");
}

QString DocumentReader::tooLarge(qint64 size)
{
    return tr("It is too large to load into memory (%1 MB).")
        .arg(QString::number(size / (1024 * 1024)));
}

ReadResult DocumentReader::readWhole(const QString &path)
{
    ReadResult result;
    result.error = refusal(path);
    if (!result.error.isEmpty())
        return result;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = openFailure(file);
        return result;
    }
    if (file.isSequential()) { // replaced by a pipe or device since the check
        result.error = notRegular();
        return result;
    }

    qint64 filled = 0;
    try {
        // The size is only a first guess: the loop reads on to the real end.
        result.bytes.reserve(file.size() + 1);
        for (;;) {
            if (result.bytes.size() - filled < kChunk)
                result.bytes.resize(filled + kChunk);
            const qint64 got = file.read(result.bytes.data() + filled, kChunk);
            if (got < 0) {
                result.bytes.clear();
                result.error = tr("It could not be read: %1").arg(file.errorString());
                return result;
            }
            if (got == 0)
                break;
            filled += got;
        }
        result.bytes.resize(filled);
        result.bytes.squeeze();
    } catch (const std::bad_alloc &) {
        result.bytes = QByteArray();
        result.error = tooLarge(qMax(file.size(), filled));
    }
    return result;
}
