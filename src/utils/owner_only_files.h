#pragma once
// Files and folders of the user's that hold calls, voices and faces (pictures,
// recordings, downloaded messages): readable by the owner alone, whatever the umask.

#include <QString>

namespace utils {

// Makes `folder` (and its missing parents) and narrows it to owner-only (0700). False
// when it cannot be made, or is not a folder of this user's own (a link in its
// place, or a folder another user made first): nothing should be written there.
bool ownerOnlyFolder(const QString& folder);

// Narrows an existing file to owner read and write (0600); false on a failure.
bool ownerOnlyFile(const QString& path);

}  // namespace utils
