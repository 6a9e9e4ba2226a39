// The contact list tab and the contact filter panel against the GraphQL test server's
// contact store: a row's delete, confirmed in its dialog, reaches the server and the row
// goes; the panel's choice narrows the list to what the server computes for it.
#include "../../integration/contact_store_fixture.h"
#include "components/app_button.h"
#include "components/widget_view.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/contacts/presentation/widgets/contact_filter_select_panel.h"
#include "features/contacts/presentation/widgets/contact_item.h"
#include "services/contact_service.h"

#include <QApplication>

namespace contacts::testing {
namespace {

class ContactsPageAppSync : public ContactStoreAppSync {
 protected:
  // A fatal failure in the base's SetUp returns only from that function, so it has to be asked for
  // here. Without the check, storage would be built on a server fixture that never came up.
  void SetUp() override {
    ContactStoreAppSync::SetUp();
    if (HasFatalFailure()) return;
    storage = std::make_unique<app_storage::AppStorage>();
    storage->setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    kqtest::awaitTask(storage->createDatabases());
    ports.viewer = [] { ContactViewer v;
      v.userId = QStringLiteral("user-admin");
      v.isAdmin = true;
      return v; };
    // Only keeps the view that the tab wants shown. The test builds the dialog from it later,
    // which gives it a moment to check that nothing was sent before the confirmation.
    ports.showModal = [this](core::navigation::ViewRef v) { modal = v; };
    ports.dismissModal = [] {};
    ports.toast = [this](const QString& text, const QString&, int) { toasts << text; };
  }
  // The panel and the tab were both given the bloc's raw pointer, and the bloc the storage's, so
  // each is dropped before what it points to.
  void TearDown() override {
    panel.reset();
    tab.reset();
    holder.reset();
    storage.reset();
    ContactStoreAppSync::TearDown();
  }
  // Called after signInAs in both tests, because StartSyncEvent starts the fetch whose result
  // depends on the user. The deps name no repository factory, so the bloc is left with its own.
  void openTab() {
    ContactBlocDeps deps;
    deps.storage = storage.get();
    deps.privateAndSharedOnly = [] { return false; };
    deps.isLoggedIn = [] { return true; };
    deps.isAppActive = [] { return true; };
    holder = std::make_unique<ContactBloc>(nullptr, deps);
    tab = std::make_unique<ContactsTab>(holder.get(), ports, [] {});
    tab->resize(400, 600);
    tab->show();
    holder->add(StartSyncEvent{});
  }
  // Sorted, so that comparisons do not depend on the order the tab shows. Duplicates are kept, so
  // a contact listed twice makes a comparison fail.
  QStringList rows() const {
    QStringList out;
    for (const auto& c : tab->model()->contacts()) out << c.id;
    out.sort();
    return out;
  }
  // Waits for exactly these ids: one missing and one too many both keep it waiting until the 15
  // seconds are up.
  bool waitForRows(const QStringList& wanted) {
    QStringList sorted = wanted;
    sorted.sort();
    return waitFor([&] { return rows() == sorted; }, 15000);
  }
  // Runs the event loop between checks, because replies and list updates are delivered on this
  // same thread; a plain sleep would hold them back. The condition is tested before the clock, so
  // one that already holds returns true without processing an event.
  static bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  std::unique_ptr<app_storage::AppStorage> storage;
  ContactsPagePorts ports;
  std::unique_ptr<ContactBloc> holder;
  std::unique_ptr<ContactsTab> tab;
  std::unique_ptr<ContactFilterSelectPanelWithProvider> panel;
  core::navigation::ViewRef modal;
  QStringList toasts;
};

TEST_F(ContactsPageAppSync, ARowsConfirmedDeleteReachesTheServerAndTheRowGoes) {
  signInAs(Who::admin);
  openTab();
  // The admin's list has seven rows; own-paula is the one that the agent in the next test does not
  // get.
  ASSERT_TRUE(waitForRows({"crm-ada", "crm-alan", "crm-grace", "crm-brew", "own-paula", "shared-sam", "shared-kim"}))
      << rows().join(u',').toStdString();
  // The later check is relative to this count (before + 1), so calls already recorded do not
  // disturb it.
  const size_t before = server->calls("nonCrmDeleteContact").size();
  // Looked up by id, because the row's position depends on the tab's sorting. If it is not found,
  // -1 stops the test at the assertion, before it is used as an index.
  int row = -1;
  for (int i = 0; i < tab->model()->rowCount(); ++i)
    if (tab->model()->contact(i)->id == QLatin1String("own-paula")) row = i;
  ASSERT_GE(row, 0);
  tab->chooseMenuEntry(*tab->model()->contact(row), ContactMenuValue::remove);
  ASSERT_TRUE(modal);
  // The dialog's parent, which has to live until the click on its button has been handled.
  QWidget host;
  QWidget* dialog = ui::buildView(modal, &host);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(server->calls("nonCrmDeleteContact").size(), before) << "nothing before the confirmation";
  dialog->findChild<AppButton*>(QStringLiteral("modalDelete"))->click();

  ASSERT_TRUE(waitForRows({"crm-ada", "crm-alan", "crm-grace", "crm-brew", "shared-sam", "shared-kim"}))
      << rows().join(u',').toStdString();
  const Json calls = server->calls("nonCrmDeleteContact");
  ASSERT_EQ(calls.size(), before + 1);
  // Searches the whole recorded call as text, so the check does not depend on where in the
  // arguments the id stands.
  EXPECT_NE(calls.back().dump().find("own-paula"), std::string::npos) << calls.back().dump();
  EXPECT_TRUE(toasts.contains(QStringLiteral("Contact deleted successfully"))) << toasts.join(u'|').toStdString();
  // The server's store no longer has it.
  services::ContactService service;
  // Asks the server through a separate service, so the answer cannot come from the rows the tab
  // already holds.
  const services::ContactsResponse left =
      kqtest::awaitTask(service.fetchContactWithMoreFilters({}, {}, false, 50, 0, std::nullopt, {}, {QStringLiteral("Private")}));
  QStringList ids;
  for (const auto& c : left.contacts) ids << c.id;
  EXPECT_FALSE(ids.contains(QStringLiteral("own-paula"))) << ids.join(u',').toStdString();
}

TEST_F(ContactsPageAppSync, ThePanelsChoiceNarrowsTheListAsTheServerComputes) {
  signInAs(Who::agent);
  openTab();
  ASSERT_TRUE(waitForRows({"crm-ada", "crm-alan", "crm-grace", "crm-brew", "shared-sam", "shared-kim"}))
      << rows().join(u',').toStdString();
  int dismissed = 0;
  // The panel works on the same bloc as the tab, which is how its choice reaches the list.
  panel = std::make_unique<ContactFilterSelectPanelWithProvider>(holder.get(), nullptr,
                                                                 contact_filter::FilterRights{false, true},
                                                                 [&] { ++dismissed; });
  contact_filter::TeamFilterSelectPanel* p = panel->panel();
  // The sections load asynchronously, so nothing is chosen before they are shown.
  ASSERT_TRUE(waitFor([&] { return p->shown() == contact_filter::TeamFilterSelectPanel::Shown::Sections; }, 10000));
  p->chooseType(QStringLiteral("Shared"));
  p->apply();
  // Not waited for: apply calls the dismiss callback before it returns, while the narrowed list
  // comes later.
  EXPECT_EQ(dismissed, 1);
  ASSERT_TRUE(waitForRows({"shared-sam", "shared-kim"})) << rows().join(u',').toStdString();

  // Reopened, the type is still chosen; CRM with the entity "Lead" instead.
  panel = std::make_unique<ContactFilterSelectPanelWithProvider>(holder.get(), nullptr,
                                                                 contact_filter::FilterRights{false, true},
                                                                 [&] { ++dismissed; });
  // Fetched again because replacing the outer panel destroyed the one that p pointed to.
  p = panel->panel();
  // The first panel is gone by now, so the choice must have been kept outside it, in the bloc they
  // share.
  EXPECT_EQ(p->selectedTypes(), QStringList{QStringLiteral("Shared")});
  ASSERT_TRUE(waitFor([&] { return p->shown() == contact_filter::TeamFilterSelectPanel::Shown::Sections; }, 10000));
  // Choosing CRM takes the place of Shared and does not add to it: the rows expected below hold no
  // shared contact.
  p->chooseType(QStringLiteral("CRM"));
  p->chooseEntity(QStringLiteral("Lead"));
  p->apply();
  ASSERT_TRUE(waitForRows({"crm-alan", "crm-brew"})) << rows().join(u',').toStdString();

  // No apply follows: resetAll alone brings all six of the agent's rows back.
  p->resetAll();
  ASSERT_TRUE(waitForRows({"crm-ada", "crm-alan", "crm-grace", "crm-brew", "shared-sam", "shared-kim"}))
      << rows().join(u',').toStdString();
}

}  // namespace
}  // namespace contacts::testing
