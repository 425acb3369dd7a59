// Builds now what the platform's input method would build at the first key press: on
// X11, Qt's compose input context reads the locale's compose table then, several
// megabytes, and when a large file has taken the memory by that time, building it fails
// inside Qt. Called at start-up, before any file is loaded.
#pragma once

class QObject;

namespace InputMethodPriming {

// focusTarget: an object that takes input-method events (the text box), named as the
// focus while the input context is primed and no longer afterwards.
void prime(QObject *focusTarget);

} // namespace InputMethodPriming
