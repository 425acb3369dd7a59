// What Windows does with rewrite backups: a rewrite there keeps no backup yet, so no
// record is ever held by a save at work.
#include "documents/saving/RewriteBackup.h"

#include <QFile>

bool RewriteBackup::recordInUse(QFile &)
{
    return false;
}
