// A new user of ./run.sh imports and shares contacts, end to end on a real X server: the
// demo account signed in, CONTACTS opened, its import button opens the import page in
// the slide-up panel and Qt's file dialog, where a vCard file of three contacts (written
// by python3-vobject) is chosen; all three are selected and imported as "Share with
// organisation", and a search on CONTACTS finds them; then the share button's page
// shares two of the seed's private contacts, the request carries them as "Shared", and
// the contacts file and the server both hold them as shared.

#include "app/root_view.h"
#include "app_storage/app_storage.h"
#include "await_task.h"
#include "components/app_button.h"
#include "components/app_message.h"
#include "components/icon_tap.h"
#include "components/search_box.h"
#include "features/contacts/presentation/pages/choose_contact_type_bottom_sheet.h"
#include "features/contacts/presentation/pages/contacts_page.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/contacts/presentation/widgets/contact_item.h"
#include "features/contacts/presentation/pages/import_contacts_page.h"
#include "features/contacts/presentation/pages/share_contacts_page.h"
#include "features/contacts/presentation/widgets/selectable_contact_list.h"
#include "features/contacts/presentation/widgets/vcard_file_choice.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "platform/window/qt_app_window.h"
#include "services/contact_service.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using ImportShareEndToEnd = kqtest::StackClientTest;

QStringList rowIds(contacts::ContactsTab* tab) {
  QStringList out;
  for (const auto& c : tab->model()->contacts()) out << c.id;
  return out;
}

QString toast() {
  auto* q = AppMessage::queue();
  return q && q->current() ? q->current()->message() : QString();
}

void tapRow(contacts::SelectableContactList* list, int row) {
  list->scrollTo(list->rowsModel()->index(row));
  QTest::qWait(20);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->rowsModel()->index(row)).center());
}

std::optional<QString> storedType(const QString& id) {
  const auto found = kqtest::storedContactWithId(id);
  if (!found) return std::nullopt;
  return found->type;
}

TEST_F(ImportShareEndToEnd, AVCardFileImportedAsSharedIsFoundAndTwoPrivateContactsAreShared) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("three.vcf"));
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, vobject
out = []
for given, family, tel in [("Quinn", "Importa", "+12125559001"), ("Rowan", "Importa", "+12125559002"), ("Sky", "Importa", "+12125559003")]:
    c = vobject.vCard()
    c.add('n').value = vobject.vcard.Name(family=family, given=given)
    c.add('fn').value = given + " " + family
    t = c.add('tel'); t.value = tel; t.type_param = "CELL"
    out.append(c.serialize())
