// The review's and the merge's state holders over a scripted repository, for what the
// test server cannot show: a request that fails outright, a delete refused after the
// update, a refusal whose text is JSON; and the order of their states.
#include <gtest/gtest.h>

#include <deque>

#include "../../../utils/qstring_printer.h"
#include "features/contacts/presentation/bloc/merge_contact_bloc.h"
#include "features/contacts/presentation/bloc/review_contact_bloc.h"

namespace contacts {
namespace {

using RS = review_contact_state::EContactStatus;
using MS = merge_contact_state::EContactStatus;

// Answers each write with the next scripted outcome; an empty script throws as a
// request that failed outright would.
class ScriptedWrites final : public ReviewMergeRepository {
 public:
  // One queue serves both addContact and updateContact, in the order they are called; deletes have
  // their own. Outcomes have to be queued before the event that uses them is added.
  std::deque<Result<NonCrmValues>> writes;
  std::deque<Result<bool>> deletes;
  // Kept apart so a test can tell whether a save created a contact or updated one.
  std::vector<Json> created, updated;
  QStringList deleted;

  QCoro::Task<Result<NonCrmValues>> addContact(graphql::InputNonCrmCreateContactInput input) override {
    // The input is noted before the outcome is taken, so an attempt that throws is on record too.
    // The exception is held by the task and comes out where the caller awaits it.
    created.push_back(input.toJson());
    co_return next();
  }
  QCoro::Task<Result<NonCrmValues>> updateContact(graphql::InputNonCrmUpdateContactInput input) override {
    updated.push_back(input.toJson());
    co_return next();
  }
  QCoro::Task<Result<bool>> deleteContact(QString id) override {
    // Noted before the throw; the test of a failed delete relies on this to see which contact was
    // to go.
    deleted << id;
    if (deletes.empty()) throw std::runtime_error("connection refused");
    Result<bool> r = deletes.front();
    deletes.pop_front();
    co_return r;
  }

