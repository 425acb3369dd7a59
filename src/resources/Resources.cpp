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

QString renderPath(const QString &path, int side)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (side == 16 || dot <= 0)
        return path;
    return path.left(dot) + QStringLiteral("-%1").arg(side) + path.mid(dot);
}

QIcon picture(const QString &path)
{
    // Every render is added here once and for all, and the icon hands out the one
    // whose size matches what the screen's density asks for.
    QIcon icon;
    for (const int side : kPictureSizes) {
        const QString render = renderPath(path, side);
        if (QFile::exists(render))
            icon.addFile(render, QSize(side, side));
    }
    return icon;
}

} // namespace Resources
