// The duplicate review and the merge on the demo seed, end to end on a real X server, from
// where a new user starts: the demo user signed in, CONTACTS' add action opens ADD NEW
// CONTACT, the near twins' names (Ximena Ruiz, a private contact, and Yusuf Demir's record
// made her twin) and a number of their own are typed and saved; the service finds both as
// similar contacts, "Similar contacts exist..." offers "Review similar contacts", which
// shows them; the twin's "Merge contact" opens the merge, "Merge and Delete" writes the
// chosen fields into the twin and the review and the form close with it, CONTACTS telling
// a merge, not a creation. The service serves the merged twin, nothing else was created,
// and the refetched twin is what the contacts file stores.

#include "app/root_view.h"
#include "app_storage/app_storage.h"
#include "components/app_button.h"
#include "components/app_message.h"
#include "components/dialog_layer.h"
#include "components/icon_tap.h"
#include "features/contacts/domain/contact_refetch.h"
#include "features/contacts/domain/review_merge_rules.h"
#include "features/contacts/presentation/pages/add_edit_contact_screen.h"
#include "features/contacts/presentation/pages/contacts_page.h"
#include "features/contacts/presentation/pages/merge_contact_screen.h"
#include "features/contacts/presentation/pages/review_contact_screen.h"
#include "features/contacts/presentation/widgets/contact_form_inputs.h"
#include "features/contacts/presentation/widgets/merge_contact_widget.h"
#include "features/contacts/presentation/widgets/review_contact_widget.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "platform/window/qt_app_window.h"
#include "services/contact_service.h"
#include "await_task.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using ReviewContactEndToEnd = kqtest::StackClientTest;

QStringList ids(const std::vector<contacts::ReviewContactWidget*>& rows) {
  QStringList out;
  for (auto* r : rows) out << r->contact().id;
  return out;
}

std::optional<entities::Contact> storedContact(const QString& id) { return kqtest::storedContactWithId(id); }

QString toast() {
  auto* q = AppMessage::queue();
  return q && q->current() ? q->current()->message() : QString();
}

template <typename W>
W* shown(QWidget& window) {
  for (auto* w : window.findChildren<W*>())
    if (w->isVisible()) return w;
  return nullptr;
}

