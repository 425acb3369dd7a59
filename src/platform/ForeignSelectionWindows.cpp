// ForeignSelection on Windows: the clipboard is read through QClipboard.
#include "platform/ForeignSelection.h"

namespace ForeignSelection {

Outcome read(Which, const EncodingSink &, const PartSink &)
{
    return Outcome::Unavailable;
}

} // namespace ForeignSelection
