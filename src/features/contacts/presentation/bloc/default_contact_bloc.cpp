/*
 * Turns three events into back end calls, each emitting a loading state and then its outcome.
 * Choosing a default writes the choice, reads the number's contacts again, carries the result into
 * the local cache, and then either ends in success or hands over to the call mapping. The handlers
 * are coroutines that share only the ports: each copies the port it awaits into a local first, and
 * lets OwnerGone pass on so that no state is emitted for it.
 */
#include "features/contacts/presentation/bloc/default_contact_bloc.h"

#include <QSet>

#include "loggers/app_logger.h"
#include "services/contact_lookup_service.h"

namespace contacts {

using app_logger::Log;

namespace {

QString errorOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A contact without the flag counts as not default.
bool isDefault(const graphql::Contact& c) { return c.defaultContact.value_or(false); }

void logContacts(const std::vector<graphql::Contact>& contacts) {
  for (const graphql::Contact& c : contacts) {
    Log::d(QStringLiteral("DefaultContactBloc: contact ") + c.id + QStringLiteral(" ") + c.firstName.value_or(QString()) +
           QStringLiteral(" ") + c.lastName.value_or(QString()) + QStringLiteral(", default: ") +
           (isDefault(c) ? QStringLiteral("true") : QStringLiteral("false")));
  }
}

// Duplicates show as a set smaller than the list: ids a, b, a give 3 total and 2 unique. The list
// itself is left as it came.
void logLoaded(const std::vector<graphql::Contact>& contacts) {
  Log::d(QStringLiteral("DefaultContactBloc: found %1 contacts").arg(contacts.size()));
  QSet<QString> ids;
  int defaults = 0;
  for (const graphql::Contact& c : contacts) {
    ids.insert(c.id);
    if (isDefault(c)) ++defaults;
  }
  if (ids.size() != qsizetype(contacts.size())) {
    Log::d(QStringLiteral("DefaultContactBloc: WARNING - Found duplicate contact IDs: %1 total, %2 unique")
               .arg(contacts.size())
               .arg(ids.size()));
  }
  if (defaults > 1) Log::d(QStringLiteral("DefaultContactBloc: WARNING - Multiple contacts marked as default: %1").arg(defaults));
  logContacts(contacts);
}

// This only writes to the log; onSelect emits the fresh list whatever is found here.
void logSelectionCheck(const std::vector<graphql::Contact>& contacts, const QString& chosen) {
  QStringList marked;
  for (const graphql::Contact& c : contacts)
    if (isDefault(c)) marked << c.id;
  if (marked.size() == 1 && marked.front() == chosen) {
    Log::d(QStringLiteral("DefaultContactBloc: \u2705 SUCCESS - Contact ") + chosen + QStringLiteral(" is the default"));
  } else if (marked.size() > 1) {
    Log::d(QStringLiteral("DefaultContactBloc: \u274C ERROR - Multiple contacts marked as default: ") + marked.join(u','));
  } else if (marked.isEmpty()) {
    Log::d(QStringLiteral("DefaultContactBloc: \u274C ERROR - No contacts marked as default after selection"));
  }
  logContacts(contacts);
}

}  // namespace

// Kind, message and count are compared first, so the costlier JSON comparison runs only for lists
// of equal length. Order matters: the same contacts in another order make a different state.
bool operator==(const DefaultContactState& a, const DefaultContactState& b) {
  if (a.kind != b.kind || a.message != b.message || a.contacts.size() != b.contacts.size()) return false;
  for (size_t i = 0; i < a.contacts.size(); ++i)
    if (a.contacts[i].toJson() != b.contacts[i].toJson()) return false;
  return true;
}

// The service and the mapping function get a default here, so the handlers use them without a
// check. The repository and updateCallOnScreen may stay empty and are tested where they are used.
DefaultContactBloc::DefaultContactBloc(DefaultContactPorts ports)
    : Bloc(DefaultContactState::initial()), ports_(std::move(ports)) {
  if (!ports_.service) ports_.service = std::make_shared<services::DefaultContactService>();
  if (!ports_.saveContactMapping) {
    ports_.saveContactMapping = [](QString callId, QString contactId) -> QCoro::Task<bool> {
      // The mapping service lives in the coroutine's own frame, so it lasts until the awaited save
      // has finished.
      services::ContactMappingService mapping;
      const bool saved = co_await mapping.saveContactMappingWithCallId(callId, contactId);
      co_return saved;
    };
  }
  // The handlers take their event by value and move it into the coroutine, so its strings outlive
  // the dispatch while a request is pending.
  on<LoadContactsByPhoneNumber>([this](LoadContactsByPhoneNumber e) -> QCoro::Task<> { return onLoad(std::move(e)); });
  on<OnSelectDefaultContactEvent>([this](OnSelectDefaultContactEvent e) -> QCoro::Task<> { return onSelect(std::move(e)); });
  on<SaveContactMappingEvent>([this](SaveContactMappingEvent e) -> QCoro::Task<> { return onSaveMapping(std::move(e)); });
}

QCoro::Task<> DefaultContactBloc::onLoad(LoadContactsByPhoneNumber e) {
  auto alive = guard();
  emit(DefaultContactState::loading());
  const auto service = ports_.service;
  try {
    std::vector<graphql::Contact> contacts =
        co_await alive(service->getContactsByPhoneNumber(e.phoneNumber, graphql::FetchPolicy::networkOnly));
    // Logging comes before the emit, which moves the list away.
    logLoaded(contacts);
    emit(DefaultContactState::loaded(std::move(contacts)));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    emit(DefaultContactState::error(QStringLiteral("Failed to load contacts: ") + errorOf(ex)));
  }
}

QCoro::Task<> DefaultContactBloc::onSelect(OnSelectDefaultContactEvent e) {
  auto alive = guard();
  emit(DefaultContactState::loading());
  const auto service = ports_.service;
  try {
    const bool set = co_await alive(service->setDefaultContact(e.contactId, e.phoneNumber));
    // A refused choice stops here, before the cache or the call mapping is touched.
    if (!set) {
      emit(DefaultContactState::error(QStringLiteral("Failed to set default contact")));
      co_return;
    }
    // The fresh rows carry who set the default, which the stored contacts take too.
    std::vector<graphql::Contact> fresh =
        co_await alive(service->getContactsByPhoneNumber(e.phoneNumber, graphql::FetchPolicy::networkOnly));
    // The cache takes the fresh rows while they are still here; the emit below moves them into the
    // state.
    updateStoredContacts(fresh, e.contactId);
    logSelectionCheck(fresh, e.contactId);
    emit(DefaultContactState::loaded(std::move(fresh)));
    // Without a call to map, the loaded list is followed by success at once. With a call id,
    // onSaveMapping emits the final success or error instead, after a loading state of its own.
    if (!e.cdrCallId || e.cdrCallId->isEmpty()) {
      emit(DefaultContactState::success());
    } else {
      add(SaveContactMappingEvent{*e.cdrCallId, e.contactId});
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    emit(DefaultContactState::error(QStringLiteral("Failed to set default contact: ") + errorOf(ex)));
  }
}

// Looks up the stored contacts by the ids of the fresh rows and saves them back. An exception is
// only logged, so a cache failure does not turn a choice the back end accepted into an error.
void DefaultContactBloc::updateStoredContacts(const std::vector<graphql::Contact>& rows, const QString& chosenId) {
  if (!ports_.repository) return;
  try {
    QStringList ids;
    for (const graphql::Contact& row : rows) ids << row.id;
    ContactList stored = ports_.repository->storedContacts(ids);
    for (entities::Contact& c : stored) {
      for (const graphql::Contact& row : rows) {
        if (row.id != c.id) continue;
        // The flag comes from the chosen id, not from the row, so of the matched contacts only the
        // chosen one ends up as default and an earlier default is cleared.
        c.defaultContact = c.id == chosenId;
        c.defaultSetByUserId = row.defaultSetByUserId;
        c.defaultSetByFullName = row.defaultSetByFullName;
        break;
      }
    }
    ports_.repository->saveContacts(stored);
  } catch (const std::exception& ex) {
    Log::d(QStringLiteral("DefaultContactBloc: the stored contacts keep their default: ") + errorOf(ex));
  }
}

QCoro::Task<> DefaultContactBloc::onSaveMapping(SaveContactMappingEvent e) {
  auto alive = guard();
  emit(DefaultContactState::loading());
  const auto save = ports_.saveContactMapping;
  const auto update = ports_.updateCallOnScreen;
  try {
    const bool saved = co_await alive(save(e.callId, e.contactId));
    if (!saved) {
      emit(DefaultContactState::error(QStringLiteral("Failed to save contact mapping")));
      co_return;
    }
    // The call on screen changes only after the mapping was saved, and success waits until that
    // update is done.
    if (update) co_await alive(update(e.contactId));
    emit(DefaultContactState::success());
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    emit(DefaultContactState::error(QStringLiteral("Failed to save contact mapping: ") + errorOf(ex)));
  }
}

}  // namespace contacts
