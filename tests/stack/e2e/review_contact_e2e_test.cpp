// The duplicate review and the merge on the demo seed, end to end on a real X server: the
// demo user signed in, a new contact with the near twins' names (Ximena Ruiz, a private
// contact, and Yusuf Demir's record made her twin) written as the contact form writes it
// finds both as similar contacts; the program's own review opener shows them, the twin's
// "Merge contact" opens the merge, and "Merge and Delete" writes the chosen fields into the
// twin: the service serves the merged twin, nothing else was created, and the refetched
// twin is what the contacts file stores.
//
// The flow starts at the review; the contact form's "Review similar contacts" hands its
// candidate to the same opener, so a form-first variant only adds the typing before it.

#include "app/review_contact_wiring.h"
#include "app/root_view.h"
#include "app_storage/app_storage.h"
#include "components/app_button.h"
#include "core/coro/lifetime.h"
#include "features/contacts/data/non_crm_writes.h"
#include "features/contacts/domain/contact_refetch.h"
#include "features/contacts/domain/review_merge_rules.h"
#include "features/contacts/presentation/pages/merge_contact_screen.h"
#include "features/contacts/presentation/pages/review_contact_screen.h"
#include "features/contacts/presentation/pages/review_similar_contacts_opener.h"
#include "features/contacts/presentation/widgets/merge_contact_widget.h"
#include "features/contacts/presentation/widgets/review_contact_widget.h"
#include "platform/window/qt_app_window.h"
#include "services/contact_service.h"
#include "await_task.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using ReviewContactEndToEnd = kqtest::StackClientTest;
using Outcome = std::optional<std::optional<QString>>;

// The contact as the form hands it over: the typed phone with its dial code and blanks.
entities::Contact candidate() {
  entities::Contact c;
  c.firstName = QStringLiteral("Ximena");
  c.lastName = QStringLiteral("Ruiz");
  c.type = QStringLiteral("Private");
  c.company = QStringLiteral("Southridge Video");
  c.emailAddress = QStringLiteral("ximena@southridge.test");
  entities::NonCrmPhonesTypes p;
  p.name = QStringLiteral("Primary phone");
  p.e164number = QStringLiteral("+1 212-555-0188");
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{p};
  return c;
}

QCoro::Task<> openReview(Outcome* out, entities::Contact c, std::vector<entities::Contact> similar) {
  *out = co_await app::reviewSimilarContactsOpener().open(std::move(c), std::move(similar));
}

QStringList ids(const std::vector<contacts::ReviewContactWidget*>& rows) {
  QStringList out;
  for (auto* r : rows) out << r->contact().id;
  return out;
}

std::optional<entities::Contact> storedContact(const QString& id) {
  const auto found = app_storage::AppStorage::instance().getContacts().where(object_db::Filter::equals(QStringLiteral("id"), id));
  if (found.count() == 0) return std::nullopt;
  return found.first().toContact();
}

TEST_F(ReviewContactEndToEnd, ANewContactWithTheTwinsNamesIsReviewedAndMergedIntoTheTwin) {
  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  ASSERT_TRUE(signIn(root));
  ASSERT_TRUE(waitUntil([] { return app_storage::AppStorage::instance().getContacts().count() >= 33; }, 30000)) << said();
  ASSERT_TRUE(storedContact(QStringLiteral("contact-25")));
  EXPECT_EQ(storedContact(QStringLiteral("contact-25"))->firstName, "Ximena") << "the seed's twin";

  // The form's write: similar contacts, nothing stored.
  const entities::Contact typed = candidate();
  const contacts::Result<contacts::NonCrmValues> form =
      kqtest::awaitTask(contacts::upsertContacts(false, {contacts::reviewCreateInput(typed)}));
  ASSERT_TRUE(form.isSuccess()) << form.message().toStdString();
  ASSERT_TRUE(form.value()->partialDuplicateContacts);
  std::vector<entities::Contact> similar;
  for (const auto& g : *form.value()->partialDuplicateContacts)
    for (const auto& c : g.contacts.value_or(std::vector<entities::Contact>{})) similar.push_back(c);

  Outcome outcome;
  core::spawn(openReview(&outcome, typed, similar));
  auto top = [&]() { return root->router()->topPage(); };
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<contacts::ReviewContactScreen*>(top()) != nullptr; }, 10000));
  auto* review = qobject_cast<contacts::ReviewContactScreen*>(top());
  QStringList shown = ids(review->rows());
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"contact-24", "contact-25"}));
  QTest::qWait(400);
  screenshot(&window, QStringLiteral("review_contact_e2e_review"));

  contacts::ReviewContactWidget* twin = nullptr;
  for (auto* r : review->rows())
    if (r->contact().id == QStringLiteral("contact-25")) twin = r;
  ASSERT_TRUE(twin);
  ASSERT_TRUE(twin->menuButton()) << "the demo user made it: merge and delete";
  twin->choose(contacts::ReviewMenuValue::mergeOrCrmEdit);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<contacts::MergeContactScreen*>(top()) != nullptr; }, 10000));
  auto* merge = qobject_cast<contacts::MergeContactScreen*>(top());
  auto pick = [&](const char* label, bool left) {
    for (auto* r : merge->fieldRows())
      if (r->label() == QLatin1String(label)) (left ? r->left() : r->right())->click();
    QTest::qWait(50);
  };
  pick("First Name*", true);
  pick("Last Name*", true);
  pick("Primary phone*", true);
  pick("Email address", true);
  QTest::qWait(400);
  screenshot(&window, QStringLiteral("review_contact_e2e_merge"));
  ASSERT_TRUE(merge->mergeButton()->isEnabled());
  merge->mergeButton()->click();
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000)) << said();
  EXPECT_EQ(*outcome, "Merged");

  // Served: the twin carries the chosen fields and keeps the rest; no third Ximena.
  services::ContactService service;
  const auto served = kqtest::awaitTask(service.getContactByContactId(QStringLiteral("contact-25")));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->emailAddress, "ximena@southridge.test");
  ASSERT_TRUE(served->phones && !served->phones->empty());
  EXPECT_EQ(served->phones->front()->e164number, "+12125550188");
  EXPECT_EQ(served->type, "Private");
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
  EXPECT_FALSE(qobject_cast<contacts::ReviewContactScreen*>(top())) << "the review closed with the merge";
}

}  // namespace
