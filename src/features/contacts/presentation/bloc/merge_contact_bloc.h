#pragma once
// The contact merge's state holder: one choice per field, then the merged contact written
// with the update (to the id of the contact that keeps it) and the other contact deleted
// when both exist on the service.

#include "core/bloc/bloc.h"
#include "features/contacts/domain/review_merge_contact.h"
#include "features/contacts/presentation/bloc/merge_contact_event.h"
#include "features/contacts/presentation/bloc/merge_contact_state.h"

namespace contacts {

// Told when the update saved the merged contact but the other contact stayed.
inline QString mergedButNotDeletedText() {
  return QStringLiteral("The merged contact was saved, but the other contact could not be deleted.");
}

// One field row of the merge screen: its label and each contact's value as shown
// (none: absent).
struct MergeFieldRow {
  MergeField field;
  QString label;
  std::optional<QString> newValue;
  std::optional<QString> existingValue;
  std::optional<bool> flag;
  friend bool operator==(const MergeFieldRow&, const MergeFieldRow&) = default;
};
// The rows shown, in order: a row whose two values are both absent or empty is left out.
std::vector<MergeFieldRow> mergeFieldRows(const MergeContactState& s);
// "Merge and Delete" may be pressed: first name, last name and primary phone chosen.
bool mergeEnabled(const MergeContactState& s);
// The toast that stops "Merge and Delete" before anything is sent, or none.
std::optional<QString> mergeRefusal(const MergeContactState& s, bool isAdmin);
// The update input of the merged contact. A field not chosen keeps the value of the
// contact that keeps its id, and so do its phones past the third.
graphql::InputNonCrmUpdateContactInput mergedContactInput(const MergeContactState& s);

class MergeContactBloc : public core::bloc::Bloc<MergeContactState> {
 public:
  MergeContactBloc(ReviewMergeContactUseCase useCase, entities::Contact newContact, entities::Contact existingContact,
                   QObject* parent = nullptr);
  graphql::InputNonCrmUpdateContactInput prepareContact() const { return mergedContactInput(state()); }

 private:
  template <MergeField F>
  void onField() {
    on<MergeFieldChangedEvent<F>>([this](const MergeFieldChangedEvent<F>& e) {
      MergeContactState s = state();
      s.flag(F) = e.value;
      emit(std::move(s));
    });
  }
  template <int... I>
  void onFields(std::integer_sequence<int, I...>) {
    (onField<MergeField(I)>(), ...);
  }
  QCoro::Task<> _onMergeSaveSimilarContactEvent(const MergeSubmitContactEvent&);
  void withStatus(merge_contact_state::EContactStatus status, std::optional<QString> text = std::nullopt);

  ReviewMergeContactUseCase useCase_;
  const entities::Contact newContact_;
};

}  // namespace contacts
