#pragma once
// The CONTACTS tab in the program: the page over the shell's contact and colleague
// holders with a TabCubit of its own for each visit, its ports filled from the
// program's holders and services, and the contact and team filter panels of the home
// screen's slide-up box.

#include <QString>

class QWidget;

namespace contacts {
struct ContactsPagePorts;
struct ContactViewer;
}

namespace app {

// The signed-in user as the contact rows see them (id, rights, settings), from UserBloc.
contacts::ContactViewer programContactViewer();
// Opens a record's link when it is http(s); anything else is logged and left.
void openRecordLink(const QString& url);

// Fills the page's ports with the program's own.
void fillContactsPagePorts(contacts::ContactsPagePorts& ports);

// The slide-up panels that filter the CONTACTS tab (AppBloc's ports build them).
QWidget* contactFilterPanel(QWidget* parent);
QWidget* teamFilterPanel(QWidget* parent);

// Registers "/contacts". After installHome (which puts a placeholder in every tab still
// without a page).
void installContactsPage();

}  // namespace app
