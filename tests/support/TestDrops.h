// Drags and drops as a drag from another program delivers them: enter, move and drop,
// through the application's routing to the widget that accepts them.
#pragma once

#include <QPoint>
#include <QStringList>

class QMimeData;
class QWidget;

namespace TestDrops {

// Drags mime over target's pos and drops it there (a copy). Returns whether the drop
// was accepted; false already when the enter or the move was refused.
bool drop(QWidget *target, const QPoint &pos, const QMimeData &mime);

// Data as a file manager hands over files: their URLs (of a name's bytes, for one that
// FileNames keeps bytes of), and the paths as text.
QMimeData *filesData(const QStringList &paths);

} // namespace TestDrops
