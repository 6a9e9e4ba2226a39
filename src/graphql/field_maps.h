#pragma once
// Field maps that are fixed: the operations' own selections (call and queue
// reports, company) and the constant maps that the services pass to the
// operations taking a caller's field map. Each is built once, on first use.
// Leaves are true; a field with its own selection holds a nested map.

#include "core/json.h"

namespace graphql::fieldmaps {

// The operations' own selections.
const Json& callLogs();
const Json& queueLogs();
const Json& company();

// The callers' maps.
const Json& queueVoicemails();    // QueueCallService.fetchQueueVoicemail
const Json& categories();         // CategoryService.fetchCategories
const Json& liveCalls();          // LiveFeedService.fetchLiveFeed
const Json& callIdData();         // CallIdService.queryCallData -> myCallBySipOrOrvixCallId
const Json& signedInUser();       // UserService.fetchUser -> user
const Json& userProfile();        // LiveFeedService.fetchUser -> user
const Json& teammates();          // TeammateService.fetchTeammates -> usersList
const Json& teams();              // TeammateService.fetchTeams -> teams
const Json& contactCount();       // ContactService.fetchContactCount -> contactsWithFilter
const Json& contactType();        // fetchContactType -> contactTypeById
const Json& contactEntities();    // ContactFilterRemoteDataSourceImpl.getEntity -> getContactEntities
const Json& contactMap();         // ContactLookupService.queryContactIdWithCallId -> contactMapByIds
const Json& voicemailPage();      // VoicemailService.syncVoicemails -> voicemails
const Json& voicemailDrop();      // VoicemailDropService.fetchVoicemailDrop -> fetchVoiceMailDrop
const Json& soundFile();          // VoicemailGreetingService.getSoundFile -> getSoundFile
const Json& campaignPage();       // CampaignService.getCampaigns -> campaigns
const Json& campaignCalls();      // CampaignService.getCampaignCallList -> campaignCallList
const Json& upcomingContacts();   // CampaignService.fetchCampaignUpcomingCallContacts
const Json& smsCreated();         // MessageService.subscribeToMessages -> smsCreated


// The mutations' callers.
const Json& presenceUpdate();    // PresenceService.updateUserPresenceStatus -> updateUserPresenceStatus
const Json& voicemailDelete();   // VoicemailService.deleteVoicemail -> deleteVoicemail
const Json& transcription();     // CallDetailsRemoteDatasourceImpl.getTranscription -> transcribe
const Json& callRecording();     // CallRecordingService -> start/pause/resumeCallRecording
const Json& mwbStart();          // live feed, CampaignService, MWBBloc -> initiateMWB, modifyMWB
const Json& mwbStop();           // MWBBloc hanging up -> stopMWB
const Json& deskPhoneCall();     // DeskPhoneService -> createDeskPhoneCall
const Json& callCategory();      // CallCategoryService -> createCallCategory, createQueueCategory
const Json& contactDelete();     // ContactBloc and the review-and-merge flow -> nonCrmDeleteContact

}  // namespace graphql::fieldmaps
