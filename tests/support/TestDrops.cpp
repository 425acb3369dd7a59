/*
 * Sends a widget the three events of a copy drag in order, each later one only if the one before
 * was accepted, and builds the file data such a drag can carry. The drop borrows its mime data
 * until it returns. The data built for files has no parent, so the caller owns it and must delete
 * it.
 */
#include "support/TestDrops.h"

#include "platform/core/FileNames.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace TestDrops {

bool drop(QWidget *target, const QPoint &pos, const QMimeData &mime)
{
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Drag events start out ignored, so a target that handles none of them refuses here.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent dropped(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

QMimeData *filesData(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    QStringList shown;
    for (const QString &path : paths) {
        // A name's own bytes, percent-encoded, as a file manager hands them over.
        if (FileNames::hasKeptBytes(path))
            urls.append(
                QUrl::fromEncoded("file://" + FileNames::toBytes(path).toPercentEncoding("/")));
        else
            urls.append(QUrl::fromLocalFile(path));
        shown.append(FileNames::shown(path));
    }
    mime->setUrls(urls);
    mime->setText(shown.join(QLatin1Char('\n')));
    return mime;
}

} // namespace TestDrops