 private:
  Result<NonCrmValues> next() {
    if (writes.empty()) throw std::runtime_error("connection refused");
    Result<NonCrmValues> r = writes.front();
    writes.pop_front();
    return r;
  }
};

// A save that stored something: its id is in successIds. The message is the same as in the two
// answers below, so the text cannot tell a save from a refusal.
Result<NonCrmValues> savedAs(const char* id) {
  NonCrmValues v;
  v.successIds = QStringList{QString::fromLatin1(id)};
  return Result<NonCrmValues>::success(v, QStringLiteral("Contact created successfully"));
}

// Reports success although nothing was stored: successIds is empty and one exact duplicate is
// listed. The blocs therefore have to look at the values and not just at the success of the
// result.
Result<NonCrmValues> exactDuplicate() {
  NonCrmValues v;
  v.successIds = QStringList{};
  v.exactDuplicateContacts = std::vector<DuplicateContacts>{DuplicateContacts{}};
  return Result<NonCrmValues>::success(v, QStringLiteral("Contact created successfully"));
}

// The same empty successIds, but with the duplicate in the partial list, which leads to another
// text.
Result<NonCrmValues> similarOnly() {
  NonCrmValues v;
  v.successIds = QStringList{};
  v.partialDuplicateContacts = std::vector<DuplicateContacts>{DuplicateContacts{}};
  return Result<NonCrmValues>::success(v, QStringLiteral("Contact created successfully"));
}

// Apart from the id the contacts are alike. An empty id stands for a new contact not yet stored;
// "own-1" and the like stand for stored ones.
entities::Contact similar(const char* id) {
  entities::Contact c;
  c.id = QString::fromLatin1(id);
  c.firstName = QStringLiteral("Kim");
  c.lastName = QStringLiteral("Team");
  c.type = QStringLiteral("Private");
  return c;
}

class ReviewHolder : public ::testing::Test {
 protected:
  // The listener is added before the first event, so seen[0] is the eInitial state of that event.
  // The scripted repository does not suspend, and the tests read the result right after add
  // without running an event loop.
  void open(entities::Contact candidate, std::vector<entities::Contact> list) {
    holder = std::make_unique<ReviewContactBloc>(ReviewMergeContactUseCase(writes), std::move(candidate), std::move(list));
    holder->listen(holder.get(), [this](const ReviewContactState& s) { seen.push_back(s); });
    holder->add(InitReviewSimilarContactEvent{});
  }
  std::vector<RS> statuses() const {
    std::vector<RS> out;
    for (const auto& s : seen) out.push_back(s.status);
    return out;
  }
  std::shared_ptr<ScriptedWrites> writes = std::make_shared<ScriptedWrites>();
  std::unique_ptr<ReviewContactBloc> holder;
  std::vector<ReviewContactState> seen;
};

// The outcome tells the last action, so a save that follows a delete has to replace
// ReviewOutcome::deleted with saved, although the text of the delete is still in the state.
TEST_F(ReviewHolder, DeleteThenSaveIsASaveNotADelete) {
  open(similar(""), {similar("a"), similar("b")});
  writes->deletes.push_back(Result<bool>::success(true, QStringLiteral("Contact deleted successfully")));
  holder->add(DeleteReviewSimilarContactEvent{QStringLiteral("a")});
  ASSERT_EQ(holder->state().contactsList.size(), 1u);
  EXPECT_EQ(holder->state().contactsList.front().id, "b");
  EXPECT_EQ(holder->state().responseText, "Contact deleted successfully");
  EXPECT_EQ(holder->state().outcome, ReviewOutcome::deleted);

  writes->writes.push_back(savedAs("n1"));
  holder->add(IgnoreSubmitContactEvent{});
  // The first eInitial comes from opening; then the delete and the save each bring eInProgress and
  // eSuccess.
  EXPECT_EQ(statuses(), (std::vector<RS>{RS::eInitial, RS::eInProgress, RS::eSuccess, RS::eInProgress, RS::eSuccess}));
  EXPECT_EQ(holder->state().outcome, ReviewOutcome::saved);
  EXPECT_EQ(holder->state().responseText, "Contact deleted successfully") << "an absent text never clears it";
  ASSERT_EQ(writes->created.size(), 1u) << "an empty id creates";
  EXPECT_TRUE(writes->updated.empty());
}

TEST_F(ReviewHolder, SaveThatStoredNothingOrFailedOutrightStaysWithItsText) {
  entities::Contact edited = similar("own-1");
  open(edited, {similar("a")});
  writes->writes.push_back(exactDuplicate());
  holder->add(IgnoreSubmitContactEvent{});
  ASSERT_EQ(writes->updated.size(), 1u) << "an id updates";
  // A failure lasts for one state and is followed by eInitial, so the review can be submitted
  // again. The text to check is therefore in seen[2], after the opening and the progress state.
  EXPECT_EQ(statuses(), (std::vector<RS>{RS::eInitial, RS::eInProgress, RS::eFailure, RS::eInitial}));
  EXPECT_EQ(seen[2].responseText, exactDuplicateText());
  EXPECT_EQ(holder->state().outcome, ReviewOutcome::none);

  // Cleared so that the indexes and the list of statuses start with the next submit.
  seen.clear();
  holder->add(IgnoreSubmitContactEvent{});  // nothing scripted: the request throws
  EXPECT_EQ(statuses(), (std::vector<RS>{RS::eInProgress, RS::eFailure, RS::eInitial}));
  EXPECT_EQ(holder->state().responseText, "connection refused") << "the loader goes, the reason shows";

  seen.clear();
  writes->writes.push_back(Result<NonCrmValues>::failure(QStringLiteral("Failed")));
  holder->add(IgnoreSubmitContactEvent{});
  EXPECT_EQ(statuses(), (std::vector<RS>{RS::eInProgress, RS::eFailure, RS::eInitial}));
  EXPECT_EQ(holder->state().responseText, "Failed");
}

// Similar contacts are not exact ones, but here too nothing was stored, so the result is eFailure
// with its own text, and the list under review keeps its contact.
TEST_F(ReviewHolder, SaveAnsweredWithSimilarContactsOnlyIsNoSave) {
  open(similar(""), {similar("a")});
  writes->writes.push_back(similarOnly());
  holder->add(IgnoreSubmitContactEvent{});
  EXPECT_EQ(statuses(), (std::vector<RS>{RS::eInitial, RS::eInProgress, RS::eFailure, RS::eInitial}));
  EXPECT_EQ(seen[2].responseText, "Similar contacts exist...");
  EXPECT_EQ(holder->state().outcome, ReviewOutcome::none) << "nothing was written: the review stays open";
  ASSERT_EQ(holder->state().contactsList.size(), 1u);
}

TEST_F(ReviewHolder, RefusedDeleteShowsTheJsonDetailsOrTheReasonAndKeepsTheRow) {
  open(similar(""), {similar("a")});
  // The JSON follows the word "Error:", so the details must be found inside a longer text. The
  // second refusal has no JSON and is shown as it is.
  writes->deletes.push_back(Result<bool>::failure(QStringLiteral("Error: {\"details\": \"Contact is locked\"}")));
  holder->add(DeleteReviewSimilarContactEvent{QStringLiteral("a")});
  // Index 2 is the failure itself, after the opening state and eInProgress.
  EXPECT_EQ(seen.at(2).status, RS::eFailure);
  EXPECT_EQ(seen.at(2).responseText, "Contact is locked");
  EXPECT_EQ(holder->state().contactsList.size(), 1u);
  writes->deletes.push_back(Result<bool>::failure(QStringLiteral("Not allowed")));
  holder->add(DeleteReviewSimilarContactEvent{QStringLiteral("a")});
  EXPECT_EQ(holder->state().responseText, "Not allowed");
}

class MergeHolder : public ::testing::Test {
 protected:
  // Makes three choices, so a submit has something to merge, and then clears what was seen:
  // statuses() starts with the events of the test, not with the preparation.
  void open(entities::Contact typed, entities::Contact existing) {
    holder = std::make_unique<MergeContactBloc>(ReviewMergeContactUseCase(writes), std::move(typed), std::move(existing));
    holder->listen(holder.get(), [this](const MergeContactState& s) { seen.push_back(s); });
    holder->add(InitMergeContactEvent{});
    holder->add(FirstNameContactChangedEvent{true});
    holder->add(LastNameContactChangedEvent{false});
    holder->add(PrimaryPhoneContactChangedEvent{true});
    seen.clear();
  }
  std::vector<MS> statuses() const {
    std::vector<MS> out;
    for (const auto& s : seen) out.push_back(s.status);
    return out;
  }
  std::shared_ptr<ScriptedWrites> writes = std::make_shared<ScriptedWrites>();
  std::unique_ptr<MergeContactBloc> holder;
  std::vector<MergeContactState> seen;
};

// A choice has three values: true, false, or null while nobody has chosen. The title is never
// touched and must stay null, and the merge is enabled even so.
TEST_F(MergeHolder, EachChangedEventSetsItsOwnFieldOnly) {
  open(similar(""), similar("shared-kim"));
  holder->add(CountryCodeContactChangedEvent{false});
  holder->add(OtherPhoneContactChangedEvent{true});
  EXPECT_EQ(holder->state().isContactCountryCode, false);
  EXPECT_EQ(holder->state().isContactOtherPhone, true);
  EXPECT_EQ(holder->state().isContactFirstName, true);
  EXPECT_EQ(holder->state().isContactTitle, std::nullopt);
  EXPECT_TRUE(mergeEnabled(holder->state()));
}

// With the principal choice true the edited contact survives: the update goes to own-1 and
// shared-kim is deleted. The delete answered with a text, but the state must not show it.
TEST_F(MergeHolder, EditedPrincipalDeletesTheExistingAfterTheUpdate) {
  open(similar("own-1"), similar("shared-kim"));
  holder->add(PrincipalContactChangedEvent{true});
  writes->writes.push_back(savedAs("own-1"));
  writes->deletes.push_back(Result<bool>::success(true, QStringLiteral("Contact deleted successfully")));
  holder->add(MergeSubmitContactEvent{});
  EXPECT_EQ(writes->updated.at(0)["id"], "own-1");
  EXPECT_EQ(writes->deleted, QStringList{"shared-kim"});
  EXPECT_EQ(holder->state().status, MS::eSuccess);
  EXPECT_EQ(holder->state().responseText.value_or(QString()), "");
}

// The choice is the other way round, so shared-kim is updated and own-1 is to go. No delete is
// queued, so it throws; the update is already stored by then, which is why the status is still
// eSuccess and only the text tells of the contact left over.
TEST_F(MergeHolder, AFailedDeleteAfterTheUpdateIsToldAndStillMerged) {
  open(similar("own-1"), similar("shared-kim"));
  holder->add(PrincipalContactChangedEvent{false});
  writes->writes.push_back(savedAs("shared-kim"));
  holder->add(MergeSubmitContactEvent{});  // the delete throws
  EXPECT_EQ(writes->deleted, QStringList{"own-1"}) << "the existing contact kept: the edited one goes";
  EXPECT_EQ(holder->state().status, MS::eSuccess);
  EXPECT_EQ(holder->state().responseText, mergedButNotDeletedText());
}

// One holder is submitted four times: exact duplicate, thrown request, empty answer, real save.
// Each refusal must leave it in eInitial with its choices, or the next submit could not follow.
TEST_F(MergeHolder, NewContactMergesWithoutDeletingAndRefusalsReturnToInitial) {
  open(similar(""), similar("shared-kim"));
  writes->writes.push_back(exactDuplicate());
  holder->add(MergeSubmitContactEvent{});
  EXPECT_EQ(statuses(), (std::vector<MS>{MS::eInProgress, MS::eExactMatch, MS::eInitial}));
  // The text changes between the two states: the one with eExactMatch carries a marker, the
  // eInitial after it the message of the answer.
  EXPECT_EQ(seen[1].responseText, "exactDuplicateContacts");
  EXPECT_EQ(seen[2].responseText, "Contact created successfully");
  EXPECT_TRUE(writes->deleted.isEmpty()) << "an empty successIds list is no save";

  seen.clear();
  holder->add(MergeSubmitContactEvent{});  // thrown
  EXPECT_EQ(statuses(), (std::vector<MS>{MS::eInProgress, MS::eFailure, MS::eInitial}));
  EXPECT_EQ(seen[1].responseText, "connection refused");
  EXPECT_EQ(holder->state().isContactFirstName, true) << "the choices stay";

  seen.clear();
  // Neither stored ids nor duplicates: the state goes from eInProgress straight back to eInitial,
  // with no failure between them.
  writes->writes.push_back(Result<NonCrmValues>::success(NonCrmValues{}, QStringLiteral("Contact created successfully")));
  holder->add(MergeSubmitContactEvent{});
  EXPECT_EQ(statuses(), (std::vector<MS>{MS::eInProgress, MS::eInitial})) << "nothing to tell: no toast";

  seen.clear();
  writes->writes.push_back(savedAs("shared-kim"));
  holder->add(MergeSubmitContactEvent{});
  EXPECT_EQ(holder->state().status, MS::eSuccess);
  EXPECT_TRUE(writes->deleted.isEmpty()) << "a new contact has nothing to delete";
  // The typed contact has no id, so its values are stored as an update of the existing shared-kim,
  // and no second stored contact is left to remove.
  EXPECT_EQ(writes->updated.back()["id"], "shared-kim");
}

}  // namespace
}  // namespace contacts
