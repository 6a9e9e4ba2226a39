/*
 * Collects the document text and variables of the GraphQL operations by calling the operations
 * themselves, so tests see what real calls build and not a copy of it. Queries and mutations run
 * against a recording client that answers with a network error; the request is on record by then,
 * so the failure is swallowed and the newest record is taken. Subscriptions need no client, since
 * their stream objects hand out document and variables directly. Mutations are first listed as
 * closures, which lets a test also run them against another client and look at the outcome.
 */
#pragma once
// Every document the operations send, as their callers send them: each query and
// subscription with its stored selection, its own map or its callers' maps.

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "recording_client.h"

#include <functional>
#include <utility>
#include <vector>

namespace graphql::testing {

// One operation as sent. The text is still as the operation built it; a test that wants the wire
// form has to pass it through document::prepareForWire().
struct NamedDocument {
  // A label for test messages. An operation listed in two forms has the form in brackets, as in
  // "user (profile)", so labels stay distinct.
  QString name;
  QString text;   // the document text the operation builds
  Json variables;
};

// Returns the queries first, then the subscriptions, in the order of the calls below. The
// validation test compares the number of entries with a fixed count, so adding or removing a line
// here means changing that count.
inline std::vector<NamedDocument> allDocuments() {
  using std::nullopt;
  // Declared before scope, which holds its address: the override is then undone before the client
  // is destroyed.
  RecordingClient client;
  OperationError offline;
  offline.kind = OperationError::Kind::network;
  // With an error as the answer, no operation needs a fitting result record, and none gets as far
  // as reading one.
  client.next.error = offline;
  ScopedClientOverride scope(&client);
  std::vector<NamedDocument> out;
  // Runs one query to its end and files what it sent under the given name. The task is taken by
  // value because await() consumes it.
  auto q = [&](const char* name, auto task) {
    // The failure is the expected outcome of the offline answer. Another kind of exception is not
    // caught and ends the collection.
    try {
      (void)await(std::move(task));
    } catch (const OperationFailure&) {
    }
    // The newest record belongs to this query only because each query has been awaited before the
    // next one runs. Running them at the same time would pair names with the wrong documents.
    out.push_back({QString::fromLatin1(name), client.queries.back().document, client.queries.back().variables});
  };
  namespace f = fieldmaps;
  q("callLogs", Query::callLogs(nullopt));
  q("queueLogs", Query::queueLogs(nullopt));
  q("queueVoicemails", Query::queueVoicemails(QStringLiteral("i"), f::queueVoicemails()));
  q("callSummary", Query::callSummary(QStringLiteral("i"), nullopt, nullopt));
  q("callSummaryList", Query::callSummaryList(nullopt));
  q("getCallRecordingUrl", Query::getCallRecordingUrl(QStringLiteral("c")));
  q("findNoteBySessionId", Query::findNoteBySessionId(QStringLiteral("s")));
  q("categories", Query::categories(nullopt, f::categories()));
  q("liveCalls", Query::liveCalls(nullopt, f::liveCalls()));
  q("myCallBySipOrOrvixCallId", Query::myCallBySipOrOrvixCallId(nullopt, f::callIdData()));
  q("company", Query::company());
  // The same query goes out with two different field maps, and each gives its own document text,
  // so both are listed.
  q("user (signed-in user)", Query::user(QStringLiteral("u"), f::signedInUser()));
  q("user (profile)", Query::user(QStringLiteral("u"), f::userProfile()));
  q("userPresenceStatus", Query::userPresenceStatus(QStringList{QStringLiteral("u")}));
  q("usersList", Query::usersList(nullopt, 0, 1000, f::teammates()));
  // Without a map argument the stored selection is used; the next line passes the team map, so
  // both texts are collected.
  q("teams (stored)", Query::teams(InputTeamFilterInput()));
  q("teams (team map)", Query::teams(InputTeamFilterInput(), f::teams()));
  q("team", Query::team(QStringLiteral("t")));
  q("clientConnector", Query::clientConnector(QStringLiteral("c")));
  q("getCrmSettings", Query::getCrmSettings());
  q("contact", Query::contact(QStringLiteral("c")));
  q("contactsByPhoneNumber", Query::contactsByPhoneNumber(QStringLiteral("1"), 0));
  q("contacts", Query::contacts(QStringLiteral("a")));
  q("contactsWithFilter (stored)", Query::contactsWithFilter(nullopt, 10, 0, nullopt));
  // The count form leaves out limit and offset as well as the filter, so it differs from the
  // stored form in its variables and not just in its fields.
  q("contactsWithFilter (count)", Query::contactsWithFilter(nullopt, nullopt, nullopt, nullopt, f::contactCount()));
  q("contactTypeById", Query::contactTypeById(QStringLiteral("c"), f::contactType()));
  q("getContactEntities", Query::getContactEntities(f::contactEntities()));
  q("contactMapByIds", Query::contactMapByIds(QStringList{QStringLiteral("c")}, f::contactMap()));
  q("voicemails", Query::voicemails(nullopt, 20, f::voicemailPage()));
  q("getUnreadVoicemailCount", Query::getUnreadVoicemailCount());
  q("listUserVoiceMailDrop", Query::listUserVoiceMailDrop(nullopt));
  q("fetchVoiceMailDrop", Query::fetchVoiceMailDrop(nullopt, f::voicemailDrop()));
  q("getSoundFile", Query::getSoundFile(nullopt, f::soundFile()));
  q("campaigns", Query::campaigns(nullopt, 0, f::campaignPage()));
  q("campaignCallList", Query::campaignCallList(nullopt, QStringLiteral("c"), 0, f::campaignCalls()));
  q("campaignUpcomingCallContacts", Query::campaignUpcomingCallContacts(QStringLiteral("c"), 0, f::upcomingContacts()));
  q("userLocations", Query::userLocations(nullopt));
  q("searchSuggestions", Query::searchSuggestions(QStringLiteral("a"), QStringList{QStringLiteral("USA")}));
  q("place", Query::place(QStringLiteral("p")));
  // Nothing is subscribed here: the stream is only asked for its text and variables, so the
  // recording client sees none of these.
  auto s = [&](const char* name, const auto& stream) {
    out.push_back({QString::fromLatin1(name), stream.document(), stream.variables()});
  };
  s("callCreated", Subscription::callCreated(QStringLiteral("c")));
  s("deskphoneCallCreated", Subscription::deskphoneCallCreated(QStringLiteral("c")));
  s("presenceUpdated", Subscription::presenceUpdated(QStringLiteral("c")));
  s("voicemailCreated", Subscription::voicemailCreated(QStringLiteral("u")));
  // The one subscription here that gets a map from its caller; the four above use their stored
  // selections.
  s("smsCreated", Subscription::smsCreated(QStringLiteral("u"), f::smsCreated()));
  return out;
}

// Every mutation as its callers call it, with inputs a server accepts: run()
// awaits the operation on the shared client and tells whether a record came back
// ("record" or "none"); its failure passes on.
struct MutationCall {
  QString name;
  // Hides the differing result types behind one signature, so that all mutations fit in one list.
  // Each call sends the mutation again with freshly built inputs.
  std::function<QString()> run;
};

// For results that are not optional: having returned at all means that there is a record.
template <class T>
QString recordOrNone(const T&) {
  return QStringLiteral("record");
}
// Overload resolution prefers this more specialised form for an optional, so an empty one is told
// apart from a record. Without it the general form would report "record" for an empty result.
template <class T>
QString recordOrNone(const std::optional<T>& r) {
  return r ? QStringLiteral("record") : QStringLiteral("none");
}

// A contact with one phone number, shared by the upsert and the bulk import so that both send the
// same shape.
inline InputNonCrmCreateContactInput sampleContact(const QString& first, const QString& last) {
  return InputNonCrmCreateContactInput(
      {.firstName = first,
       .lastName = last,
       .phones = std::vector{InputNonCrmPhoneNumbersInput({.name = QStringLiteral("mobile"), .number = QStringLiteral("+15550100")})},
       .entity = QStringLiteral("contact")});
}

// Builds the list without sending anything; a mutation goes out when its run() is called, to
// whichever client is in force at that moment. The client override must therefore be in place
// around run(), not around this function.
inline std::vector<MutationCall> allMutations() {
  namespace f = fieldmaps;
  const auto S = [](const char* t) { return QString::fromUtf8(t); };
  // Shared by the permissions and the call activity mutations, which take the same input type. The
  // inner helpers are captured by copy, so the closures stay valid after this function has
  // returned.
  const auto settings = [] {
    return InputUpdateUserSettingsInput(
        {.voicemail = InputUserPermissionVoicemailInput(
             {.enabled = true, .type = UserPermissionVoicemailType::AUDIO, .audioFile = QStringLiteral("greeting.mp3")})});
  };
  // The three calls that use this differ in the mode alone: MONITOR to start, WHISPER to modify
  // and BARGE to stop.
  const auto mwb = [](CallMode mode) {
    return InputMWBInput({.managerId = QStringLiteral("m1"), .destCallId = QStringLiteral("c9"), .mode = mode});
  };
  const auto recording = [] {
    return InputCallRecordingInput({.callId = QStringLiteral("p1"), .sipCallId = QStringLiteral("s1")});
  };
// Makes one list entry: the label is the method's own name, so the two cannot drift apart.
// KQ_M(startCampaign, S("k1")) becomes the label "startCampaign" and a closure awaiting
// Mutation::startCampaign(S("k1")). The arguments are variadic because commas inside braces would
// otherwise split them into too many macro parameters.
#define KQ_M(name, ...) {QStringLiteral(#name), [=] { return recordOrNone(await(Mutation::name(__VA_ARGS__))); }}
  return {
      KQ_M(setDefaultContact, InputDefaultContactInput({.id = S("c1"), .phoneNumber = S("+15550100")})),
      KQ_M(updateUser, InputUpdateUserInput({.id = S("u1"), .firstName = S("Ann"), .locale = S("en")})),
      KQ_M(updateUserImage, InputUpdateUserImageInput({.id = S("u1"), .file = S("aGVsbG8="), .fileExtension = S("png")})),
      KQ_M(updateUserPermissions, settings()),
      KQ_M(updateUserCallActivity, settings()),
      KQ_M(updateUserAdditionalSettings, InputUpdateUserSettingsInput({.locationId = S("l1")})),
      KQ_M(updateUserDDI, InputUpdateUserDDIInput({.id = S("u1"), .settings = InputUpdateUserSettingsInput(
                                                                      {.defaultOutboundCallerId = S("+15550100")})})),
      KQ_M(updateUserPresenceStatus,
           std::vector{InputUpdateUserPresenceStatusInput({.id = S("u1"), .status = UserPresenceStatusEnum::away})},
           f::presenceUpdate(), [] {
             // A lambda called on the spot, since the options have to be set up within a single
             // argument expression. The template argument must be the result type of this very
             // mutation.
             CustomMutationOptions<UserPresenceStatusResult> o;
             o.fetchPolicy = FetchPolicy::networkOnly;
             return o;
           }()),
      KQ_M(updateVoicemail, InputUpdateVoicemailInput({.id = S("v1"), .isRead = true})),
      KQ_M(deleteVoicemail, S("v1"), f::voicemailDelete()),
      KQ_M(generateVoicemailLink, S("storage-1")),
      KQ_M(transcribe, S("call-1"), f::transcription(), [] {
        // The fetch policy is part of how this mutation is called, so it is set here as well, with
        // the transcription's own result type.
        CustomMutationOptions<MutationTranscriptionResult> o;
        o.fetchPolicy = FetchPolicy::networkOnly;
        return o;
      }()),
      KQ_M(createVoicemailDrop,
           InputCreateVoicemailDropInput({.userId = S("u1"), .fileName = S("drop"), .extensionType = FileExtensionType::MP3}),
           Json::parse(R"({"success": true, "errors": {"code": true, "message": true}, "value": {"vdRefKey": true}})")),
      KQ_M(updateVoicemailDrop, InputUpdateVoicemailDropInput({.vdRefKey = S("d1"), .userId = S("u1"), .newFileName = S("drop 2")}),
           Json::parse(R"({"success": true, "value": {"vdRefKey": true, "isUpdated": true}})")),
      KQ_M(deleteVoicemailDrop, InputDeleteVoicemailDropInput({.userId = S("u1"), .vdRefKey = S("d1")}),
           Json::parse(R"({"success": true, "value": {"isDeleted": true}})")),
      KQ_M(playVoicemailDrop, InputPlayVoicemailDropInput({.callId = S("c1"), .vdRefKey = S("d1")})),
      KQ_M(synthesize, InputTTSInput({.stringToSay = S("Hello")}),
           Json::parse(R"({"success": true, "value": {"stringToSay": true, "url": true, "ttsHistoryId": true}})")),
      KQ_M(generateTTSVoicemailGreeting, InputTTSVoicemailGreetingInput({.stringToSay = S("Hi"), .name = S("greeting")})),
      KQ_M(deleteAllSoundfiles, InputGetSoundFile({.userId = S("u1")})),
      KQ_M(createLocation, InputCreateLocationInput({.name = S("Home"), .address1 = S("1 Main St"), .address2 = S(""),
                                                     .city = S("Springfield"), .state = S("IL"), .country = S("US"),
                                                     .postalCode = S("62701"), .e911Number = S("+15550100")})),
      KQ_M(updateLocation, InputUpdateLocationInput({.id = S("l1"), .name = S("Home"), .e911Number = S("+15550100"),
                                                     .address1 = S("1 Main St"), .address2 = S(""), .city = S("Springfield"),
                                                     .state = S("IL"), .country = S("US"), .postalCode = S("62701")})),
      KQ_M(deleteLocation, S("l1")),
      KQ_M(createNote, InputCreateNoteInput({.sessionId = S("s1"), .callCategory = S("Sales"), .subject = S("Call"),
                                             .contactId = S("c1"), .notes = S("Notes"), .participantPhoneNumber = S("+1555")})),
      KQ_M(createCallCategory, InputCallCategoryInput({.category_name = S("Sales"), .call_id = S("c1")}), f::callCategory()),
      KQ_M(createQueueCategory, InputQueueCategoryInput({.category_name = S("Sales"), .interaction_id = S("i1")}),
           f::callCategory()),
      KQ_M(nonCrmUpsertContact, InputNonCrmUpsertContactInput({.allowPartialMatchContact = false,
                                                               .contacts = {sampleContact(S("Ann"), S("Lee"))}})),
      KQ_M(nonCrmUpdateContact, InputNonCrmUpdateContactsInput(
                                    {.allowPartialMatchContact = true,
                                     .contacts = {InputNonCrmUpdateContactInput({.id = S("c1"), .entity = S("contact")})}})),
      KQ_M(nonCrmBulkImportContact, InputNonCrmBulkImportContactsInput({.contacts = {sampleContact(S("Ann"), S("Lee"))}})),
      KQ_M(nonCrmDeleteContact, InputNonCrmDeleteContactInput({.id = S("c1")}), f::contactDelete()),
      KQ_M(startCampaign, S("k1")),
      KQ_M(stopCampaign, S("k1")),
      KQ_M(deleteCampaign, S("k1")),
      KQ_M(startCallRecording, recording(), f::callRecording()),
      KQ_M(pauseCallRecording, recording(), f::callRecording()),
      KQ_M(resumeCallRecording, recording(), f::callRecording()),
      KQ_M(initiateMWB, mwb(CallMode::MONITOR), f::mwbStart()),
      KQ_M(modifyMWB, mwb(CallMode::WHISPER), f::mwbStart()),
      KQ_M(stopMWB, mwb(CallMode::BARGE), f::mwbStop()),
      KQ_M(createDeskPhoneCall,
           InputCreateDeskPhoneCallInput({.toNumber = S("+1555"), .fromNumber = S("+1666"), .contactId = S("c1"),
                                          .contactName = S("Ann")}),
           f::deskPhoneCall(), [] {
             // Same pattern once more, typed for the desk phone call.
             CustomMutationOptions<CreateDeskPhoneCallResult> o;
             o.fetchPolicy = FetchPolicy::networkOnly;
             return o;
           }()),
  };
#undef KQ_M
}

// The documents and variables of every mutation, as recorded from allMutations().
inline std::vector<NamedDocument> allMutationDocuments() {
  // Same arrangement as in allDocuments(): the client outlives the override, and the offline error
  // spares us a result for each mutation.
  RecordingClient client;
  OperationError offline;
  offline.kind = OperationError::Kind::network;
  client.next.error = offline;
  ScopedClientOverride scope(&client);
  std::vector<NamedDocument> out;
  // The temporary list lives until the loop ends, so the reference to each entry stays valid. The
  // override above is already in force when run() is called.
  for (const MutationCall& m : allMutations()) {
    // The offline answer makes the mutation fail after its request was recorded; exceptions of
    // other types pass on to the test.
    try {
      (void)m.run();
    } catch (const OperationFailure&) {
    }
    // Mutations are recorded in a list of their own, apart from queries. The last entry is this
    // mutation's because run() has waited for it to finish.
    out.push_back({m.name, client.mutations.back().document, client.mutations.back().variables});
  }
  // Same order and number of entries as allMutations(), so a verdict can be traced back to its
  // entry by name or by position.
  return out;
}

}  // namespace graphql::testing
