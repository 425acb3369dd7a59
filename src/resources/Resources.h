// The program's compiled-in pictures: the toolbar's ten images and the window icon,
// as ":/icons/<name>.png" (16 pixels), each with its renders for higher densities,
// "<name>-20.png" to "<name>-48.png", beside it.
// They live in a static library, whose resources the linker would drop unless
// something asks for them: call initResources() before the first use.
#pragma once

#include <QIcon>
#include <QString>

namespace Resources {

// Registers the pictures; harmless to call more than once.
void initResources();

// The sides, in pixels, at which each picture is rendered: 16 at 1x, then 1.25x, 1.5x,
// 2x, 2.5x and 3x.
inline constexpr int kPictureSizes[] = {16, 20, 24, 32, 40, 48};

// The resource path of the render of path (":/icons/help.png") at side pixels:
// path itself for 16, ":/icons/help-20.png" for 20.
QString renderPath(const QString &path, int side);

// The picture at a resource path such as ":/icons/help.png", with every render of it
// added, so that it is drawn sharp at each of those densities.
QIcon picture(const QString &path);

} // namespace Resources
