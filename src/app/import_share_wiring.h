#pragma once
// The import of the computer's contacts and the bulk sharing in the program: the two
// slide-up panels' contents, the vCard files chosen with Qt's file dialog, the
// failed-contacts screen's route, and the contact list's refresh after a share.

#include <vector>

class QWidget;

namespace entities {
struct Contact;
}

namespace app {

// The slide-up panels (AppBloc's ports build them).
QWidget* importContactsPanel(QWidget* parent);
QWidget* shareContactsPanel(const std::vector<entities::Contact>& contacts, QWidget* parent);

// After installContactsPage.
void installImportShare();

}  // namespace app
