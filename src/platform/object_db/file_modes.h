#pragma once
// Owner-only modes for the store's folder and files. The files hold the user's
// contacts, calls and sealed credentials; another local account must not read
// them, whatever umask the program was started with.

#include <QString>

namespace object_db {

// Creates the folder (and missing parents) and narrows it to 0700. Throws
// object_db::Error when it cannot be made.
void makePrivateFolder(const QString& folder);

// Creates the file empty with 0600 when it is missing, narrows it to 0600 when
// it is there with wider modes. A failure to create throws object_db::Error.
void makePrivateFile(const QString& path);

// Narrows the file to 0600 when it exists; nothing otherwise.
void narrowIfPresent(const QString& path);

}  // namespace object_db
