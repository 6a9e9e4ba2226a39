#pragma once
// The CONTACTS tab in the program: the page over the shell's contact and colleague
// holders with a TabCubit of its own for each visit, its ports filled from the
// program's holders and services, and the contact filter panel in the home screen's
// slide-up box.

namespace contacts {
struct ContactsPagePorts;
}

namespace app {

// Fills the page's ports with the program's own.
void fillContactsPagePorts(contacts::ContactsPagePorts& ports);

// Registers "/contacts" and the contact filter panel. After installHome (which puts
// a placeholder in every tab still without a page).
void installContactsPage();

}  // namespace app
