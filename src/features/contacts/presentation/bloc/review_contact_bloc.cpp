/*
 * Runs the two writes of the duplicate review and turns their outcomes into states. Each write
 * emits eInProgress, waits for the use case, and ends either in eSuccess with its own
 * ReviewOutcome or in fail. Exceptions, refused results and, for a save, answers that stored
 * nothing all end in fail. The contact and the similar contacts given at construction stay
 * constant; only the list in the state shrinks as contacts are deleted.
 */
#include "features/contacts/presentation/bloc/review_contact_bloc.h"

#include "features/contacts/domain/review_merge_rules.h"

namespace contacts {

using review_contact_state::EContactStatus;

namespace {
ReviewContactState initialState(const entities::Contact& contact) {
  ReviewContactState s;
  s.contact = contact;
  return s;
}
}  // namespace

// The base class is built before the members, so initialState copies the contact while it is still
// whole; only then is it moved into contact_.
ReviewContactBloc::ReviewContactBloc(ReviewMergeContactUseCase useCase, entities::Contact contact,
                                     std::vector<entities::Contact> similarContacts, QObject* parent)
    : Bloc(initialState(contact), parent),
      useCase_(std::move(useCase)),
      contact_(std::move(contact)),
      similarContacts_(std::move(similarContacts)) {
  on<InitReviewSimilarContactEvent>([this](const InitReviewSimilarContactEvent& e) { _onInitFetchContactEvent(e); });
  on<DeleteReviewSimilarContactEvent>(
      [this](const DeleteReviewSimilarContactEvent& e) -> QCoro::Task<> { return _onDeleteSimilarContactEvent(e); });
  on<IgnoreSubmitContactEvent>(
      [this](const IgnoreSubmitContactEvent& e) -> QCoro::Task<> { return _onIgnoreSaveSimilarContactEvent(e); });
}

graphql::InputNonCrmCreateContactInput ReviewContactBloc::prepareContact() const { return reviewCreateInput(contact_); }
graphql::InputNonCrmUpdateContactInput ReviewContactBloc::prepareUpdateContact() const {
  return reviewUpdateInput(contact_);
}

// The state starts with an empty list, so the similar contacts appear only once this event has
// been handled.
void ReviewContactBloc::_onInitFetchContactEvent(const InitReviewSimilarContactEvent&) {
  emit(state().copyWith(EContactStatus::eInitial, std::nullopt, similarContacts_));
}

void ReviewContactBloc::fail(const QString& text) {
  emit(state().copyWith(EContactStatus::eFailure, text));
  // The failure is a passing state: the status returns to eInitial at once, while the text stays
  // readable in the state.
  emit(state().copyWith(EContactStatus::eInitial, text));
}

QCoro::Task<> ReviewContactBloc::_onIgnoreSaveSimilarContactEvent(const IgnoreSubmitContactEvent&) {
  auto alive = guard();
  emit(state().copyWith(EContactStatus::eInProgress));
  // Optional so that it can be filled inside the try block and read after it.
  std::optional<Result<NonCrmValues>> result;
  try {
    if (!contact_.id.isEmpty()) {
      graphql::InputNonCrmUpdateContactInput input = prepareUpdateContact();
      result = co_await useCase_.updateContact(std::move(input));
    } else {
      graphql::InputNonCrmCreateContactInput input = prepareContact();
      result = co_await useCase_.addContact(std::move(input));
    }
  } catch (const std::exception& e) {
    // A request that failed outright: told like a refusal, so the loader goes.
    if (alive) fail(QString::fromUtf8(e.what()));
    co_return;
  }
  // The await is not wrapped in the guard here, so the bloc may have been destroyed during the
  // wait. Both this path and the catch block must check alive before touching a member or
  // emitting.
  if (!alive) co_return;
  if (!result->isSuccess()) {
    fail(result->message());
    co_return;
  }
  // A success that stored nothing (duplicates, validation, refusal) is no save.
  if (const auto reason = unsavedReason(*result->value())) {
    fail(*reason);
    co_return;
  }
  emit(state().copyWith(EContactStatus::eSuccess, std::nullopt, std::nullopt, ReviewOutcome::saved));
}

QCoro::Task<> ReviewContactBloc::_onDeleteSimilarContactEvent(const DeleteReviewSimilarContactEvent& e) {
  auto alive = guard();
  // Copied before the first wait, because the event is held by reference and may be gone when the
  // coroutine resumes.
  const QString id = e.id;
  emit(state().copyWith(EContactStatus::eInProgress));
  std::optional<Result<bool>> result;
  try {
    result = co_await useCase_.deleteContact(id);
  } catch (const std::exception& ex) {
    if (alive) fail(QString::fromUtf8(ex.what()));
    co_return;
  }
  if (!alive) co_return;
  if (!result->isSuccess()) {
    // The back end's reason when the message carries no JSON details: an empty toast tells nothing.
    const QString details = deleteFailureText(result->message());
    fail(details.isEmpty() ? result->message() : details);
    co_return;
  }
  // Filters the list now in the state, not similarContacts_, so earlier deletions hold: from a, b,
  // c, deleting b leaves a, c, and deleting c then leaves a.
  std::vector<entities::Contact> left;
  for (const auto& c : state().contactsList)
    if (c.id != id) left.push_back(c);
  emit(state().copyWith(EContactStatus::eSuccess, QStringLiteral("Contact deleted successfully"), std::move(left),
                        ReviewOutcome::deleted));
}

}  // namespace contacts
