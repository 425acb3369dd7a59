// Where the program keeps what belongs to the user and outlives a run, apart from the
// settings store.
#pragma once

#include <QString>

namespace UserFolders {

// The per-user recovery folder, under the application data location: unsaved-text
// snapshots, and the records and copies of in-place rewrites. It may not exist yet.
QString recovery();

} // namespace UserFolders