open(sys.argv[1], "w", encoding="utf-8").write("".join(out))
)PY"), path});
  ASSERT_TRUE(py.waitForFinished(30000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  ASSERT_TRUE(signIn(root));
  auto* tabs = window.findChild<HomeTabBar*>();
  ASSERT_TRUE(tabs);
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(bloc::CONTACTS).center());
  contacts::ContactsPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<contacts::ContactsPage*>()) && page->isVisible(); }, 10000));
  contacts::ContactsTab* list = page->contactsTab();
  ASSERT_TRUE(waitUntil([&] { return list->shown() == contacts::ContactsTab::Shown::List && list->model()->rowCount() > 8; },
                        30000)) << said();

  // The import button: the panel and the file dialog.
  ASSERT_TRUE(page->importButton()->isVisible());
  QTest::mouseClick(page->importButton(), Qt::LeftButton);
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(contacts::VCardFileChoice::kObjectName) && w->isVisible())
        dialog = qobject_cast<QFileDialog*>(w);
    return dialog != nullptr;
  }, 10000)) << said();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(name);
  name->setText(path);
  QTest::keyClick(name, Qt::Key_Return);
  contacts::ImportContactsPage* import = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    import = window.findChild<contacts::ImportContactsPage*>();
    return import && import->page()->list()->rowsModel()->rowCount() == 3;
  }, 15000)) << said();
  for (int i = 0; i < 3; ++i) tapRow(import->page()->list(), i);
  ASSERT_EQ(import->bloc().selectedContactIds().size(), 3);
  waitUntil([] { return false; }, 800);  // the panel or sheet has slid in
  screenshot(&window, QStringLiteral("import-page-three-selected"));
  QTest::mouseClick(import->page()->nextButton(), Qt::LeftButton);
  contacts::ChooseContactTypeBottomSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<contacts::ChooseContactTypeBottomSheet*>()) && sheet->isVisible(); },
                        10000));
  ASSERT_TRUE(sheet->sharedRadio()->isEnabled()) << "the demo user may share";
  QTest::mouseClick(sheet->sharedRadio(), Qt::LeftButton);
  ASSERT_EQ(sheet->bloc().state().importType, contacts::EContactImportType::eShareWithOrg);
  waitUntil([] { return false; }, 800);  // the panel or sheet has slid in
  screenshot(&window, QStringLiteral("import-type-shared"));
  QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Contact imported successfully"); }, 20000)) << said();
  waitUntil([] { return false; }, 400);
  screenshot(&window, QStringLiteral("import-result-toast"));
  const Json sent = kqtest::receivedByServer(stack->state(), "nonCrmBulkImportContact");
  ASSERT_EQ(sent["input"]["contacts"].size(), 3u) << sent.dump();
  for (const Json& c : sent["input"]["contacts"]) EXPECT_EQ(c["type"], "Shared");

  // On CONTACTS: a search for them finds the three, shared.
  QLineEdit* field = page->searchBox()->field();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("Importa"));
  ASSERT_TRUE(waitUntil([&] {
    if (list->shown() != contacts::ContactsTab::Shown::List || list->model()->contacts().size() != 3) return false;
    for (const auto& c : list->model()->contacts())
      if (c.type != QStringLiteral("Shared") || c.lastName != QStringLiteral("Importa")) return false;
    return true;
  }, 30000)) << rowIds(list).join(u',').toStdString() << "\n" << said();
  waitUntil([] { return false; }, 800);  // the panel or sheet has slid in
  screenshot(&window, QStringLiteral("contacts-page-imported-found"));
  page->clearSearchTextField();

  // Sharing two of the seed's private contacts.
  ASSERT_TRUE(waitUntil([&] { return list->shown() == contacts::ContactsTab::Shown::List && list->model()->rowCount() > 8; },
                        30000)) << said();
  // The page on screen (the tab may have been built anew meanwhile), whose share control
  // shows for a user who may share.
  auto shownPage = [&]() -> contacts::ContactsPage* {
    for (auto* p : window.findChildren<contacts::ContactsPage*>())
      if (p->isVisible()) return p;
    return nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return (page = shownPage()) != nullptr; }, 10000)) << "no CONTACTS page on screen";
  // The page's header actions are laid out for the user's rights when the page or its tab
  // is shown; a page built before the signed-in user's settings arrived shows its share
  // control from the next tab change (the user's own way back to it).
  if (!waitUntil([&] { return page->shareButton()->isVisible(); }, 3000)) {
    page->selectTab(1);
    page->selectTab(0);
  }
  ASSERT_TRUE(waitUntil([&] { return page->shareButton()->isVisible(); }, 10000)) << "the demo user may share\n" << said();
  QTest::mouseClick(page->shareButton(), Qt::LeftButton);
  contacts::ShareContacts* share = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    share = window.findChild<contacts::ShareContacts*>();
    return share && share->page()->list()->rowsModel()->rowCount() >= 2;
  }, 10000)) << said();
  for (const auto& c : share->bloc().allContacts()) EXPECT_EQ(c.type, QStringLiteral("Private")) << c.id.toStdString();
  tapRow(share->page()->list(), 0);
  tapRow(share->page()->list(), 1);
  const QStringList chosen = share->bloc().selectedContactIds();
  ASSERT_EQ(chosen.size(), 2);
  waitUntil([] { return false; }, 800);  // the panel or sheet has slid in
  screenshot(&window, QStringLiteral("share-page-two-selected"));
  QTest::mouseClick(share->page()->shareButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("Contacts shared successfully"); }, 20000)) << said();
  const Json update = kqtest::receivedByServer(stack->state(), "nonCrmUpdateContact");
  ASSERT_EQ(update["input"]["contacts"].size(), 2u) << update.dump();
  EXPECT_EQ(update["input"]["allowPartialMatchContact"], true);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(QString::fromStdString(update["input"]["contacts"][i]["id"].get<std::string>()), chosen[i]);
    EXPECT_EQ(update["input"]["contacts"][i]["type"], "Shared");
  }
  // The contacts file follows at once, and the server serves them as shared.
  ASSERT_TRUE(waitUntil([&] { return storedType(chosen[0]) == QStringLiteral("Shared") && storedType(chosen[1]) == QStringLiteral("Shared"); },
                        20000)) << said();
  services::ContactService service;
  const auto served = kqtest::awaitTask(service.fetchPrivateOrSharedContacts(100, 0, QString(), {QStringLiteral("Shared")}));
  int found = 0;
  for (const auto& c : served)
    if (chosen.contains(c.id)) ++found;
  EXPECT_EQ(found, 2);
  waitUntil([] { return false; }, 400);
  screenshot(&window, QStringLiteral("contacts-page-after-share"));
  stack->stop();
}

}  // namespace
