// The stored selection tables of the query and subscription namespaces: operation
// key -> {root field -> selection}, built once from constant data on first read.

#include "graphql/operation.h"
#include "graphql/operations.h"

namespace graphql {

namespace {

// One row of a table. The pointers are expected to refer to string literals, which last for the
// whole program; buildTable reads them during the call and keeps no Entry afterwards.
struct Entry {
  // The name under which the table is read. It differs from the root field at least in its first
  // letter: Team against team, OnCallCreated against callCreated.
  const char* key;
  const char* rootField;
  // The inside of the root field's selection set, so it has no outer braces: "data { id name }"
  // stands for teams { data { id name } }.
  const char* selection;
};

// Turns the rows into one JSON object and parses each selection on the way. The row {"Teams",
// "teams", "data { id name }"} becomes table["Teams"] = {"teams": tree}, where tree is whatever
// operation::selectionTree returns for the string.
Json buildTable(std::initializer_list<Entry> entries) {
  // Started as an object, so an empty list gives {} and not null.
  Json table = Json::object();
  for (const Entry& e : entries) {
    Json one = Json::object();
    // Wrapped under the root field, so the operation key alone leads to both the field's name and
    // its selection.
    one[e.rootField] = operation::selectionTree(e.selection);
    // A repeated key replaces the earlier row without notice, so keys must be unique within a
    // table. The move spares a deep copy of the parsed tree.
    table[e.key] = std::move(one);
  }
  return table;
}

// The fragments are macros because the compiler joins adjacent string literals, which does not
// work with constants. Nothing adds a separator at the joints, so the neighbouring text has to
// bring the blank: without the one after customerId in Contacts, the result would read
// customerIdphones.
#define KQ_PHONES "phones { name number strippedNumber e164number nationalNumber dialCountryCode }"
// Brings its own field name, as KQ_PHONES does, so it goes where a field is expected and not after
// one. It holds for the rest of the file: the preprocessor knows nothing of the unnamed namespace
// around it.
#define KQ_ADDRESS "address { address1 address2 city zipCode }"

}  // namespace

// Built by the first call and kept until the program ends. Initialisation of a local static is
// thread-safe, so concurrent first callers wait for one build; if building throws, the next call
// tries again. Callers get a const reference to the shared table and need a copy to change
// anything.
const Json& Query::predefinedQueries() {
  // GraphQL names are case-sensitive, so the capitalised ones in SearchSuggestions and Place must
  // stay as they are. The contact queries each list their own fields: ContactsByPhoneNumber has no
  // phones or address set, and ContactsWithFilter nests its fields under contacts, beside total. A
  // new contact field has to be added to each query that needs it.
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

// Shared by the two call events; it carries the field name user itself. KQ_USER spells out
// callAndSmsLogsAccess again with __typename added, so a change to that set has to be made in both
// places.
#define KQ_CALL_USER "user { role id userSettings { callAndSmsLogsAccess { accessType userIds } } }"

// Same once-only build as predefinedQueries, but a separate table, so a key here cannot clash with
// one there.
const Json& Subscription::predefinedSubscriptions() {
  // The key is the root field's name, capitalised, with On in front. The two call events differ:
  // only OnCallCreated asks for recording, campaign and queue fields, and only
  // OnDeskphoneCallCreated for callerPhoneNumber and calleePhoneNumber. Code that handles both
  // must expect either group to be missing.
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

// The mutations' selections name __typename first in every set, as the server's
// answer carries it and the parse would put it there anyway.
#define KQ_RESULT_ERROR "errors { __typename code message details field section title }"
// Starts with the brace, so a field name must stand before it, unlike KQ_PHONES. Its phones and
// address sets repeat KQ_PHONES and KQ_ADDRESS with __typename added; a field added to those two
// does not reach the mutations by itself.
#define KQ_NON_CRM_CONTACT \
  "{ __typename id firstName customerId lastName entity " \
  "phones { __typename name number strippedNumber e164number nationalNumber dialCountryCode } " \
  "updatedOn countryCode type createdByUserId updatedByUserId createdOn externalContactId department " \
  "address { __typename address1 address2 city zipCode } company companyName instanceId clientConnectorId " \
  "deeplinkUrl owner createdByUserName updatedByUserName teamId lastSyncDate title emailAddress }"
// Used twice in KQ_USER, for defaultPhoneNumber and for phoneNumbers, so both ask for a number in
// the same shape.
#define KQ_PHONE_NUMBER \
  "{ __typename id active name number routingType routingData routingLocationName createdAt updatedAt " \
  "ownershipType carrier isSms status accountName city state country }"
// For settings that select just a switch. The field name is written before it: callSummary
// followed by this gives callSummary { __typename enabled }.
#define KQ_ENABLED "{ __typename enabled }"
// Shared by ifBusyForward and ifNoAnswerForward. alwaysForward is written out in KQ_USER because
// it selects no waitingTime.
#define KQ_FORWARD "{ __typename enabled type waitingTime externalPhoneNumber teamId teammateId }"
// Selected twice within KQ_USER, once under userSettings and once on the user itself; both fields
// are called voicemail, at different depths.
#define KQ_VOICEMAIL_SETTING "{ __typename enabled type text audioLink audioFile voicemailToEmailAble }"
// The argument must be a string literal, as it is pasted between two others. It lands in the
// international part only: with "callingCountryCodes" that part reads { __typename
// callingCountryCodes isAllowanceUnlimited allowanceValue }, while national names
// phoneNumberPrefixes instead.
#define KQ_ALLOWANCE(codes)                                                                          \
  "{ __typename national { __typename phoneNumberPrefixes isAllowanceUnlimited allowanceValue } " \
  "international { __typename " codes " isAllowanceUnlimited allowanceValue } }"
// The full user record, braces included, to be placed after a field name. A fragment such as
// KQ_ENABLED belongs to the last name before it: a new field put between accessToReport and its
// KQ_ENABLED would take over that set and leave accessToReport without one.
#define KQ_USER                                                                                              \
  "{ __typename id firstName lastName email role extension companyName jobTitle department timezone "       \
  "emergencyAddress emergencyPhoneNumber image { __typename url caption } defaultPhoneNumber " KQ_PHONE_NUMBER \
  " defaultOutboundCallerId phoneNumbers " KQ_PHONE_NUMBER " createdAt updatedAt "                           \
  "sipCredentials { __typename username password } "                                                        \
  "credentials { __typename username password deviceType urls } "                                           \
  "userSettings { __typename id accessToOthersActivityHistory accessToReport " KQ_ENABLED                    \
  " alwaysForward { __typename enabled type externalPhoneNumber teamId teammateId } "                        \
  "autoRecordInboundCall " KQ_ENABLED " autoRecordOutboundCall " KQ_ENABLED                                  \
  " callPreferences { __typename enabled wrapUpTime } callRecording " KQ_ENABLED " callSummary " KQ_ENABLED   \
  " callTranscription " KQ_ENABLED " clickToCallFromCrm clickToSmsFromCrm "                                  \
  "crmOpenDeeplinkWhenCallingInSoftphone crmNotesAndCategoriesInSoftphone crmLocationForNotesInSoftphone "   \
  "enableAutoOpenContactInCrm exceptionList highlightNumbersInCrm ifBusyForward " KQ_FORWARD                 \
  " ifNoAnswerForward " KQ_FORWARD " locale missedCallEmailNotifications " KQ_ENABLED                         \
  " notesAndCategories " KQ_ENABLED " pauseResumeControls " KQ_ENABLED " role sharingActivityHistory sms "    \
  "sharedContact accessToCRMContacts smsNumbers timezone trustedList userRingTime voicemail "                \
  KQ_VOICEMAIL_SETTING " voicemailDrop " KQ_ENABLED " voicemailTranscription " KQ_ENABLED                     \
  " webRtcEndpointMode c2cOutboundCallDevice aiAutoCallSummary " KQ_ENABLED " aiSyncSummaryToCRM " KQ_ENABLED \
  " callAndSmsLogsAccess { __typename accessType userIds } } "                                              \
  "locationId teams { __typename id name } supervisedTeamIds voicemail " KQ_VOICEMAIL_SETTING                 \
  " productId productName product { __typename id isoCountryCode countryName description status type name "  \
  "externalProductId createdByEmail createdAtUtc updatedAtUtc smsAllowance "                                 \
  KQ_ALLOWANCE("callingCountryCodes") " callsAllowance " KQ_ALLOWANCE("callingCountryCodes")                  \
  " promotion restrictionSet } }"
// Asks for neither value nor errors, so success is all that a caller of these mutations has to go
// by.
#define KQ_SUCCESS_ONLY "__typename success"
// Used by four of the user updates, which thus ask for the same full record. It selects no errors,
// unlike the upsert envelope. UpdateUserImage does not use it and takes only id and fileName under
// value.
#define KQ_USER_ENVELOPE "__typename success value " KQ_USER
// The contact set is expanded four times here, under failedIds, exactDuplicateContacts,
// partialDuplicateContacts and validationErrors, so one field added to KQ_NON_CRM_CONTACT adds
// four to each mutation that uses this envelope.
#define KQ_UPSERT_ENVELOPE                                                                                   \
  "__typename success " KQ_RESULT_ERROR                                                                     \
  " value { __typename successIds failedIds { __typename contact " KQ_NON_CRM_CONTACT " error } "           \
  "exactDuplicateContacts { __typename contacts " KQ_NON_CRM_CONTACT " } "                                  \
  "partialDuplicateContacts { __typename contacts " KQ_NON_CRM_CONTACT " } "                                \
  "validationErrors { __typename indexOfContact messages contact " KQ_NON_CRM_CONTACT " } }"

// Built on first read like the other two tables. The macros are joined at compile time, but the
// parsing of the long strings they make falls on that first call.
const Json& Mutation::predefinedMutations() {
  // KQ_RESULT_ERROR is already a complete errors field, so it stands right after success, and the
  // text behind it opens with a blank. GenerateVoicemailLink selects neither success nor errors,
  // which leaves its reader value alone; UpdateVoicemail takes id directly, with no value around
  // it.
  static const Json table = buildTable({
      {"SetDefaultContact", "setDefaultContact", KQ_SUCCESS_ONLY},
      {"StartCampaign", "startCampaign", KQ_SUCCESS_ONLY},
      {"StopCampaign", "stopCampaign", KQ_SUCCESS_ONLY},
      {"DeleteCampaign", "deleteCampaign", KQ_SUCCESS_ONLY},
      {"DeleteLocation", "deleteLocation", KQ_SUCCESS_ONLY},
      {"UpdateLocation", "updateLocation", KQ_SUCCESS_ONLY},
      {"UpdateUserDDI", "updateUserDDI", KQ_SUCCESS_ONLY},
      {"DeleteAllSoundfiles", "deleteAllSoundfiles", KQ_SUCCESS_ONLY},
      {"PlayVoicemailDrop", "playVoicemailDrop", KQ_SUCCESS_ONLY},
      {"UpdateUser", "updateUser", KQ_USER_ENVELOPE},
      {"UpdateUserPermissions", "updateUserPermissions", KQ_USER_ENVELOPE},
      {"UpdateUserCallActivity", "updateUserCallActivity", KQ_USER_ENVELOPE},
      {"UpdateUserAdditionalSettings", "updateUserAdditionalSettings", KQ_USER_ENVELOPE},
      {"UpdateUserImage", "updateUserImage",
       "__typename success " KQ_RESULT_ERROR " value { __typename id fileName }"},
      {"CreateNote", "createNote",
       "__typename success " KQ_RESULT_ERROR
       " value { __typename sessionId callCategory kestrelioUser contactId notes participantPhoneNumber subject "
       "callCategoryExternalId callCategoryEntity interactionType createdDateTime "
       "contact { __typename id firstName lastName } }"},
      {"UpdateVoicemail", "updateVoicemail", "__typename success " KQ_RESULT_ERROR " id"},
      {"GenerateVoicemailLink", "generateVoicemailLink", "__typename value { __typename id url expiresAt }"},
      {"GenerateTTSVoicemailGreeting", "generateTTSVoicemailGreeting",
       "__typename success " KQ_RESULT_ERROR " value { __typename id storageUrl }"},
      {"CreateLocation", "createLocation",
       "__typename success " KQ_RESULT_ERROR
       " value { __typename id accountId type name vendor vendorsId e911Number "
       "addressData { __typename address1 address2 city state country postalCode } isActive isE911 ipGroupId }"},
      {"NonCrmUpsertContact", "nonCrmUpsertContact", KQ_UPSERT_ENVELOPE},
      {"NonCrmUpdateContact", "nonCrmUpdateContact", KQ_UPSERT_ENVELOPE},
      {"NonCrmBulkImportContact", "nonCrmBulkImportContact", KQ_UPSERT_ENVELOPE},
  });
  return table;
}

}  // namespace graphql
