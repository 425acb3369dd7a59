#include "documents/DocumentReader.h"

#include "documents/saving/WindowsFileChecks.h"
#include "text/TextBuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <new>

#ifdef Q_OS_UNIX
#include "documents/saving/NonBlockingOpen.h"

#include <cerrno>
#include <cstring>
#endif

namespace {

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

QString DocumentReader::openForReading(const QString &path, QFile &file)
{
    if (path.isEmpty())
        return tr("No file name was given.");
#ifdef Q_OS_UNIX
    NonBlockingOpen::Result opened = NonBlockingOpen::open(QFile::encodeName(path), O_RDONLY);
    switch (opened.kind) {
    case NonBlockingOpen::Kind::Regular:
        break;
    case NonBlockingOpen::Kind::Folder:
        return tr("It is a folder, not a file.");
    case NonBlockingOpen::Kind::Other:
        return notRegular();
    case NonBlockingOpen::Kind::Failed:
        switch (opened.error) {
        case ENOENT:
            return tr("The file does not exist.");
        case EACCES:
        case EPERM:
            return tr("You do not have permission to read it.");
        default:
            return tr("It could not be opened: %1")
                .arg(QString::fromLocal8Bit(std::strerror(opened.error)));
        }
    }
    file.setFileName(path);
    if (!file.open(opened.fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return file.errorString();
    opened.fd.release();
    return QString();
#else
    const QString refused = refusal(path);
    if (!refused.isEmpty())
        return refused;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return openFailure(file);
    if (file.isSequential()) { // replaced by a pipe or device since the check
        file.close();
        return notRegular();
    }
    return QString();
#endif
}

ReadResult DocumentReader::readWhole(const QString &path, const std::function<void()> &beforeOpen)
{
    // One piece that runs to the end.
    return readPieces(path, std::numeric_limits<qint64>::max(), beforeOpen, {}, {});
}

ReadResult DocumentReader::readPieces(const QString &path, qint64 pieceBytes,
                                      const std::function<void()> &beforeOpen,
                                      const std::function<bool()> &beforePiece,
                                      const std::function<void(qint64, qint64)> &afterPiece)
{
    ReadResult result;
    if (beforeOpen)
        beforeOpen();
    QFile file;
    result.error = openForReading(path, file);
    if (!result.error.isEmpty())
        return result;
    const qint64 expected = file.size();
    pieceBytes = qMax<qint64>(1, pieceBytes);

    TextBuilder builder(kBlockBytes);
    try {
        // Read on to the real end: the size taken when it opened is only a guess.
        for (;;) {
            if (beforePiece && !beforePiece()) {
                result.cancelled = true;
                return result;
            }
            // A piece may end inside a block and the next one go on in it.
            qint64 got = 0;
            while (got < pieceBytes) {
                qint64 room = 0;
                char *to = builder.space(pieceBytes - got, &room);
                const qint64 n = file.read(to, room);
                if (n < 0) {
                    result.error = tr("It could not be read: %1").arg(file.errorString());
                    return result;
                }
                if (n == 0)
                    break;
                builder.appended(n);
                got += n;
            }
            if (got == 0)
                break;
            if (afterPiece)
                afterPiece(builder.length(), expected);
        }
        result.text = builder.take();
    } catch (const std::bad_alloc &) {
        const qint64 filled = builder.length();
        builder = TextBuilder();
        result.error = tooLarge(qMax(qMax(expected, file.size()), filled));
    }
    return result;
}
