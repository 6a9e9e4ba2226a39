// The duplicate review and the merge as the program opens them (its review opener, the
// screens pushed on its router, its toasts and modals) against the GraphQL test server's
// contact store: similar contacts from a real partial-duplicate answer, "Ignore and Save"
// creating the contact, a delete from the review gone at the server, a merge that keeps
// one id with the chosen fields and deletes the other, and the agent's privilege toast.

#include "../../features/contacts/integration/contact_store_fixture.h"
#include "app/app_router.h"
#include "app/review_contact_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/nav_manager.h"
#include "components/app_button.h"
#include "components/app_message.h"
#include "components/root_host.h"
#include "components/widget_view.h"
#include "core/coro/lifetime.h"
#include "core/navigation/navigator.h"
#include "features/contacts/data/non_crm_writes.h"
#include "features/contacts/domain/review_merge_rules.h"
#include "features/contacts/presentation/pages/merge_contact_screen.h"
#include "features/contacts/presentation/pages/review_contact_screen.h"
#include "features/contacts/presentation/pages/review_similar_contacts_opener.h"
#include "features/contacts/presentation/widgets/merge_contact_widget.h"
#include "features/contacts/presentation/widgets/review_contact_widget.h"
#include "platform/secure_storage/key_store.h"
#include "services/contact_service.h"

#include <QApplication>
#include <QLabel>

namespace contacts::testing {
namespace {

using Outcome = std::optional<std::optional<QString>>;

// The contact as the form hands it over: typed phones ("+", dial code, a blank, the rest).
entities::Contact typed(const char* id, const char* first, const char* last, const char* number, const char* type) {
  // An empty id makes a contact to be created and a filled one an edit of a stored contact;
  // similarTo chooses its write by it. The other values go in as typed, so the number still has
  // its blank here.
  entities::Contact c;
  c.id = QString::fromLatin1(id);
  c.firstName = QString::fromUtf8(first);
  c.lastName = QString::fromUtf8(last);
  c.type = QString::fromLatin1(type);
  c.emailAddress = QStringLiteral("typed@example.com");
  entities::NonCrmPhonesTypes p;
  p.name = QStringLiteral("Primary phone");
  p.e164number = QString::fromLatin1(number);
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{p};
  return c;
}

// The contacts are taken by value because the coroutine is spawned and can run on after the
// caller's arguments are gone. The result goes through a pointer, so its target must outlive the
// review; open passes a member of the fixture. Nothing is written until the opener finishes.
QCoro::Task<> openReview(Outcome* out, entities::Contact candidate, std::vector<entities::Contact> similar) {
  *out = co_await app::reviewSimilarContactsOpener().open(std::move(candidate), std::move(similar));
}

// Joins the server-backed contact store of the base fixture with the holders, window and router
// that the opener's screens need. A test signs in, gets the similar contacts from the server,
// opens the review as a spawned coroutine and drives its widgets, then compares the outcome with
// what the server holds.
class ReviewContactAppSync : public ContactStoreAppSync {
 protected:
  void SetUp() override {
    ContactStoreAppSync::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here before building on a fixture that is not ready.
    if (HasFatalFailure()) return;
    storage.setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    await(storage.createDatabases());
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    bloc::nav::setHolders(app.get(), &tabs);
    window.resize(400, 700);
    RootHost::install(&window);
    // The review needs a page to be pushed over. This one is a plain label, so
    // top<ReviewContactScreen>() stays null until the review itself is on top.
    app::AppRouter::registerPage(QStringLiteral("/review-test-base"),
                                 [](const app::PageInput&) { return new QLabel(QStringLiteral("form")); });
    router = new app::AppRouter(&window);
    router->resize(400, 700);
    core::navigation::setRouter(router);
    router->go(QStringLiteral("/review-test-base"));
    window.show();
  }
  void TearDown() override {
    // The global pointers are cleared before the objects they point to are destroyed: first the
    // router, then the application holder. The router is also a child of the window; deleting it
    // here takes it out of the window's children, so it is not deleted twice.
    core::navigation::setRouter(nullptr);
    delete router;
    router = nullptr;
    bloc::nav::setHolders(nullptr, nullptr);
    app.reset();
    ContactStoreAppSync::TearDown();
  }
  // The similar contacts as the form receives them: the partial duplicates the service
  // names for the candidate written without allowing them.
  std::vector<entities::Contact> similarTo(const entities::Contact& candidate) {
    const Result<NonCrmValues> r = candidate.id.isEmpty() ? await(upsertContacts(false, {reviewCreateInput(candidate)}))
                                                          : await(updateContacts(false, {reviewUpdateInput(candidate)}));
    std::vector<entities::Contact> out;
    if (!r.isSuccess() || !r.value()->partialDuplicateContacts) return out;
    // The groups are flattened in the server's order and a group without contacts adds nothing.
    // Repeats are kept: a contact named in two groups would be listed twice.
    for (const auto& g : *r.value()->partialDuplicateContacts)
      for (const auto& c : g.contacts.value_or(std::vector<entities::Contact>{})) out.push_back(c);
    return out;
  }
  template <typename Screen>
  Screen* top() {
    return qobject_cast<Screen*>(router->topPage());
  }
  ReviewContactScreen* open(entities::Contact candidate, std::vector<entities::Contact> similar) {
    // The coroutine is left running while the review is open, so this returns with the screen and
    // the outcome arrives later. If the screen does not appear, the cast gives null and the
    // caller's ASSERT_TRUE stops the test.
    core::spawn(openReview(&outcome, std::move(candidate), std::move(similar)));
    waitFor([&] { return top<ReviewContactScreen>() != nullptr; });
    return top<ReviewContactScreen>();
  }
  QString toast() {
    ToastQueue* q = AppMessage::queue();
    return q && q->current() ? q->current()->message() : QString();
  }
  std::optional<entities::Contact> served(const QString& id) {
    // Asks the server again instead of reading a screen's copy, so nullopt tells that the contact
    // is no longer served.
    services::ContactService service;
    const auto c = await(service.getContactByContactId(id));
    if (!c) return std::nullopt;
    return c->toEntity();
  }
  static QStringList ids(const std::vector<ReviewContactWidget*>& rows) {
    QStringList out;
    for (auto* r : rows) out << r->contact().id;
    return out;
  }

