#pragma once
// The import of the computer's contacts and the bulk sharing in the program: the two
// slide-up panels' contents, the vCard files chosen with Qt's file dialog, the
// failed-contacts screen's route, and the contact list's refresh after a share.

namespace app {

// After installContactsPage.
void installImportShare();

}  // namespace app
