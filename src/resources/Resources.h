// The program's compiled-in pictures: the toolbar's ten images and the window icon,
// as ":/icons/<name>.png", each with its double-density "<name>@2x.png" beside it.
// They live in a static library, whose resources the linker would drop unless
// something asks for them: call initResources() before the first use.
#pragma once

#include <QIcon>
#include <QString>

namespace Resources {

// Registers the pictures; harmless to call more than once.
void initResources();

// The picture at a resource path such as ":/icons/help.png", with its "@2x" form added
// so that it stays sharp on a high-density screen.
QIcon picture(const QString &path);

} // namespace Resources
