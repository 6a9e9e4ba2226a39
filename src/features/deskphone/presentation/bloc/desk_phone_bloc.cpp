/*
 * Carries a desk-phone click-to-call from placing it, through loading the categories for its note,
 * to saving note and category. A request must pass the device, login and number checks before
 * onC2C looks up the contact, asks the use case for the call and queues a category fetch. onFetch
 * raises fetchGeneration_, as onC2C and the panel's calls do, and drops a reply that a newer step
 * has overtaken. onApply saves both parts, emits the outcome and queues the reset, which also
 * forgets entityType_.
 */
#include "features/deskphone/presentation/bloc/desk_phone_bloc.h"

#include "bloc/deeplink_handler.h"
#include "features/deskphone/data/desk_phone_repository_impl.h"
#include "loggers/app_logger.h"
#include "services/service_support.h"

namespace deskphone {

using categories::Category;
using categories::SaveResult;
using services::console;

namespace {

QString describe(const SaveResult& r) {
  return QStringLiteral("{message: %1, success: %2}").arg(r.message, r.success ? QStringLiteral("true") : QStringLiteral("false"));
}

// Compares without regard to case, so "Shared" matches too. onFetch asks for categories without a
// filter when the entity is one of these.
bool isGenericEntity(const QString& type) {
  const QString t = type.toLower();
  return t == u"local" || t == u"private" || t == u"unknown" || t == u"shared";
}

// An absent value stays absent and an empty one stays empty. Only characters of the control
// category go: "12", a tab and "34" become "1234", while ordinary blanks are kept.
std::optional<QString> withoutControls(const std::optional<QString>& v) {
  if (!v) return v;
  QString out;
  out.reserve(v->size());
  for (const QChar c : *v)
    if (c.category() != QChar::Other_Control) out.append(c);
  return out;
}

}  // namespace

DeskPhoneC2CCallEvent DeskPhoneBloc::cleaned(DeskPhoneC2CCallEvent e) {
  // The list has to name every field of the event: one added to the struct but not here would
  // reach onC2C with its control characters.
  for (std::optional<QString>* f : {&e.number, &e.contactId, &e.contactFullName, &e.contactFirstName, &e.contactLastName,
                                    &e.bullhornContactId, &e.vincereContactId, &e.salesForceContactId,
                                    &e.contactDeepLinkUrl, &e.extensionC2cMode, &e.crmContactId})
    *f = withoutControls(*f);
  return e;
}

// The base is built first and reads ports.notes while ports is still whole; only then is ports
// moved into deskPorts_.
DeskPhoneBloc::DeskPhoneBloc(DeskPhoneBlocPorts ports, std::shared_ptr<categories::CategoryUseCase> categoryUseCase,
                             std::shared_ptr<C2cDeskPhoneUseCase> c2cUseCase, QObject* parent)
    : NotesCategoryBloc(ports.notes, std::move(categoryUseCase), parent),
      deskPorts_(std::move(ports)),
      c2c_(std::move(c2cUseCase)) {
  logName_ = QStringLiteral("DeskPhoneBloc");
  if (!c2c_) c2c_ = std::make_shared<C2cDeskPhoneUseCase>(std::make_shared<DeskPhoneRepositoryImpl>());
  on<DeskPhoneC2CCallEvent>([this](DeskPhoneC2CCallEvent e) { return onC2C(std::move(e)); });
  on<DeskPhoneCategoryFetchEvent>([this](DeskPhoneCategoryFetchEvent e) { return onFetch(std::move(e)); });
  // Apply and reset replace the notes panel holder's: every apply ends the call's note.
  on<OnApplyClickedEvent>([this](OnApplyClickedEvent e) { return onApply(std::move(e)); });
  on<ResetDeskphoneNote>([this](const ResetDeskphoneNote&) { resetNote(); });
}

void DeskPhoneBloc::deskPhoneCallFailedResetToDialPad() {
  if (deskPorts_.callInitial) deskPorts_.callInitial();
}

QCoro::Task<std::optional<QString>> DeskPhoneBloc::loadCrmConfiguration() {
  auto alive = guard();
  try {
    if (!deskPorts_.crmIntegrationName) co_return std::nullopt;
    // The copy lives in the coroutine's frame, so the callable lasts through the wait even if the
    // holder and its ports do not.
    auto load = deskPorts_.crmIntegrationName;
    const std::optional<QString> name = co_await alive(load());
    co_return name;
  } catch (const core::OwnerGone&) {
    // Passed on, not logged as a failed load: swallowed here, it would let onC2C resume and write
    // members of a holder that is gone.
    throw;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error loading CRM configuration: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

QCoro::Task<> DeskPhoneBloc::onC2C(DeskPhoneC2CCallEvent raw) {
  auto alive = guard();
  const DeskPhoneC2CCallEvent e = cleaned(std::move(raw));
  // An unset port counts as "not the desk phone", so the handler then leaves the call alone.
  const bool deskPhone = deskPorts_.isDeskPhoneC2CDefaultDevice && deskPorts_.isDeskPhoneC2CDefaultDevice();
  // A softphone user's click-to-call is the call screens' alone: nothing of it is touched here.
  if (!deskPhone) {
    console(QStringLiteral("DeskPhoneBloc: the softphone places this click-to-call"));
    co_return;
  }
  if (!deskPorts_.isLoggedIn || !deskPorts_.isLoggedIn()) {
    console(QStringLiteral("DeskPhoneBloc: AppReadyToDialState not ready yet"));
    deskPhoneCallFailedResetToDialPad();
    if (deskPorts_.resetC2CContactId) deskPorts_.resetC2CContactId();
    co_return;
  }
  // Requests also come from elsewhere than the checked link: a number that is no dial
  // string never reaches the back end.
  if (!e.number || !bloc::isDialString(*e.number)) {
    app_logger::Log::d(QStringLiteral("DeskPhoneBloc: refused a click-to-call without a dialable number"));
    deskPhoneCallFailedResetToDialPad();
    if (deskPorts_.resetC2CContactId) deskPorts_.resetC2CContactId();
    co_return;
  }
  // Overtakes any category fetch still running for an earlier call, so its late reply cannot fill
  // this call's list while the look-up and the call are awaited.
  ++fetchGeneration_;

  // Any program can open a link: its contact id and name are the sender's word. The
  // call is placed and noted against a contact only when the look-up confirms it.
  QString contactId;
  QString contactName;
  const bool restricted = ports_.crmContactsRestricted && ports_.crmContactsRestricted().value_or(false);
  if (e.extensionC2cMode == QStringLiteral("C2C")) {
    // The size counts characters. An extension such as "1234" has four, so it skips the look-up
    // and is dialled with an empty contact id and name.
    if (e.number->size() >= 7 && deskPorts_.lookupContact) {
      bloc::ContactPhoneLookup options;
      options.localContactsOnly = restricted;
      // The link's CRM id serves only as a hint to the look-up; the id and name used below come
      // from the contact found.
      options.externalContactId = e.crmContactId.value_or(QString());
      auto lookup = deskPorts_.lookupContact;
      const QString number = *e.number;
      const std::optional<entities::Contact> found = co_await alive(lookup(number, options));
      if (found) {
        contactId = found->id;
        // Trimming removes the joining blank when one part is missing: no first name and "Lee"
        // give "Lee", not " Lee".
        contactName = (found->firstName.value_or(QString()) + u' ' + found->lastName.value_or(QString())).trimmed();
        // The id alone: a name is the user's, not the log's.
        app_logger::Log::d(QStringLiteral("DeskPhoneBloc: C2C mode contact lookup resolved to: (id: ") + contactId +
                           QStringLiteral(")"));
      } else {
        app_logger::Log::d(
            QStringLiteral("DeskPhoneBloc: C2C mode contact lookup found no match or was blocked by CRM restrictions"));
      }
    }
  } else {
    app_logger::Log::d(QStringLiteral("DeskPhoneBloc: Skipping contact lookup for non-C2C mode: ") +
                       e.extensionC2cMode.value_or(QStringLiteral("null")));
  }
  // Passed on even when empty, so the port also hears that no contact was confirmed.
  if (deskPorts_.setC2CContactId) deskPorts_.setC2CContactId(contactId);

  const QString from = deskPorts_.defaultOutboundCallerId ? deskPorts_.defaultOutboundCallerId().value_or(QString()) : QString();
  const QString to = *e.number;
  QCoro::Task<std::optional<QString>> create = c2c_->createDeskPhoneCall(contactId, contactName, from, to);
  const std::optional<QString> callId = co_await alive(std::move(create));
  console(QStringLiteral("DeskPhoneBloc: DeskPhoneCallId : ") + callId.value_or(QStringLiteral("null")));
  if (!callId) {
    deskPhoneCallFailedResetToDialPad();
    if (deskPorts_.resetC2CContactId) deskPorts_.resetC2CContactId();
  }
  crmIntegrationName_ = co_await loadCrmConfiguration();
  // A link containing "candidate" in lower case gives CANDIDATE; any other link, or none, gives
  // CONTACT.
  entityType_ = e.contactDeepLinkUrl && e.contactDeepLinkUrl->contains(QStringLiteral("candidate"))
                    ? QStringLiteral("CANDIDATE")
                    : QStringLiteral("CONTACT");
  add(DeskPhoneCategoryFetchEvent{entityType_, crmIntegrationName_});
}

QCoro::Task<> DeskPhoneBloc::onFetch(DeskPhoneCategoryFetchEvent e) {
  auto alive = guard();
  // Each fetch remembers its own number. If this one takes 5 and panelLoaded then raises the
  // counter to 6, the reply finds 5 against 6 and is dropped.
  const quint64 generation = ++fetchGeneration_;
  // The filter follows the holder's current entity; the event's own entity only tells
  // takeCategories whether there was one.
  std::optional<QString> filter = entityType_;
  if (filter && isGenericEntity(*filter)) filter.reset();
  QCoro::Task<std::vector<Category>> request = useCase_->fetchCategories(filter);
  std::vector<Category> fetched = co_await alive(std::move(request));
  // A newer click-to-call or panel opening owns the list now.
  if (generation != fetchGeneration_) co_return;
  takeCategories(std::move(fetched), e.crmIntegrationName, e.entity.has_value());
}

QCoro::Task<> DeskPhoneBloc::onApply(OnApplyClickedEvent e) {
  auto alive = guard();
  if (ports_.track) ports_.track(QStringLiteral("Save Notes"));
  console(QString::fromStdString(e.note.toJson().dump()));
  // Copied before the first wait, because the user's choice can change while the saves run.
  const std::optional<Category> chosen = chosen_;
  const std::optional<QString> name = chosen ? std::optional<QString>(chosen->name) : std::nullopt;
  const std::optional<QString> entity = chosen ? chosen->entity : std::nullopt;
  const std::optional<QString> externalId = chosen ? chosen->externalId : std::nullopt;
  // QCoro tasks start when they are created, so both saves are under way before the first is
  // awaited, and a note that is refused does not hold back the category. A queue call files its
  // category under the interaction id, any other call under the note's session id.
  QCoro::Task<SaveResult> noteSave = useCase_->createNote(e.note, entity, externalId);
  QCoro::Task<SaveResult> categorySave = isQueueCall_ ? useCase_->createQueueCategory(name, interactionId_)
                                                      : useCase_->createCallCategory(e.note.sessionId, name);
  const SaveResult noteResult = co_await alive(std::move(noteSave));
  const SaveResult categoryResult = co_await alive(std::move(categorySave));
  app_logger::Log::d(QStringLiteral("DeskPhoneBloc: Notes: ") + describe(noteResult) + QStringLiteral(", Call Category: ") +
                     describe(categoryResult));
  // Emitted before the reset is queued, so listeners receive the outcome together with the note it
  // belongs to.
  emit(NoteSavedOrFailedState{noteResult.success, noteResult.message, e.note});
  add(ResetDeskphoneNote{});
  if (ports_.showToast) {
    ports_.showToast(noteResult.success ? kSaved : kNotSaved);
    // The note is filed but its category is not: the user must know which part failed.
    if (noteResult.success && !categoryResult.success) ports_.showToast(kSomethingWentWrong);
  }
}

void DeskPhoneBloc::resetNote() {
  reset();
  // The base knows nothing of this field. Left set, it would be picked up as the previous entity
  // by the next panel that opens without one of its own.
  entityType_.reset();
}

}  // namespace deskphone
