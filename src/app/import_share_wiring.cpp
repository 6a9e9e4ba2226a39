/*
 * Connects the contact import and bulk sharing panels to the rest of the program through one
 * shared set of ports. installImportShare fills those ports and registers the failed-contacts
 * route; the panel builders then hand the same ports to the pages they create. Failed contacts
 * travel to their screen as JSON in the route's extra data, so the port that writes them and the
 * page builder that reads them must agree on its shape.
 */
#include "app/import_share_wiring.h"

#include "app/app_router.h"
#include "app/contact_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "core/navigation/navigator.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/pages/import_contacts_page.h"
#include "features/contacts/presentation/pages/import_failed_contacts_screen.h"
#include "features/contacts/presentation/pages/share_contacts_page.h"
#include "features/contacts/presentation/widgets/import_source_choice.h"
#include "features/contacts/presentation/widgets/vcard_file_choice.h"
#include "loggers/app_logger.h"

namespace app {

namespace {

// Shared by the push and the registration, which must name the same location for the screen to
// open.
const QString kFailedRoute = QStringLiteral("/contacts/import-failed-contacts");

void fillImportSharePorts(contacts::ImportSharePorts& p) {
  // Makes a new store for each request, because both choosers are tied to the widget that asked.
  p.contactsStore = [](QWidget* anchor) -> std::shared_ptr<contacts_store::ContactsStore> {
    // The desktop's address book when it holds cards and the user picks it, else files.
    return std::make_shared<contacts_store::DesktopContactsStore>(std::make_shared<contacts::VCardFileChoice>(anchor),
                                                                  std::make_shared<contacts::ImportSourceChoice>(anchor));
  };
  p.dismissPanel = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissSlidingBoxEvent{});
  };
  // Sharing is allowed only when a user, the settings and the flag are all present and the flag is
  // true; anything missing counts as not allowed.
  p.sharedContactAllowed = [] {
    auto* user = bloc::UserBloc::instance();
    const auto settings = user ? user->userSettings() : std::nullopt;
    return settings && settings->sharedContact.value_or(false);
  };
  // Writes an object with one "contacts" array, the key the route's builder looks up. Without a
  // router the list is dropped.
  p.openFailedContacts = [](std::vector<entities::Contact> list) {
    Json contacts = Json::array();
    for (const entities::Contact& c : list) contacts.push_back(c.toJson());
    if (auto* r = core::navigation::router()) r->push(kFailedRoute, Json{{"contacts", contacts}});
  };
  // Asks the shell's contact holder to fetch again, so the list picks up the change; with no
  // holder there is nothing to refresh.
  p.contactsChanged = [] {
    if (auto* holder = shellContactBloc()) holder->add(contacts::PeriodicFetchEvent{});
  };
}

}  // namespace

QWidget* importContactsPanel(QWidget* parent) {
  return new contacts::ImportContactsPage(contacts::ImportSharePorts::program(), parent);
}

QWidget* shareContactsPanel(const std::vector<entities::Contact>& contacts, QWidget* parent) {
  return new contacts::ShareContacts(contacts, contacts::ImportSharePorts::program(), parent);
}

// Fills the ports before registering the route, and needs to run before a panel is opened, since
// the panels take their behaviour from these ports.
void installImportShare() {
  contacts::ImportSharePorts& ports = contacts::ImportSharePorts::program();
  fillImportSharePorts(ports);
  AppRouter::registerPage(kFailedRoute, [](const PageInput& in) -> QWidget* {
    std::vector<entities::Contact> list;
    // The list is filled inside the try block, so contacts read before a failure are kept: if the
    // third of three entries throws, the screen opens with two. A missing or non-array "contacts"
    // value gives an empty list and no log entry.
    try {
      if (const auto it = in.extra.find("contacts"); it != in.extra.end() && it->is_array())
        for (const Json& c : *it) list.push_back(entities::Contact::fromJson(c));
    } catch (const std::exception& e) {
      app_logger::Log::e(QStringLiteral("Router: unreadable extra for ") + kFailedRoute + QStringLiteral(": ") +
                         QString::fromUtf8(e.what()));
    }
    return new contacts::ImportFailedContactsScreen(std::move(list), [] {
      // The router is looked up when the user leaves, and nothing is popped when this screen is
      // the bottom of the stack.
      if (auto* r = core::navigation::router(); r && r->canPop()) r->pop();
    });
  });
}

}  // namespace app
