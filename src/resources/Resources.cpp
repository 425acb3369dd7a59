#include "resources/Resources.h"

#include <QFile>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace: it declares a global function.
static void registerPictures()
{
    Q_INIT_RESOURCE(resources);
}

namespace Resources {

void initResources()
{
    registerPictures();
}

QIcon picture(const QString &path)
{
    QIcon icon(path);
    // QIcon looks for the "@2x" file only when the screen itself is of double density
    // at the time, so both are added here once and for all.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString doubled = path.left(dot) + QLatin1String("@2x") + path.mid(dot);
        if (QFile::exists(doubled))
            icon.addFile(doubled);
    }
    return icon;
}

} // namespace Resources
