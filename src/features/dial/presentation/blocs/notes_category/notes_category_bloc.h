#pragma once
// The state of the notes panel of a call: the categories offered, the one chosen, the
// note being typed and the draft kept while the call runs; saving the draft on the
// device during the call and the note with its category to the back end after it.
// Lives as long as the signed-in shell, so a draft typed during a call is shown
// again when the panel reopens after it.

#include "core/bloc/bloc.h"
#include "features/dial/domain/categories/category_repository.h"
#include "features/dial/presentation/blocs/notes_category/notes_category_event.h"
#include "features/dial/presentation/blocs/notes_category/notes_category_state.h"

#include <functional>
#include <memory>
#include <optional>

namespace notes_category {

// What the panel reads of the current call.
struct NotesCall {
  bool present = false;
  bool confirmed = false;
  QString platformCallId;
  std::optional<QString> contactId;
  std::optional<QString> contactEntity;
  // The first participant of the call's session.
  std::optional<QString> participantId;
  std::optional<QString> participantNumber;
  std::optional<QString> participantEntity;
};

// The live feed's entry of the user's own current call, as far as a note reads it.
struct OwnLiveFeedEntry {
  QString calleeNumber;
  std::optional<QString> contactId;
};

// What the panel was opened with.
struct NotesPanelInputs {
  QString sessionId;
  std::optional<QString> contactId;
  std::optional<QString> participantPhoneNumber;
  std::optional<QString> contactEntityType;
};

// A note built from the current call with the category name and the text given.
entities::Note noteFromCall(const NotesCall& call, const std::optional<QString>& category, const QString& text);

struct NotesCategoryPorts {
  // Whether the CRM-contacts feature is restricted for the user; none when the user
  // state holder cannot be reached.
  std::function<std::optional<bool>()> crmContactsRestricted;
  std::function<void(const QString& event)> track;
  std::function<void(const QString& message)> showToast;
};

class NotesCategoryBloc : public core::bloc::Bloc<NotesCategoryState> {
 public:
  static inline const QString kSaved = QStringLiteral("Your note was saved successfully.");
  static inline const QString kNotSaved = QStringLiteral("Sorry, this note can not be saved.");
  static inline const QString kCategoryNotSaved =
      QStringLiteral("Your note was saved, but the call category could not be saved.");

  NotesCategoryBloc(NotesCategoryPorts ports, std::shared_ptr<categories::CategoryUseCase> useCase = nullptr,
                    QObject* parent = nullptr);

  void setSessionId(const QString& id);
  void checkIfCurrentCallIsQueueCall(std::optional<bool> isQueueCall, const QString& interactionId);
  bool isVincereIntegration() const;

  // The categories the drop-down lists: all, or for Vincere only those with an entity.
  std::vector<categories::Category> shownCategories() const;
  // A draft of another call than `sessionId` (when that is known) is dropped with the
  // text typed for it: it must never be shown or sent with this call's contact.
  void dropDraftOfOtherCall(const QString& sessionId);
  // The note "Apply" sends after the call.
  entities::Note noteToApply(const NotesPanelInputs& panel, const QString& trimmedText,
                             const std::optional<OwnLiveFeedEntry>& liveFeed) const;

  const std::vector<categories::Category>& categories() const { return categories_; }
  const std::optional<categories::Category>& chosenCategory() const { return chosen_; }
  const std::optional<QString>& noteText() const { return noteText_; }
  const std::optional<entities::Note>& draftNote() const { return draft_; }
  const QString& sessionId() const { return sessionId_; }
  bool isQueueCall() const { return isQueueCall_; }
  const QString& queueInteractionId() const { return interactionId_; }
  const std::optional<QString>& crmIntegrationName() const { return crmIntegrationName_; }

 protected:
  // The desk-phone calls' holder builds on this one: the same fields and note editing,
  // its own click-to-call, fetch and apply.
  void keepDraft(const entities::Note& note);
  void reset();
  // Takes a fetched list and chooses from it: the draft's category (else the first), else
  // without an entity none for Vincere and the first otherwise, else the first; then emits.
  void takeCategories(std::vector<categories::Category> fetched, std::optional<QString> crmIntegrationName,
                      bool hasEntity);
  // The name the console lines start with.
  QString logName_ = QStringLiteral("NotesCategoryBloc");

 private:
  QCoro::Task<> onFetch(CategoryFetchEvent e);
  QCoro::Task<> onApply(OnApplyClickedEvent e);

 protected:
  NotesCategoryPorts ports_;
  std::shared_ptr<categories::CategoryUseCase> useCase_;
  std::optional<QString> crmIntegrationName_;
  std::vector<categories::Category> categories_;
  std::optional<categories::Category> chosen_;
  std::optional<QString> noteText_;
  std::optional<entities::Note> draft_;
  QString sessionId_;
  bool isQueueCall_ = false;
  QString interactionId_;
};

}  // namespace notes_category
