/*
 * Finds the contact behind a call, saves which contact a call belongs to, and fetches the call's
 * back-end record. The lookups share one shape: query by number or id, choose one row of the
 * answer, convert it, and turn a thrown std::exception into a printed or logged null. Which row
 * wins among contacts sharing a number depends on the access restriction, the call's direction and
 * the ids already known. Both mapping methods go through sendMapping, which throws unless the back
 * end reports success; one reduces that to false, the other throws again with a prefix.
 */
#include "services/contact_lookup_service.h"

#include "graphql/conversions/feature_records.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "loggers/app_logger.h"
#include "services/service_support.h"
#include "utils/phone_number_formatter.h"

namespace services {

using graphql::FetchPolicy;

namespace {

entities::Contact toEntity(const graphql::Contact& c) { return entities::Contact::fromJson(c.toJson()); }

// The match is a case-sensitive substring test, so "SharedContact" counts as "Shared" but "shared"
// does not. A contact without an entity matches no word.
bool entityHas(const graphql::Contact& c, const char* word) {
  return c.entity && c.entity->contains(QLatin1String(word));
}

bool isServiceOwn(const graphql::Contact& c) {
  return entityHas(c, "Private") || entityHas(c, "Shared") || entityHas(c, "Local");
}

// The result points into the list, so it is valid only while the list lives and is not changed;
// the lookups copy the contact out through toEntity before their list goes. With several matches
// the earliest in the back end's order wins.
const graphql::Contact* firstWhere(const std::vector<graphql::Contact>& list,
                                   const std::function<bool(const graphql::Contact&)>& pred) {
  for (const graphql::Contact& c : list)
    if (pred(c)) return &c;
  return nullptr;
}

// An unset default flag counts as false, so a list in which no contact is marked gives null rather
// than its first entry.
const graphql::Contact* firstDefault(const std::vector<graphql::Contact>& list) {
  return firstWhere(list, [](const graphql::Contact& c) { return c.defaultContact.value_or(false); });
}

const graphql::Contact* withId(const std::vector<graphql::Contact>& list, const QString& id) {
  return firstWhere(list, [&](const graphql::Contact& c) { return c.id == id; });
}

}  // namespace

QCoro::Task<std::optional<entities::Contact>> ContactLookupService::fetchContactById(QString id) {
  try {
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::Contact>>(FetchPolicy::networkOnly);
    const std::optional<graphql::Contact> c = co_await graphql::Query::contact(
        id, options);
    // An unknown id and a failed query both end in null for the caller; only the failure leaves a
    // line in the log.
    if (!c) co_return std::nullopt;
    co_return toEntity(*c);
  } catch (const std::exception& e) {
    app_logger::Log::d(errorText(e));
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<entities::Contact>> ContactLookupService::findContactByPhoneNumber(
    LiveCall call, std::optional<QString> contactId, bool crmContactsRestricted) {
  try {
    // Only an outbound number is rewritten for its destination, as it is what was dialled; an
    // inbound identity is looked up exactly as it arrived.
    const QString number =
        call.outbound ? utils::PhoneNumberFormatter::processNumberForDestination(call.remoteIdentity) : call.remoteIdentity;
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::Contact>>(FetchPolicy::networkOnly);
    const std::vector<graphql::Contact> list = co_await graphql::Query::contactsByPhoneNumber(
        number, 0, options);
    const graphql::Contact* chosen = nullptr;
    if (crmContactsRestricted) {
      // This rule comes first and ignores the direction, contactId and the default flag: a
      // restricted user gets the first contact whose entity is Private, Shared or Local, or
      // nothing.
      chosen = firstWhere(list, isServiceOwn);
    } else if (!call.outbound) {
      // A given contactId is binding. With contactId "7" and a list holding ids 3 (the default)
      // and 5 the result is null; the default is used only when contactId is unset or empty.
      chosen = contactId && !contactId->isEmpty() ? withId(list, *contactId) : firstDefault(list);
    } else {
      // front() on an empty vector is undefined behaviour, so this check must stay ahead of it.
      // The catch below turns the throw into a printed message and null.
      if (call.participants.empty()) throw std::runtime_error("The call has no participant");
      const models::Participant& p = call.participants.front();
      std::optional<QString> dataId;
      // The participant's data is free-form JSON, so its kind is tested before each read:
      // get<std::string>() on a number or null would throw and end the whole lookup.
      if (p.data && p.data->is_object()) {
        const auto it = p.data->find("id");
        if (it != p.data->end() && it->is_string() && !it->get<std::string>().empty()) {
          dataId = QString::fromStdString(it->get<std::string>());
        }
      }
      if (dataId) {
        // The contact the user picked when dialling wins; else the number's default.
        chosen = withId(list, p.id.value_or(QString()));
        if (!chosen) chosen = firstDefault(list);
      } else if (p.id && !p.id->isEmpty()) {
        // There is no fallback to the default contact in this branch: an id that is not in the
        // list leaves chosen null.
        chosen = withId(list, *p.id);
      }
    }
    if (!chosen) co_return std::nullopt;
    co_return toEntity(*chosen);
  } catch (const std::exception& e) {
    console(QStringLiteral("Unable to do contact lookup ") + errorText(e));
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<entities::Contact>> ContactLookupService::fetchContactByPhoneNumber(QString phoneNumber,
                                                                                              PhoneLookup options) {
  try {
    const auto policy = withPolicy<graphql::CustomQueryOptions<graphql::Contact>>(options.fetchPolicy);
    const std::vector<graphql::Contact> list = co_await graphql::Query::contactsByPhoneNumber(phoneNumber, 0, policy);
    const graphql::Contact* chosen = nullptr;
    // An external id takes precedence over the default flag. If no row carries it the result is
    // null, and neither the default nor a local contact is tried instead.
    if (!options.externalContactId.isEmpty()) {
      chosen = firstWhere(list, [&](const graphql::Contact& c) { return c.externalContactId == options.externalContactId; });
      // Only a contact that names an entity without "Local" is held back: "Shared" is blocked
      // here, while a contact with no entity passes.
      if (chosen && options.localContactsOnly && chosen->entity && !entityHas(*chosen, "Local")) {
        console(QStringLiteral("ContactLookupService: Blocking CRM contact (entity: ") + *chosen->entity +
                QStringLiteral(") for user without CRM access"));
        co_return std::nullopt;
      }
    } else if (options.localContactsOnly) {
      // Here the entity must be present and contain "Local", and the default flag plays no part:
      // the first such contact wins.
      chosen = firstWhere(list, [](const graphql::Contact& c) { return entityHas(c, "Local"); });
    } else {
      chosen = firstDefault(list);
    }
    if (!chosen) co_return std::nullopt;
    co_return toEntity(*chosen);
  } catch (const std::exception& e) {
    app_logger::Log::d(QStringLiteral("GraphQL: fetchContactsByPhoneNumber Unable to fetch contact by phone number ") +
                       errorText(e));
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QString>> ContactLookupService::queryContactIdWithCallId(QString callId) {
  try {
    QStringList ids;
    ids << callId;
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::ContactStore>>(FetchPolicy::networkOnly);
    const std::vector<graphql::ContactStore> list = co_await graphql::Query::contactMapByIds(
        ids, graphql::fieldmaps::contactMap(),
        options);
    // No entry for the call is an ordinary null. An entry without contacts throws instead, which
    // the caller also sees as null but which is printed and logged.
    if (list.empty()) co_return std::nullopt;
    const graphql::ContactStore& first = list.front();
    if (first.contacts.empty()) throw std::runtime_error("The contact map of the call lists no contact");
    co_return first.contacts.front().contactId;
  } catch (const std::exception& e) {
    console(errorText(e));
    app_logger::Log::d(QStringLiteral("GraphQL: fqueryContactIdWithCallId Unable to query contact by ID ") + errorText(e));
    co_return std::nullopt;
  }
}

// The "$input" variable and the "success" field are tied to sendMapping, which fills the one and
// reads the other; change them together.
const QString ContactMappingService::kDocument = QStringLiteral(
    "        mutation saveContactMapping($input: SaveContactMappingInput!) {\n"
    "          saveContactMapping(input: $input) {\n"
    "            success\n"
    "          }\n"
    "        }\n"
    "      ");

namespace {

// An unset text becomes JSON null, so the key is still sent instead of being left out of the
// input.
Json textOrNull(const std::optional<QString>& t) { return t ? Json(t->toStdString()) : Json(); }

// Sends the mapping; throws with the reason when it did not take.
QCoro::Task<Json> sendMapping(std::optional<QString> callId, std::optional<QString> contactId) {
  graphql::ClientOptions options;
  options.document = ContactMappingService::kDocument;
  Json input = Json::object();
  input["callId"] = textOrNull(callId);
  input["contactId"] = textOrNull(contactId);
  options.variables = Json::object();
  options.variables["input"] = std::move(input);
  options.fetchPolicy = FetchPolicy::networkOnly;
  graphql::Client* client = graphql::sharedClient();
  if (!client) throw std::runtime_error("No GraphQL client is installed");
  const graphql::Answer answer = co_await client->mutate(options);
  if (answer.error) throw graphql::OperationFailure(*answer.error);
  // An answer with neither error nor data becomes an empty object, so it fails the entry check
  // below instead of passing as saved.
  const Json data = answer.data.value_or(Json::object());
  const auto entry = data.find("saveContactMapping");
  if (entry == data.end() || !entry->is_object()) throw readingFailure(QStringLiteral("saveContactMapping: expected an object"));
  const auto success = entry->find("success");
  if (success == entry->end() || !success->is_boolean()) {
    throw readingFailure(QStringLiteral("saveContactMapping.success: expected a bool"));
  }
  // A well-formed answer may still say false; throwing here lets both callers treat a refusal like
  // a failed request.
  if (!success->get<bool>()) throw std::runtime_error("the back end did not save the mapping");
  co_return data;
}

}  // namespace

// The reason for a failure is dropped here, neither printed nor passed on; a caller that needs it
// must use saveContactMapping.
QCoro::Task<bool> ContactMappingService::saveContactMappingWithCallId(QString callId, QString contactId) {
  try {
    co_await sendMapping(callId, contactId);
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<> ContactMappingService::saveContactMapping(LiveCall call) {
  // The emptiness test has to come before front(). A first participant of another type ends the
  // call quietly, while a call with no participant at all is an error.
  if (!call.participants.empty() && call.participants.front().participantType != models::ParticipantTypeEnum::Contact) {
    co_return;
  }
  if (call.participants.empty()) throw std::runtime_error("Failed to save contact mapping: the call has no participant");
  const models::Participant& p = call.participants.front();
  std::optional<QString> contactId;
  if (p.data && p.data->is_object()) {
    const auto it = p.data->find("id");
    if (it != p.data->end() && it->is_string()) contactId = QString::fromStdString(it->get<std::string>());
  }
  // The id inside the participant's data wins over the participant's own. Data {"id": "c9"} with
  // participant id "p1" sends "c9"; a data id of 42 is not text, so "p1" is sent.
  if (!contactId) contactId = p.id;
  Json data;
  try {
    data = co_await sendMapping(call.callRecordId, contactId);
  } catch (const std::exception& e) {
    throw std::runtime_error("Failed to save contact mapping: " + std::string(e.what()));
  }
  console(QStringLiteral("saveContactMapping ok ") + QString::fromStdString(data.dump()));
}

QCoro::Task<std::optional<graphql::CallIdFragment>> CallIdService::queryCallData(LiveCall call) {
  try {
    const std::optional<QString> sipCallId = call.sipCallId;
    // This test runs before the other id is looked at, so a SIP call id containing "twc" gives
    // null even when orvixCallId is filled.
    if (sipCallId && sipCallId->contains(QStringLiteral("twc"))) co_return std::nullopt;
    const bool hasSip = sipCallId && !sipCallId->isEmpty();
    // One id is enough to ask; the header then carries both as they are, so sipCallId may be unset
    // or empty when orvixCallId identifies the call.
    if (!hasSip && call.orvixCallId.isEmpty()) co_return std::nullopt;
    graphql::InputCallHeaderInput::Args args;
    args.direction = call.outbound ? graphql::CallDirection::OUTBOUND : graphql::CallDirection::INBOUND;
    args.orvixCallId = call.orvixCallId;
    args.sipCallId = sipCallId;
    const graphql::InputCallHeaderInput header(args);
    const auto options = withPolicy<graphql::CustomQueryOptions<graphql::CallIdFragment>>(FetchPolicy::noCache);
    std::optional<graphql::CallIdFragment> fragment = co_await graphql::Query::myCallBySipOrOrvixCallId(
        header, graphql::fieldmaps::callIdData(),
        options);
    co_return fragment;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error querying call data: ") + errorText(e));
    co_return std::nullopt;
  }
}

}  // namespace services