  app_storage::AppStorage storage;
  // Declared after the storage it refers to, so it is destroyed before it. The application holder
  // below likewise comes after the tabs, feeds and connectivity it is given.
  app_storage::AppStorage::ScopedInstance scopedStorage{storage};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  QWidget window;
  app::AppRouter* router = nullptr;
  // Empty while the review is open, holding nullopt when it closed without a result, and holding a
  // text such as "Merged" when it closed with one.
  Outcome outcome;
};

TEST_F(ReviewContactAppSync, PartialDuplicatesAreReviewedAndIgnoreAndSaveCreates) {
  signInAs(Who::admin);
  const entities::Contact candidate = typed("", "Kimberly", "Other", "+1 5550106", "Private");
  const auto similar = similarTo(candidate);
  ASSERT_EQ(similar.size(), 1u) << "the same number as Kim";
  ReviewContactScreen* review = open(candidate, similar);
  ASSERT_TRUE(review);
  EXPECT_EQ(ids(review->rows()), QStringList{"shared-kim"});
  review->saveButton()->click();
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, "Success");
  // similarTo wrote with this flag false, so true belongs to the second write, made by the save
  // button.
  EXPECT_EQ(server->received("nonCrmUpsertContact")["input"]["allowPartialMatchContact"], true);
  services::ContactService service;
  // The search is for the longer name, which "Kim" does not match, so the single hit is the new
  // contact.
  const auto found = await(service.fetchContacts(false, 0, QStringLiteral("Kimberly")));
  ASSERT_EQ(found.size(), 1u) << "saved although similar to Kim";
  EXPECT_EQ(found.front().firstName, "Kimberly");
  EXPECT_EQ(router->topPage()->findChild<ReviewContactScreen*>(), nullptr);
}

TEST_F(ReviewContactAppSync, ASimilarContactDeletedFromTheReviewIsGoneAtTheServer) {
  signInAs(Who::admin);
  // Paula by name, Kim by number.
  const entities::Contact candidate = typed("", "Paula", "Adminson", "+1 5550106", "Private");
  ReviewContactScreen* review = open(candidate, similarTo(candidate));
  ASSERT_TRUE(review);
  ASSERT_EQ(ids(review->rows()), (QStringList{"own-paula", "shared-kim"}));
  // This only asks for confirmation: the application holder's state turns to ShowModal and the
  // contact stays until the dialog's button is clicked. The front row is own-paula, as the order
  // checked above fixes.
  review->deleteContact(review->rows().front()->contact());
  ASSERT_EQ(app->state().kind, bloc::AppStateKind::ShowModal);
  // The test builds the dialog from the state's modal itself and gives it no parent, so the
  // unique_ptr owns it.
  std::unique_ptr<QWidget> dialog(ui::buildView(app->state().modal, nullptr));
  ASSERT_TRUE(dialog);
  dialog->findChild<AppButton*>(QStringLiteral("modalDelete"))->click();
  ASSERT_TRUE(waitFor([&] { return ids(review->rows()) == QStringList{"shared-kim"}; }));
  EXPECT_EQ(served(QStringLiteral("own-paula")), std::nullopt) << "gone at the server";
  EXPECT_FALSE(outcome.has_value()) << "one similar contact left: the review stays";
  review->cancelButton()->click();
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
  // The outer optional is filled because the review closed, the inner one is empty because it was
  // cancelled.
  EXPECT_EQ(*outcome, std::nullopt);
}

TEST_F(ReviewContactAppSync, MergeKeepsTheChosenIdWithTheChosenFieldsAndDeletesTheOther) {
  signInAs(Who::admin);
  // Paula edited onto Kim's number: Kim is similar by number.
  const entities::Contact edited = typed("own-paula", "Paula", "Adminson", "+1 5550106", "Private");
  ReviewContactScreen* review = open(edited, similarTo(edited));
  ASSERT_TRUE(review);
  ASSERT_EQ(ids(review->rows()), QStringList{"shared-kim"});
  review->rows().front()->choose(ReviewMenuValue::mergeOrCrmEdit);
  ASSERT_TRUE(waitFor([&] { return top<MergeContactScreen>() != nullptr; }));
  MergeContactScreen* merge = top<MergeContactScreen>();
  merge->principalChips().second->click();  // Kim keeps her id, Paula goes
  // The left side holds the edited contact's value and the right side the similar one's. The label
  // must match in full, star included; a label that matches no row clicks nothing.
  auto pick = [&](const char* label, bool left) {
    for (auto* r : merge->fieldRows())
      if (r->label() == QLatin1String(label)) (left ? r->left() : r->right())->click();
  };
  pick("First Name*", false);  // Kim's
  pick("Last Name*", true);    // Paula's
  pick("Primary phone*", true);
  merge->mergeButton()->click();
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); })) << toast().toStdString();
  EXPECT_EQ(*outcome, "Merged") << "the merge closed with a result, so the review did too";
  const auto kept = served(QStringLiteral("shared-kim"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->firstName, "Kim");
  EXPECT_EQ(kept->lastName, "Adminson");
  EXPECT_EQ(kept->type, "Shared") << "the sharing of the contact that keeps its id";
  EXPECT_EQ(kept->companyName, "Team Ltd") << "not chosen: the kept contact's own";
  ASSERT_TRUE(kept->phones && !kept->phones->empty());
  // Typed as "+1 5550106", served without the blank.
  EXPECT_EQ(kept->phones->front()->e164number, "+15550106");
  EXPECT_EQ(kept->phones->front()->name, "Primary phone");
  EXPECT_EQ(served(QStringLiteral("own-paula")), std::nullopt) << "the other contact is gone";
}