TEST_F(ReviewContactEndToEnd, ANewContactAddedWithTheTwinsNamesIsReviewedAndMergedIntoTheTwin) {
  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  auto location = [&] { return root->router()->location(); };
  auto top = [&]() { return root->router()->topPage(); };
  // The router hides the page below a pushed one once it has slid in (250 ms).
  auto slidIn = [] { waitUntil([] { return false; }, 400); };
  ASSERT_TRUE(signIn(root));
  ASSERT_TRUE(waitUntil([] { return app_storage::AppStorage::instance().getContacts().count() >= 33; }, 30000)) << said();
  ASSERT_TRUE(storedContact(QStringLiteral("contact-25")));
  EXPECT_EQ(storedContact(QStringLiteral("contact-25"))->firstName, "Ximena") << "the seed's twin";

  // CONTACTS by its tab, then its add action.
  auto* tabs = window.findChild<HomeTabBar*>();
  ASSERT_TRUE(tabs);
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(bloc::CONTACTS).center());
  contacts::ContactsPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = shown<contacts::ContactsPage>(window)) != nullptr; }, 10000));
  ASSERT_TRUE(page->addButton());
  QTest::mouseClick(page->addButton(), Qt::LeftButton);
  non_crm_contact::AddEditContactScreen* form = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (form = shown<non_crm_contact::AddEditContactScreen>(window)) != nullptr; }, 10000))
      << location().toStdString();
  slidIn();
  EXPECT_EQ(form->title(), "ADD NEW CONTACT");

  // Typed as the user types: the twins' names, an e-mail address and a number of their own.
  using non_crm_contact::ContactField;
  auto type = [&](ContactField f, const QString& text) {
    QLineEdit* line = nullptr;
    if (auto* w = form->textField(f)) line = w->findChild<QLineEdit*>();
    else if (auto* p = form->phoneField(f)) line = p->findChild<QLineEdit*>();
    ASSERT_TRUE(line) << int(f);
    line->setFocus();
    QTest::keyClicks(line, text);
  };
  type(ContactField::firstName, QStringLiteral("Ximena"));
  type(ContactField::lastName, QStringLiteral("Ruiz"));
  type(ContactField::primaryPhone, QStringLiteral("+12125550188"));
  type(ContactField::emailAddress, QStringLiteral("ximena@southridge.test"));
  ASSERT_TRUE(form->saveButton()->isEnabled());
  QTest::qWait(300);
  screenshot(&window, QStringLiteral("review_contact_e2e_form"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);

  // Similar, not stored: the dialog, and its "Review similar contacts" opens the review.
  ASSERT_TRUE(waitUntil([&] { return form->openDialog() && form->openDialog()->findChild<QWidget*>("partialMatchDialog"); }, 20000))
      << said();
  auto* reviewButton = form->openDialog()->findChild<AppButton*>(QStringLiteral("Review similar contacts"));
  ASSERT_TRUE(reviewButton);
  QTest::qWait(300);
  screenshot(&window, QStringLiteral("review_contact_e2e_similar_dialog"));
  QTest::mouseClick(reviewButton, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<contacts::ReviewContactScreen*>(top()) != nullptr; }, 10000))
      << location().toStdString() << "\n" << said();
  auto* review = qobject_cast<contacts::ReviewContactScreen*>(top());
  QStringList similar = ids(review->rows());
  similar.sort();
  EXPECT_EQ(similar, (QStringList{"contact-24", "contact-25"}));
  slidIn();
  screenshot(&window, QStringLiteral("review_contact_e2e_review"));

  // The twin's menu (the demo user made it: merge and delete), then "Merge contact".
  contacts::ReviewContactWidget* twin = nullptr;
  for (auto* r : review->rows())
    if (r->contact().id == QStringLiteral("contact-25")) twin = r;
  ASSERT_TRUE(twin);
  ASSERT_TRUE(twin->menuButton());
  QTest::mouseClick(twin->menuButton(), Qt::LeftButton);
  QMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (menu = twin->findChild<QMenu*>("reviewRowMenu")) && menu->isVisible(); }, 5000));
  QAction* mergeEntry = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("Merge contact")) mergeEntry = a;
  ASSERT_TRUE(mergeEntry) << "entries: " << menu->actions().size();
  QTest::qWait(200);
  screenshot(&window, QStringLiteral("review_contact_e2e_review_menu"));
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(mergeEntry).center());
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<contacts::MergeContactScreen*>(top()) != nullptr; }, 10000));
  auto* merge = qobject_cast<contacts::MergeContactScreen*>(top());
  slidIn();

  // The new contact's names, number and e-mail address; the rest stays the twin's.
  auto pick = [&](const char* label) {
    contacts::MergeContactWidget* row = nullptr;
    for (auto* r : merge->fieldRows())
      if (r->label() == QLatin1String(label)) row = r;
    ASSERT_TRUE(row) << label;
    QTest::mouseClick(row->left(), Qt::LeftButton);
  };
  pick("First Name*");
  pick("Last Name*");
  pick("Primary phone*");
  pick("Email address");
  QTest::qWait(300);
  screenshot(&window, QStringLiteral("review_contact_e2e_merge"));
  ASSERT_TRUE(merge->mergeButton()->isEnabled());
  QTest::mouseClick(merge->mergeButton(), Qt::LeftButton);

  // Merged: the merge, the review and the form all closed, back on CONTACTS.
  ASSERT_TRUE(waitUntil([&] {
    return !shown<non_crm_contact::AddEditContactScreen>(window) && location() == QStringLiteral("/contacts");
  }, 20000)) << location().toStdString() << "\n" << said();
  EXPECT_FALSE(shown<contacts::ReviewContactScreen>(window));
  EXPECT_FALSE(shown<contacts::MergeContactScreen>(window));
  // Told as a merge: no contact was created.
  EXPECT_TRUE(waitUntil([] { return toast() == QStringLiteral("Contact merged successfully"); }, 5000)) << toast().toStdString();
  slidIn();
  screenshot(&window, QStringLiteral("review_contact_e2e_merged"));

  // Served: the twin carries the chosen fields and keeps the rest; no third Ximena.
  services::ContactService service;
  const auto served = kqtest::awaitTask(service.getContactByContactId(QStringLiteral("contact-25")));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->firstName, "Ximena");
  EXPECT_EQ(served->lastName, "Ruiz");
  EXPECT_EQ(served->emailAddress, "ximena@southridge.test");
  ASSERT_TRUE(served->phones && !served->phones->empty());
  EXPECT_EQ(served->phones->front()->e164number, "+12125550188");
  EXPECT_EQ(served->type, "Private");
  EXPECT_EQ(served->company, "Southridge Video") << "unchosen: the twin's";
  const auto found = kqtest::awaitTask(service.fetchContacts(false, 0, QStringLiteral("Ximena")));
  QStringList foundIds;
  for (const auto& c : found) foundIds << c.id;
  foundIds.sort();
  EXPECT_EQ(foundIds, (QStringList{"contact-24", "contact-25"})) << "merged, not created";

  // Stored: the program's refetch of an edited contact writes the merged twin.
  ASSERT_TRUE(kqtest::awaitTask(contacts::refetchAndStoreContact(QStringLiteral("contact-25"), app_storage::AppStorage::instance())));
  const auto stored = storedContact(QStringLiteral("contact-25"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->emailAddress, "ximena@southridge.test");
  ASSERT_TRUE(stored->phones && !stored->phones->empty());
  EXPECT_EQ(stored->phones->front()->e164number, "+12125550188");
}

}  // namespace
