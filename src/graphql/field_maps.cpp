/*
 * Turns compact selection texts into JSON maps, with one accessor function for each map. A text
 * goes through operation::selectionTree, and the resulting tree has the shape that the rendering
 * functions in operation.cpp turn back into GraphQL. The compiler sees only string literals, so a
 * malformed text shows up as a std::invalid_argument when its accessor is first called, not at
 * build time. Groups of fields that several maps share are macros holding string literals, spliced
 * into the surrounding text; changing such a group changes each map that uses it.
 */
#include "graphql/field_maps.h"

#include "graphql/operation.h"

namespace graphql::fieldmaps {

// Defines a whole function, which is why its uses need no semicolon. The local static is
// initialised under the language's own locking, so concurrent first calls build one map. If
// selectionTree throws, the static stays uninitialised and the next call parses again. The
// returned reference stays valid until static objects are destroyed at exit. Commas inside quotes
// do not split the text argument, and adjacent literals, including those from nested macros, reach
// the parser as one string.
#define KQ_FIELD_MAP(fn, text)                                   \
  const Json& fn() {                                             \
    static const Json map = operation::selectionTree(text);     \
    return map;                                                  \
  }

// Adjacent literals are joined with nothing between them, so a line ending in a name needs its
// trailing space. Without the one after user_number, the next line would continue the same word
// and give user_numbercontact_id, which parses as one field without an error. After a brace the
// space is optional. The shared group macros carry no outer spaces, so the literals around them
// supply these. A key may appear once in each set: id can stand both in items and in a set nested
// below it, but twice in the same set makes the parser throw. Here the result starts as {"items":
// {"id": true, ...}}.
KQ_FIELD_MAP(callLogs,
             "items { id answered_on user_call_data_id call_id user_id kestrelio_user_id user_name user_number "
             "contact_id contact_name contact_number team_id team_name campaign_id campaign_name call_outcome "
             "direction call_type duration is_missed_call is_recorded vmdrop_id vmdrop_filename vmdrop_storage_url "
             "device_type created_on is_voicemail recording_duration tariff country vmdrop_duration category_id "
             "category_name } totalCount")

KQ_FIELD_MAP(queueLogs,
             "items { id interaction_id team_id team_name queue_id queue_name queue_number user_id kestrelio_user_id "
             "user_name user_number contact_id contact_name contact_number is_missed_call wait_time dequeue_time "
             "duration is_recorded is_voicemail active_agents device_type created_on end_time recording_duration "
             "vmdrop_duration vm_storage_url answered_on call_id user_call_data_id tariff country category_id "
             "category_name } totalCount csvData")

KQ_FIELD_MAP(company,
             "id profilePicture name locale timezone settings { "
             "callTranscription { enabled } callSummary { enabled } voicemailTranscription { enabled } "
             "callRecording { enabled } autoRecordInboundCall { enabled } autoRecordOutboundCall { enabled } "
             "pauseResumeControls { enabled } alwaysForward { enabled } ifNoAnswerForward { enabled } "
             "ifBusyForward { enabled } smsMessaging { enabled } voicemailDrop aiAutoCallSummary { enabled } "
             "aiSyncSummaryToCRM { enabled } mwbSettings { enabled } allowNewEntityForUnknownNumber }")

KQ_FIELD_MAP(queueVoicemails,
             "__typename interactionId queueId queueName voicemailData { transcriptions vmRecordingUrl }")

KQ_FIELD_MAP(categories, "id name createdAt externalId entity")

KQ_FIELD_MAP(liveCalls,
             "items { id userCallDataId callType callId userId teamId teamName status direction duration createdAt "
             "answeredAt caller { id firstName lastName extension } callee { id firstName lastName extension } "
             "callerPhoneNumber callerName calleePhoneNumber calleeName user { id firstName lastName role } "
             "interactionId queueName queueNumber phoneType } totalCount")

KQ_FIELD_MAP(callIdData, "callId sipCallId id")

#define KQ_PHONE_NUMBER "id active name number routingType routingData routingLocationName createdAt updatedAt"
#define KQ_ALLOWANCE(kind)                                                                      \
  kind " { national { phoneNumberPrefixes isAllowanceUnlimited allowanceValue } "               \
       "international { callingCountryCodes isAllowanceUnlimited allowanceValue } }"
#define KQ_FORWARD "{ enabled externalPhoneNumber teammateId type }"
#define KQ_VOICEMAIL "{ enabled type text audioLink audioFile voicemailToEmailAble }"

KQ_FIELD_MAP(signedInUser,
             "id firstName defaultOutboundCallerId email lastName extension status role locationId productId "
             "productName defaultPhoneNumber { " KQ_PHONE_NUMBER " } image { url caption } "
             "phoneNumbers { " KQ_PHONE_NUMBER " ownershipType } "
             "product { id isoCountryCode countryName description type name externalProductId restrictionSet "
             KQ_ALLOWANCE("smsAllowance") " " KQ_ALLOWANCE("callsAllowance") " } "
             "credentials { username password deviceType } sipCredentials { username password } "
             "createdAt updatedAt teamIds supervisedTeamIds permissions { accessToCRMContacts } "
             "userSettings { accessToOthersActivityHistory sharingActivityHistory sms locale c2cOutboundCallDevice "
             "sharedContact accessToCRMContacts voicemailDrop { enabled } alwaysForward " KQ_FORWARD
             " ifNoAnswerForward " KQ_FORWARD " ifBusyForward " KQ_FORWARD " callPreferences { enabled wrapUpTime } "
             "notesAndCategories { enabled } callTranscription { enabled } callSummary { enabled } "
             "voicemailTranscription { enabled } callRecording { enabled } autoRecordOutboundCall { enabled } "
             "autoRecordInboundCall { enabled } missedCallEmailNotifications { enabled } accessToReport { enabled } "
             "pauseResumeControls { enabled } crmOpenDeeplinkWhenCallingInSoftphone crmNotesAndCategoriesInSoftphone "
             "crmLocationForNotesInSoftphone voicemail " KQ_VOICEMAIL " aiAutoCallSummary { enabled } "
             "aiSyncSummaryToCRM { enabled } } teams { id name } voicemail " KQ_VOICEMAIL)

KQ_FIELD_MAP(userProfile,
             "id firstName defaultOutboundCallerId email lastName extension status role locationId productId "
             "productName defaultPhoneNumber { " KQ_PHONE_NUMBER " } image { url caption } "
             "phoneNumbers { " KQ_PHONE_NUMBER " ownershipType } createdAt updatedAt")

KQ_FIELD_MAP(teammates,
             "items { id firstName lastName active email extension status role teamIds supervisedTeamIds "
             "defaultOutboundCallerId image { url } defaultPhoneNumber { " KQ_PHONE_NUMBER " } "
             "phoneNumbers { " KQ_PHONE_NUMBER " } createdAt updatedAt }")

KQ_FIELD_MAP(teams, "data { id name }")
KQ_FIELD_MAP(contactCount, "total")
KQ_FIELD_MAP(contactType, "id type")
KQ_FIELD_MAP(contactEntities, "entities")
KQ_FIELD_MAP(contactMap, "id type contacts { contactId contactName }")

KQ_FIELD_MAP(voicemailPage,
             "items { id userId customerId isRead isDeleted callerId callerIdName number numberName emailSent "
             "emailError accessKey storageId transcribed fileSize duration transcribedText createdAt updatedAt "
             "contactMapping { contactName contactId } } page { count nextId } unread")

KQ_FIELD_MAP(voicemailDrop,
             "fileName vdRefKey teamId accountId length createdBy createdOn extension { data type } storageUrl")

KQ_FIELD_MAP(soundFile, "id storageUrl")

KQ_FIELD_MAP(campaignPage,
             "data { campaignId campaignName groupId active wrapUpTime maxBusyRetries maxNoAnswerRetries "
             "maxVoicemailRetries maxRingingTime busyRetryInterval voicemailRetryInterval noAnswerRetryInterval ddi "
             "prioritizeUncalled startDate endDate description isDeleted isDraft agentCount contactCount priority "
             "createdAt updatedAt deletedAt } totalCount")

KQ_FIELD_MAP(campaignCalls,
             "totalCount limit offset data { callId contactId contactName contactPrimaryNumber contactGroupId userId "
             "userName userDefaultOutboundCallerId dialledAt outcome duration campaignDDI phoneType eventDateTime }")

KQ_FIELD_MAP(upcomingContacts,
             "totalCount limit offset data { contactId primaryNumber contactName groupId busyRetries noAnswerRetries "
             "voicemailRetries lastAssignedAgentId lastDialled outcome }")

KQ_FIELD_MAP(smsCreated,
             "userId customerId conversationId direction message messageId messageTo messageFrom date time "
             "contactId contactName")

// The mutations' callers.
#define KQ_ERRORS "errors { code message details }"

KQ_FIELD_MAP(presenceUpdate, "success value { id status }")
KQ_FIELD_MAP(voicemailDelete, "success")
KQ_FIELD_MAP(transcription,
             "success " KQ_ERRORS
             " value { cid message data paragraphs { end start speaker num_words sentences { start end text } } }")
KQ_FIELD_MAP(callRecording, "success " KQ_ERRORS " value { recordingId callId sipCallId stop start pause resume }")
KQ_FIELD_MAP(mwbStart, "success " KQ_ERRORS " value")
KQ_FIELD_MAP(mwbStop, "success " KQ_ERRORS)
KQ_FIELD_MAP(deskPhoneCall, "id")
KQ_FIELD_MAP(callCategory, "__typename success " KQ_ERRORS " value { Message }")
KQ_FIELD_MAP(contactDelete, "success")

}  // namespace graphql::fieldmaps
