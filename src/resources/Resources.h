// The program's compiled-in pictures: the toolbar's ten images and the window icon,
// as ":/icons/<name>.svg". They live in a static library, whose resources the linker
// would drop unless something asks for them: call initResources() before the first use.
#pragma once

namespace Resources {

// Registers the pictures; harmless to call more than once.
void initResources();

} // namespace Resources
