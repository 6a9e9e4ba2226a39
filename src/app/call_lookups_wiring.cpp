/*
 * Answers the call state machine's questions about who is on the line. programCallLookups returns
 * a record of coroutines, most of which make a service for one request and await it. A look-up by
 * number has two paths: the cache-only one scans the stored contacts with storedContactsWithNumber
 * and picks one with chooseContact, and the other asks the back end. Questions about a live call
 * first copy what the services need with liveCallOf. A missing call or client gives an empty
 * answer, not an error.
 */
#include "app/call_lookups_wiring.h"

#include "app_storage/app_storage.h"
#include "graphql/request_options.h"
#include "loggers/app_logger.h"
#include "services/client/service_client.h"
#include "services/contact_lookup_service.h"
#include "services/contact_service.h"
#include "services/teammate_service.h"
#include "sip/call.h"


namespace app {

using app_logger::Log;

namespace {

// Drops spaces, brackets, dashes and the plus sign, so "+1 (555) 010-2030" becomes "15550102030"
// and differently written numbers can be compared.
QString digitsOf(const QString& number) {
  QString out;
  for (QChar c : number)
    if (c.isDigit()) out += c;
  return out;
}

// A national form (at least 7 digits) matches the international form it ends.
bool sameNumber(const QString& a, const QString& b) {
  // Numbers without digits match nothing, not even each other. "555-010-2030" gives 10 digits that
  // end "15550102030", so the two match; "911" does not match "1911", because 3 digits are too few
  // for the suffix rule.
  const QString da = digitsOf(a), db = digitsOf(b);
  if (da.isEmpty() || db.isEmpty()) return false;
  if (da == db) return true;
  const QString& shorter = da.size() < db.size() ? da : db;
  const QString& longer = da.size() < db.size() ? db : da;
  return shorter.size() >= 7 && longer.endsWith(shorter);
}

// Tries the plain list first, then the four forms of each detailed phone, skipping null entries
// and unset forms. One match is enough.
bool carries(const entities::Contact& c, const QString& number) {
  for (const QString& n : c.phoneNumbers)
    if (sameNumber(n, number)) return true;
  if (c.phones) {
    for (const auto& p : *c.phones) {
      if (!p) continue;
      for (const auto& n : {p->number, p->e164number, p->strippedNumber, p->nationalNumber})
        if (n && sameNumber(*n, number)) return true;
    }
  }
  return false;
}

// A case-sensitive substring test; a contact with no entity does not have the word.
bool entityHas(const entities::Contact& c, const char* word) {
  return c.entity && c.entity->contains(QLatin1String(word));
}

// Every policy other than cacheOnly becomes networkOnly. The one caller has already dealt with
// cacheOnly from the contacts file, so what it gets here is networkOnly.
graphql::FetchPolicy policyOf(bloc::ContactFetchPolicy p) {
  return p == bloc::ContactFetchPolicy::cacheOnly ? graphql::FetchPolicy::cacheOnly : graphql::FetchPolicy::networkOnly;
}

}  // namespace

std::vector<entities::Contact> storedContactsWithNumber(const QString& number) {
  std::vector<entities::Contact> out;
  // A number without digits could match no contact, so the file is not read for it.
  if (digitsOf(number).isEmpty()) return out;
  app_storage::AppStorage& storage = app_storage::AppStorage::instance();
  // One read of the file: contacts are also stored on a worker meanwhile.
  storage.contactsRealm().readTogether([&] {
    const auto all = storage.getContacts();
    const qint64 n = all.count();
    for (qint64 i = 0; i < n; ++i) {
      // Each stored row is turned into an entity before the test, and only the matching ones are
      // moved into the result, which keeps storage order.
      entities::Contact c = all.at(i).toContact();
      if (carries(c, number)) out.push_back(std::move(c));
    }
  });
  return out;
}

std::optional<entities::Contact> chooseContact(const std::vector<entities::Contact>& candidates,
                                               const bloc::ContactPhoneLookup& options) {
  // Takes the earliest candidate that passes, so the order of the list settles ties.
  const auto first = [&](auto pred) -> std::optional<entities::Contact> {
    for (const auto& c : candidates)
      if (pred(c)) return c;
    return std::nullopt;
  };
  // A given external id is decisive: if no candidate has it, the result is empty and no local or
  // default contact is tried. With local contacts only, a match whose entity is set but lacks
  // "Local" is refused, while one with no entity at all is kept.
  if (!options.externalContactId.isEmpty()) {
    auto chosen = first([&](const entities::Contact& c) { return c.externalContactId == options.externalContactId; });
    if (chosen && options.localContactsOnly && chosen->entity && !entityHas(*chosen, "Local")) return std::nullopt;
    return chosen;
  }
  // Here a contact without an entity does not count as local, and there is no fallback to the
  // default contact.
  if (options.localContactsOnly) return first([](const entities::Contact& c) { return entityHas(c, "Local"); });
  return first([](const entities::Contact& c) { return c.defaultContact.value_or(false); });
}

services::LiveCall liveCallOf(const sip::Call& call) {
  services::LiveCall live;
  live.outbound = call.direction == sip::CallDirectionEnum::OUTBOUND;
  live.remoteIdentity = call.remote_identity();
  live.sipCallId = call.sipCallId();
  live.orvixCallId = call.orvixCallId();
  // The record id stays unset when the call has none, so a service can tell a missing id from an
  // empty one. Participants are likewise filled only when the call has a session.
  if (!call.cdrCallId.isEmpty()) live.callRecordId = call.cdrCallId;
  if (call.session) live.participants = call.session->participants;
  return live;
}

entities::Teammate teammateOf(const services::TeammateModel& m) { return m.toEntity(); }

bloc::CallLookups programCallLookups() {
  bloc::CallLookups l;
  // The call pointer is taken by value and held by the coroutine while it is suspended. The
  // service and the live data are locals for the same reason: they last until the awaited request
  // ends.
  l.queryCallData = [](bloc::CallPtr call) -> QCoro::Task<std::optional<graphql::CallIdFragment>> {
    if (!call) co_return std::nullopt;
    services::CallIdService service;
    const services::LiveCall live = liveCallOf(*call);
    co_return co_await service.queryCallData(live);
  };
  l.fetchContactById = [](QString id) -> QCoro::Task<std::optional<entities::Contact>> {
    services::ContactLookupService service;
    co_return co_await service.fetchContactById(id);
  };
  l.fetchContactByPhoneNumber = [](QString number,
                                   bloc::ContactPhoneLookup options) -> QCoro::Task<std::optional<entities::Contact>> {
    if (options.fetchPolicy == bloc::ContactFetchPolicy::cacheOnly) {
      // What the program already holds of the number is its contacts file.
      try {
        // Reading the file may throw. Such a failure is logged and answered as no contact found,
        // so it does not travel into the code awaiting the look-up.
        co_return chooseContact(storedContactsWithNumber(number), options);
      } catch (const std::exception& e) {
        Log::e(QStringLiteral("CallBloc: contacts file look-up failed: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
      }
    }
    services::ContactLookupService service;
    // The lookup fields are filled by position: external id, policy, then local contacts only.
    services::ContactLookupService::PhoneLookup lookup{options.externalContactId, policyOf(options.fetchPolicy),
                                                      options.localContactsOnly};
    co_return co_await service.fetchContactByPhoneNumber(number, lookup);
  };
  l.findContactByPhoneNumber = [](bloc::CallPtr call, std::optional<QString> contactId,
                                  bool localContactsOnly) -> QCoro::Task<std::optional<entities::Contact>> {
    if (!call) co_return std::nullopt;
    services::ContactLookupService service;
    const services::LiveCall live = liveCallOf(*call);
    co_return co_await service.findContactByPhoneNumber(live, contactId, localContactsOnly);
  };
  l.queryContactIdWithCallId = [](QString platformCallId) -> QCoro::Task<std::optional<QString>> {
    services::ContactLookupService service;
    co_return co_await service.queryContactIdWithCallId(platformCallId);
  };
  l.getContactByContactId = [](QString contactId) -> QCoro::Task<std::optional<entities::Contact>> {
    services::ContactService service;
    co_return co_await service.getContactByContactId(contactId);
  };
  // Saving without a call is a quiet no-op.
  l.saveContactMapping = [](bloc::CallPtr call) -> QCoro::Task<> {
    if (!call) co_return;
    services::ContactMappingService service;
    const services::LiveCall live = liveCallOf(*call);
    co_await service.saveContactMapping(live);
  };
  l.fetchTeammates = [](int limit, QString search) -> QCoro::Task<std::vector<entities::Teammate>> {
    services::TeammateService service;
    // The text is present even when the search is empty, so the service receives an empty string
    // rather than no search at all.
    const std::optional<QString> text = search;
    const std::vector<services::TeammateModel> found = co_await service.fetchTeammates(limit, text);
    std::vector<entities::Teammate> out;
    out.reserve(found.size());
    for (const auto& m : found) out.push_back(teammateOf(m));
    co_return out;
  };
  l.userId = []() -> QCoro::Task<std::optional<QString>> {
    auto* client = services::ServiceClient::instance();
    // Without a service client there is no one to ask, so the id is reported as absent.
    if (!client) co_return std::nullopt;
    co_return co_await client->userId();
  };
  return l;
}

}  // namespace app
