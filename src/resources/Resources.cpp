#include "resources/Resources.h"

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

} // namespace Resources