TEST_F(ReviewContactAppSync, AnAgentKeepingTheEditedContactOverASharedOneIsToldAndNothingIsSent) {
  signInAs(Who::agent);
  // Sam (the agent's own shared contact) edited into Kim's name.
  const entities::Contact edited = typed("shared-sam", "Kim", "Team", "+1 5550104", "Shared");
  ReviewContactScreen* review = open(edited, similarTo(edited));
  ASSERT_TRUE(review);
  ASSERT_EQ(ids(review->rows()), QStringList{"shared-kim"});
  review->mergeWith(review->rows().front()->contact());
  ASSERT_TRUE(waitFor([&] { return top<MergeContactScreen>() != nullptr; }));
  MergeContactScreen* merge = top<MergeContactScreen>();
  // Keeping the edited contact means that shared-kim would be the one deleted, which the agent may
  // not do.
  merge->principalChips().first->click();
  for (auto* r : merge->fieldRows())
    if (r->label().endsWith(u'*')) r->left()->click();
  // Counted just before the click and compared afterwards, not with zero, because similarTo has
  // already sent an update for this edited contact.
  const size_t updates = server->calls("nonCrmUpdateContact").size();
  merge->mergeButton()->click();
  // Read without waiting: the refusal is shown during the click itself.
  EXPECT_EQ(toast(), "You do not have sufficient privileges to merge and delete a shared contact");
  EXPECT_EQ(server->calls("nonCrmUpdateContact").size(), updates);
  EXPECT_FALSE(outcome.has_value());
  EXPECT_TRUE(served(QStringLiteral("shared-kim"))) << "nothing deleted";
}

}  // namespace
}  // namespace contacts::testing
