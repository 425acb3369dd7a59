// Windows' input methods are the system's: nothing of Qt's is built at the first key.
#include "platform/InputMethodPriming.h"

#include <QtGlobal>

namespace InputMethodPriming {

void prime(QObject *focusTarget)
{
    Q_UNUSED(focusTarget);
}

} // namespace InputMethodPriming
