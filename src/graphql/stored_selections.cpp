// The stored selection tables of the query and subscription namespaces: operation
// key -> {root field -> selection}, built once from constant data on first read.

#include "graphql/operation.h"
#include "graphql/operations.h"

namespace graphql {

namespace {

struct Entry {
  const char* key;
  const char* rootField;
  const char* selection;
};

Json buildTable(std::initializer_list<Entry> entries) {
  Json table = Json::object();
  for (const Entry& e : entries) {
    Json one = Json::object();
    one[e.rootField] = operation::selectionTree(e.selection);
    table[e.key] = std::move(one);
  }
  return table;
}

#define KQ_PHONES "phones { name number strippedNumber e164number nationalNumber dialCountryCode }"
#define KQ_ADDRESS "address { address1 address2 city zipCode }"

}  // namespace

const Json& Query::predefinedQueries() {
  static const Json table = buildTable({
      {"Team", "team", "id name"},
      {"Teams", "teams", "data { id name }"},
      {"UserPresenceStatus", "userPresenceStatus", "id status"},
      {"GetUnreadVoicemailCount", "getUnreadVoicemailCount", "count"},
      {"CallSummary", "callSummary",
       "__typename status summary kestrelioUserId id direction localCallerIdNumber remoteCallerIdNumber recordingId "
       "duration createdAt paragraphs"},
      {"ClientConnector", "clientConnector", "clientConfiguration { integrationName }"},
      {"CallSummaryList", "callSummaryList",
       "data { status summary kestrelioUserId agent { firstName lastName } contact { firstName lastName } id "
       "direction localCallerIdNumber remoteCallerIdNumber recordingId duration createdAt }"},
      {"FindNoteBySessionId", "findNoteBySessionId",
       "callCategory createdDateTime contactId sessionId notes contact { firstName lastName id }"},
      {"Contacts", "contacts",
       "id firstName lastName entity defaultContact phoneNumbers emails companyName defaultSetByUserId "
       "defaultSetByFullName deeplinkUrl updatedAt isInContactGroup lastSyncDate customerId " KQ_PHONES
       " updatedOn countryCode type createdByUserId updatedByUserId createdOn externalContactId department " KQ_ADDRESS
       " company instanceId clientConnectorId owner createdByUserName updatedByUserName emailAddress title teamId"},
      {"ContactsWithFilter", "contactsWithFilter",
       "__typename total contacts { id firstName customerId lastName entity " KQ_PHONES
       " updatedOn countryCode type createdByUserId updatedByUserId createdOn externalContactId department " KQ_ADDRESS
       " company companyName instanceId clientConnectorId deeplinkUrl owner createdByUserName updatedByUserName teamId "
       "title emailAddress }"},
      {"Contact", "contact",
       "id firstName lastName entity phoneNumbers emails companyName deeplinkUrl defaultContact defaultSetByFullName "
       "updatedAt lastSyncDate " KQ_PHONES " owner type createdByUserId updatedByUserId createdByUserName "
       "updatedByUserName createdOn teamId countryCode updatedOn externalContactId department " KQ_ADDRESS
       " company instanceId clientConnectorId emailAddress title"},
      {"ContactsByPhoneNumber", "contactsByPhoneNumber",
       "id firstName lastName entity phoneNumbers emails companyName deeplinkUrl defaultContact defaultSetByFullName "
       "externalContactId updatedAt lastSyncDate"},
      {"GetCallRecordingUrl", "getCallRecordingUrl", "__typename url"},
      {"UserLocations", "userLocations",
       "id accountId type name e911Number addressData { address1 address2 city state country postalCode } isActive "
       "isE911"},
      {"SearchSuggestions", "searchSuggestions",
       "Summary { Text MaxResults DataSource } Results { Text PlaceId }"},
      {"Place", "place",
       "Place { Label SubRegion Region Country PostalCode AddressNumber Municipality Street Categories "
       "SubMunicipality }"},
      {"ListUserVoiceMailDrop", "listUserVoiceMailDrop",
       "totalCount list { fileName vdRefKey teamId accountId createdOn createdBy length campaignIdList userId "
       "extension { data type } }"},
      {"GetCrmSettings", "getCrmSettings", "entities { name url }"},
  });
  return table;
}

#define KQ_CALL_USER "user { role id userSettings { callAndSmsLogsAccess { accessType userIds } } }"

const Json& Subscription::predefinedSubscriptions() {
  static const Json table = buildTable({
      {"OnCallCreated", "callCreated",
       "__typename id callId status recorded localCallerIdNumber localCallerIdName remoteCallerIdNumber "
       "remoteCallerIdName createdAt direction duration contactName contactId recordingDuration customerId userId "
       "answeredAt interactionId monitorWhisperBarge { managerId mode action destCallId } campaignCallOutcome "
       "campaignName campaignId deviceType phoneType callType accessType selectedUsers teamSupervisor queueName "
       "queueNumber " KQ_CALL_USER},
      {"OnDeskphoneCallCreated", "deskphoneCallCreated",
       "__typename id callId status userId customerId duration direction localCallerIdNumber localCallerIdName "
       "remoteCallerIdNumber remoteCallerIdName callerPhoneNumber calleePhoneNumber contactId contactName deviceType "
       "createdAt answeredAt accessType selectedUsers teamSupervisor " KQ_CALL_USER},
      {"OnVoicemailCreated", "voicemailCreated",
       "__typename id userId isDeleted callerId callerIdName contactName contactId createdAt updatedAt fileSize "
       "storageId duration"},
      {"OnPresenceUpdated", "presenceUpdated", "__typename id userId status customerId actionMessage"},
  });
  return table;
}

}  // namespace graphql
