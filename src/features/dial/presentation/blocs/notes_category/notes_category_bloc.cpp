/*
 * Keeps the notes panel's data for one call at a time and turns panel events into state changes.
 * Handlers registered in the constructor update the shared choice, text and draft, then most of
 * them emit a state. A fetch fills the category list and picks an entry from it; applying sends
 * the note and the category as two saves and calls reset() once the note is stored. The session
 * id, queue flag and interaction id come in through setters and must be set before the note is
 * built or applied.
 */
#include "features/dial/presentation/blocs/notes_category/notes_category_bloc.h"

#include "core/time/date_time.h"
#include "features/dial/data/categories/category_repository_impl.h"
#include "loggers/app_logger.h"
#include "services/service_support.h"

namespace notes_category {

using categories::Category;
using categories::SaveResult;
using services::console;

namespace {

QString describe(const SaveResult& r) {
  // Passing both values to one arg() call fills the markers in a single pass, so a "%2" inside the
  // message stays as it is.
  return QStringLiteral("{message: %1, success: %2}").arg(r.message, r.success ? QStringLiteral("true") : QStringLiteral("false"));
}

// These types do not narrow the category list, so onFetch() asks without a filter for them. Case
// is ignored: "Local" counts as "local".
bool isGenericEntity(const QString& type) {
  const QString t = type.toLower();
  return t == u"local" || t == u"private" || t == u"unknown" || t == u"shared";
}

// Treats an empty string as absent, so that a following value_or() moves on to the next source.
std::optional<QString> nonEmpty(const std::optional<QString>& v) {
  return v && !v->isEmpty() ? v : std::nullopt;
}

}  // namespace

entities::Note noteFromCall(const NotesCall& call, const std::optional<QString>& category, const QString& text) {
  entities::Note n;
  n.sessionId = call.present ? call.platformCallId : QString();
  n.callCategory = category.value_or(QString());
  if (call.present) {
    // An empty contact id falls back too: contactId "" with participantId "p7" gives "p7", and
    // with neither the field is empty.
    n.contactId = nonEmpty(call.contactId).value_or(call.participantId.value_or(QString()));
    n.participantPhoneNumber = call.participantNumber.value_or(QString());
  } else {
    n.contactId = QString();
    n.participantPhoneNumber = QString();
  }
  n.notes = text;
  n.subject = QStringLiteral("Call Note");
  n.interactionType = QStringLiteral("CallNotes");
  return n;
}

NotesCategoryBloc::NotesCategoryBloc(NotesCategoryPorts ports, std::shared_ptr<categories::CategoryUseCase> useCase,
                                     QObject* parent)
    : Bloc(CategoryInitial{}, parent), ports_(std::move(ports)), useCase_(std::move(useCase)) {
  // A use case passed in wins; the one built on the repository is made only when none was given.
  // The handlers below rely on useCase_ being set.
  if (!useCase_)
    useCase_ = std::make_shared<categories::CategoryUseCase>(std::make_shared<categories::CategoryRepositoryImpl>());
  on<CategoryFetchEvent>([this](CategoryFetchEvent e) { return onFetch(std::move(e)); });
  on<CategorySelectedEvent>([this](const CategorySelectedEvent& e) {
    chosen_ = e.category;
    keepDraft(e.note);
    emit(CategorySelectedState{e.category});
  });
  on<OnNoteChangeEvent>([this](const OnNoteChangeEvent& e) {
    noteText_ = e.text;
    keepDraft(e.note);
    emit(NoteEnteredState{e.text});
  });
  on<OnSaveDraftClickedEvent>([this](const OnSaveDraftClickedEvent& e) {
    keepDraft(e.note);
    if (ports_.track) ports_.track(QStringLiteral("Save Notes Draft"));
    emit(NoteSavingDraftState{e.note});
  });
  on<OnApplyClickedEvent>([this](OnApplyClickedEvent e) { return onApply(std::move(e)); });
  on<ResetNoteEvent>([this](const ResetNoteEvent&) { reset(); });
}

void NotesCategoryBloc::setSessionId(const QString& id) {
  // An empty id leaves the stored one in place; reset() is what clears it.
  if (!id.isEmpty()) sessionId_ = id;
  console(QStringLiteral("Note SessionId: ") + id);
}

void NotesCategoryBloc::checkIfCurrentCallIsQueueCall(std::optional<bool> isQueueCall, const QString& interactionId) {
  isQueueCall_ = isQueueCall.value_or(false);
  interactionId_ = interactionId;
  console(logName_ + QStringLiteral(": isQueueCall: ") + (isQueueCall_ ? QStringLiteral("true") : QStringLiteral("false")) +
          QStringLiteral(", interactionId: ") + interactionId);
}

// A restriction that is known and true overrides the integration name. Without the port, or when
// it answers none, the name alone decides, compared without regard to case.
bool NotesCategoryBloc::isVincereIntegration() const {
  if (ports_.crmContactsRestricted) {
    if (const std::optional<bool> restricted = ports_.crmContactsRestricted(); restricted && *restricted) return false;
  }
  return crmIntegrationName_ && crmIntegrationName_->toLower() == u"vincere";
}

std::vector<Category> NotesCategoryBloc::shownCategories() const {
  if (!isVincereIntegration()) return categories_;
  std::vector<Category> out;
  for (const Category& c : categories_)
    if (c.entity && !c.entity->isEmpty()) out.push_back(c);
  return out;
}

void NotesCategoryBloc::keepDraft(const entities::Note& note) {
  // A note without a session id cannot be matched to a call later, so it leaves the kept draft
  // untouched.
  if (!note.sessionId.isEmpty()) draft_ = note;
}

void NotesCategoryBloc::dropDraftOfOtherCall(const QString& sessionId) {
  // With a draft for "s1", the id "s2" clears draft and text, while "s1" or an empty id changes
  // nothing.
  if (sessionId.isEmpty() || !draft_ || draft_->sessionId == sessionId) return;
  console(QStringLiteral("NotesCategoryBloc: the draft of another call was dropped"));
  draft_.reset();
  noteText_.reset();
}

entities::Note NotesCategoryBloc::noteToApply(const NotesPanelInputs& panel, const QString& trimmedText,
                                              const std::optional<OwnLiveFeedEntry>& liveFeed) const {
  // The id set through setSessionId() goes before the one the panel was opened with; the draft is
  // matched against the result.
  const QString session = !sessionId_.isEmpty() ? sessionId_ : panel.sessionId;
  const QString number = nonEmpty(panel.participantPhoneNumber)
                             .value_or(liveFeed ? liveFeed->calleeNumber : QString());
  // The panel's contact comes first, then the live feed's, then an empty string. An empty panel
  // value counts as missing.
  const QString panelContact =
      nonEmpty(panel.contactId).value_or(liveFeed ? liveFeed->contactId.value_or(QString()) : QString());
  const QString category = chosen_ ? chosen_->name : QString();
  // A draft of another call never lends this note its contact.
  const bool ownDraft = draft_ && draft_->sessionId == session;
  // Starting from a copy keeps the draft's fields that are not overwritten below, such as its
  // subject. Text, category and number are replaced by the current ones.
  entities::Note n = ownDraft ? *draft_ : entities::Note{};
  if (!ownDraft) {
    n.subject = QStringLiteral("Call Note");
    n.interactionType = QStringLiteral("CallNotes");
  }
  n.sessionId = session;
  n.notes = trimmedText;
  n.callCategory = category;
  n.participantPhoneNumber = number;
  // Here the order turns round: the contact stored in the call's own draft goes before the
  // panel's.
  n.contactId = ownDraft ? nonEmpty(draft_->contactId).value_or(panelContact) : panelContact;
  return n;
}

QCoro::Task<> NotesCategoryBloc::onFetch(CategoryFetchEvent e) {
  auto alive = guard();
  std::optional<QString> filter = e.entityType;
  // Only the filter is dropped. e.entityType keeps its value, so "local" fetches the unfiltered
  // list but still reaches takeCategories() as having an entity.
  if (filter && isGenericEntity(*filter)) filter.reset();
  QCoro::Task<std::vector<Category>> request = useCase_->fetchCategories(filter);
  auto fetched = co_await alive(std::move(request));
  takeCategories(std::move(fetched), e.crmIntegrationName, e.entityType.has_value());
}

void NotesCategoryBloc::takeCategories(std::vector<Category> fetched, std::optional<QString> crmIntegrationName,
                                       bool hasEntity) {
  categories_ = std::move(fetched);
  // Must be stored before the choice below, because isVincereIntegration() reads it.
  crmIntegrationName_ = std::move(crmIntegrationName);
  const std::optional<Category> first = categories_.empty() ? std::nullopt : std::optional<Category>(categories_.front());
  if (draft_ && draft_->callCategory && !draft_->callCategory->isEmpty()) {
    // The first category stands unless a name matches exactly: a draft with "Sales" and a list of
    // "Support" and "Billing" ends with "Support".
    chosen_ = first;
    for (const Category& c : categories_)
      if (c.name == *draft_->callCategory) {
        chosen_ = c;
        break;
      }
  } else if (!hasEntity) {
    chosen_ = isVincereIntegration() ? std::nullopt : first;
  } else {
    chosen_ = first;
  }
  emit(CategoryLoadedState{categories_});
}

QCoro::Task<> NotesCategoryBloc::onApply(OnApplyClickedEvent e) {
  auto alive = guard();
  if (ports_.track) ports_.track(QStringLiteral("Save Notes"));
  // Copied before the first co_await, since another event may change chosen_ while the saves are
  // running.
  const std::optional<Category> chosen = chosen_;
  const std::optional<QString> name = chosen ? std::optional<QString>(chosen->name) : std::nullopt;
  const std::optional<QString> entity = chosen ? chosen->entity : std::nullopt;
  const std::optional<QString> externalId = chosen ? chosen->externalId : std::nullopt;
  // Both saves run at once.
  QCoro::Task<SaveResult> noteSave = useCase_->createNote(e.note, entity, externalId);
  // A queue call's category is filed under the interaction id, another call's under the note's
  // session id. An unset choice is passed on as no name.
  QCoro::Task<SaveResult> categorySave = isQueueCall_ ? useCase_->createQueueCategory(name, interactionId_)
                                                      : useCase_->createCallCategory(e.note.sessionId, name);
  const SaveResult noteResult = co_await alive(std::move(noteSave));
  const SaveResult categoryResult = co_await alive(std::move(categorySave));
  console(QStringLiteral("NotesCategoryBloc: NoteService response: ") + describe(noteResult));
  console(QStringLiteral("NotesCategoryBloc: CallCategoryService response: ") + describe(categoryResult));
  app_logger::Log::d(QStringLiteral("NotesCategoryBloc: Notes: ") + describe(noteResult) +
                     QStringLiteral(", Call Category: ") + describe(categoryResult));
  entities::Note saved = e.note.copyWith({.createdDateTime = core::DateTime::now().toIso8601String()});
  // The outcome reported is that of the note alone. A failed category save shows in the log and
  // the toast, and does not stop the reset.
  emit(NoteSavedOrFailedState{noteResult.success, noteResult.message, saved});
  // A failed save keeps the typed text and the draft for another try.
  if (noteResult.success) reset();
  if (ports_.showToast) {
    // A failed note decides the message whatever became of the category: false and true gives
    // kNotSaved, true and false gives kCategoryNotSaved.
    ports_.showToast(!noteResult.success      ? kNotSaved
                     : categoryResult.success ? kSaved
                                              : kCategoryNotSaved);
  }
}

// Keeps the fetched categories and the integration name, so the next note can start from the first
// category without another fetch. It emits no state itself.
void NotesCategoryBloc::reset() {
  chosen_ = categories_.empty() ? std::nullopt : std::optional<Category>(categories_.front());
  noteText_.reset();
  draft_.reset();
  sessionId_.clear();
  isQueueCall_ = false;
  interactionId_.clear();
  console(QStringLiteral("Previous note state has been cleared"));
}

}  // namespace notes_category
