// Every mutation: its document head, its one variable, stored or caller selection,
// fresh or copied options, and its result rule; the documents the callers send
// byte for byte; the stored selections' shape.

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "all_documents.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace graphql;
using graphql::testing::await;
using graphql::testing::dataAnswer;
using graphql::testing::RecordingClient;

namespace {

Json j(const char* text) { return Json::parse(text); }
// The smallest selection a caller can pass. It must hold a field: an empty map makes a document
// that does not parse, as FailuresBeforeSendingFailTheTaskWithNothingSent shows.
const Json kLeaf = Json::parse(R"({"success": true})");

// "record" or "none", or how the operation failed.
template <class T>
QString run(QCoro::Task<T> task) {
  // Waits for the task and reduces its outcome to text, so that mutations with different result
  // types fit one std::function<QString()>. Only OperationFailure is caught; a ParseError or
  // std::invalid_argument passes through to the test. The fixture's offline error is of kind
  // network and so gives "failed".
  try {
    return graphql::testing::recordOrNone(await(std::move(task)));
  } catch (const OperationFailure& e) {
    return e.kind() == OperationError::Kind::reading ? QStringLiteral("reading error") : QStringLiteral("failed");
  }
}

// stored means that the selection comes from Mutation::predefinedMutations(), caller that it is
// the field map passed as the call's second argument.
enum class Sel { stored, caller };
// What a null under the root field means: required fails with a reading error, optional completes
// without a record.
enum class Rule { required, optional };

// What one mutation is expected to send and accept. The name is used as operation name and root
// field in head(), as the answer's key in the result test and, with its first letter raised, as
// the key of the stored selection.
struct MutationRow {
  const char* name;
  const char* declaration;  // "$input: T!" as in the head
  Sel selection;
  Rule rule;
  std::function<QString()> call;  // every argument absent, options none
};

// One row per mutation, grouped as the services use them.
std::vector<MutationRow> mutationRows() {
  using std::nullopt;
  // The two columns are independent: playVoicemailDrop has a stored selection and an optional
  // result, deleteVoicemail a caller's selection and a required one. A new row also changes the
  // counts asserted below: 39 rows, 22 stored, 8 optional.
  const auto S = Sel::stored;
  const auto C = Sel::caller;
  const auto R = Rule::required;
  const auto O = Rule::optional;
  // Arguments are nullopt even where the declared type ends in "!", since only the recording
  // client sees the request. The declarations cannot be derived from the names:
  // updateUserPermissions, updateUserCallActivity and updateUserAdditionalSettings share
  // UpdateUserSettingsInput, and synthesize and deleteAllSoundfiles take a nullable input.
  return {
      {"setDefaultContact", "$input: DefaultContactInput!", S, R, [] { return run(Mutation::setDefaultContact(nullopt)); }},
      {"updateUser", "$input: UpdateUserInput!", S, R, [] { return run(Mutation::updateUser(nullopt)); }},
      {"updateUserImage", "$input: UpdateUserImageInput!", S, R, [] { return run(Mutation::updateUserImage(nullopt)); }},
      {"updateUserPermissions", "$input: UpdateUserSettingsInput!", S, R,
       [] { return run(Mutation::updateUserPermissions(nullopt)); }},
      {"updateUserCallActivity", "$input: UpdateUserSettingsInput!", S, R,
       [] { return run(Mutation::updateUserCallActivity(nullopt)); }},
      {"updateUserAdditionalSettings", "$input: UpdateUserSettingsInput!", S, R,
       [] { return run(Mutation::updateUserAdditionalSettings(nullopt)); }},
      {"updateUserDDI", "$input: UpdateUserDDIInput!", S, R, [] { return run(Mutation::updateUserDDI(nullopt)); }},
      {"updateUserPresenceStatus", "$input: [UpdateUserPresenceStatusInput!]!", C, R,
       [] { return run(Mutation::updateUserPresenceStatus(nullopt, kLeaf)); }},
      {"updateVoicemail", "$input: UpdateVoicemailInput!", S, R, [] { return run(Mutation::updateVoicemail(nullopt)); }},
      {"deleteVoicemail", "$id: ID!", C, R, [] { return run(Mutation::deleteVoicemail(nullopt, kLeaf)); }},
      {"generateVoicemailLink", "$storageId: ID!", S, R, [] { return run(Mutation::generateVoicemailLink(nullopt)); }},
      {"transcribe", "$callID: String!", C, O, [] { return run(Mutation::transcribe(nullopt, kLeaf)); }},
      {"createVoicemailDrop", "$input: CreateVoicemailDropInput!", C, R,
       [] { return run(Mutation::createVoicemailDrop(nullopt, kLeaf)); }},
      {"updateVoicemailDrop", "$input: UpdateVoicemailDropInput!", C, O,
       [] { return run(Mutation::updateVoicemailDrop(nullopt, kLeaf)); }},
      {"deleteVoicemailDrop", "$input: DeleteVoicemailDropInput!", C, O,
       [] { return run(Mutation::deleteVoicemailDrop(nullopt, kLeaf)); }},
      {"playVoicemailDrop", "$input: PlayVoicemailDropInput!", S, O, [] { return run(Mutation::playVoicemailDrop(nullopt)); }},
      {"synthesize", "$input: TTSInput", C, O, [] { return run(Mutation::synthesize(nullopt, kLeaf)); }},
      {"generateTTSVoicemailGreeting", "$input: TTSVoicemailGreetingInput!", S, R,
       [] { return run(Mutation::generateTTSVoicemailGreeting(nullopt)); }},
      {"deleteAllSoundfiles", "$input: InputGetSoundFile", S, R, [] { return run(Mutation::deleteAllSoundfiles(nullopt)); }},
      {"createLocation", "$input: CreateLocationInput!", S, R, [] { return run(Mutation::createLocation(nullopt)); }},
      {"updateLocation", "$input: UpdateLocationInput!", S, R, [] { return run(Mutation::updateLocation(nullopt)); }},
      {"deleteLocation", "$id: ID!", S, R, [] { return run(Mutation::deleteLocation(nullopt)); }},
      {"createNote", "$input: CreateNoteInput!", S, R, [] { return run(Mutation::createNote(nullopt)); }},
      {"createCallCategory", "$input: CallCategoryInput!", C, O,
       [] { return run(Mutation::createCallCategory(nullopt, kLeaf)); }},
      {"createQueueCategory", "$input: QueueCategoryInput!", C, O,
       [] { return run(Mutation::createQueueCategory(nullopt, kLeaf)); }},
      {"nonCrmUpsertContact", "$input: NonCrmUpsertContactInput!", S, R,
       [] { return run(Mutation::nonCrmUpsertContact(nullopt)); }},
      {"nonCrmUpdateContact", "$input: NonCrmUpdateContactsInput!", S, R,
       [] { return run(Mutation::nonCrmUpdateContact(nullopt)); }},
      {"nonCrmBulkImportContact", "$input: NonCrmBulkImportContactsInput!", S, R,
       [] { return run(Mutation::nonCrmBulkImportContact(nullopt)); }},
      {"nonCrmDeleteContact", "$input: NonCrmDeleteContactInput!", C, R,
       [] { return run(Mutation::nonCrmDeleteContact(nullopt, kLeaf)); }},
      {"startCampaign", "$id: ID!", S, R, [] { return run(Mutation::startCampaign(nullopt)); }},
      {"stopCampaign", "$id: ID!", S, R, [] { return run(Mutation::stopCampaign(nullopt)); }},
      {"deleteCampaign", "$id: ID!", S, R, [] { return run(Mutation::deleteCampaign(nullopt)); }},
      {"startCallRecording", "$input: CallRecordingInput!", C, R,
       [] { return run(Mutation::startCallRecording(nullopt, kLeaf)); }},
      {"pauseCallRecording", "$input: CallRecordingInput!", C, R,
       [] { return run(Mutation::pauseCallRecording(nullopt, kLeaf)); }},
      {"resumeCallRecording", "$input: CallRecordingInput!", C, R,
       [] { return run(Mutation::resumeCallRecording(nullopt, kLeaf)); }},
      {"initiateMWB", "$input: MWBInput!", C, R, [] { return run(Mutation::initiateMWB(nullopt, kLeaf)); }},
      {"modifyMWB", "$input: MWBInput!", C, R, [] { return run(Mutation::modifyMWB(nullopt, kLeaf)); }},
      {"stopMWB", "$input: MWBInput!", C, R, [] { return run(Mutation::stopMWB(nullopt, kLeaf)); }},
      {"createDeskPhoneCall", "$input: CreateDeskPhoneCallInput!", C, O,
       [] { return run(Mutation::createDeskPhoneCall(nullopt, kLeaf)); }},
  };
}

// Builds the text a document must start with, up to where its selection begins. "deleteLocation"
// with "$id: ID!" gives "mutation deleteLocation($id: ID!) {", on the next line
// "deleteLocation(id: $id) {", then a line break and two spaces. Its length also serves to cut the
// selection out of a document.
QString head(const char* name, const char* declaration) {
  const QString n = QString::fromLatin1(name);
  const QString decl = QString::fromLatin1(declaration);
  // The variable's name lies between the dollar sign and the first colon: in "$id: ID!" the colon
  // is at index 3, so mid(1, 2) gives "id". The declaration must therefore start with the dollar
  // sign.
  const QString var = decl.mid(1, decl.indexOf(u':') - 1);
  return QStringLiteral("mutation ") + n + u'(' + decl + QStringLiteral(") {\n  ") + n + u'(' + var + QStringLiteral(": $") +
         var + QStringLiteral(") {\n  ");
}

// Puts a recording client in place for the length of a test. Mutations started in the test land in
// client.mutations in the order they are sent and are answered from client.next.
class MutationOperations : public ::testing::Test {
 protected:
  // By default a request is recorded and then fails as offline, which is enough for tests that
  // look only at what was sent. Tests that need an answer assign client.next as a whole, which
  // also removes this error.
  void SetUp() override {
    OperationError e;
    e.kind = OperationError::Kind::network;
    e.message = QStringLiteral("offline");
    client.next.error = e;
  }
  const ClientOptions& sent() {
    EXPECT_EQ(client.mutations.size(), 1u);
    return client.mutations.back();
  }
  RecordingClient client;
  // Declared after client because it is given its address: members are destroyed in reverse order,
  // so the override ends before the client it points to.
  ScopedClientOverride scope{&client};
};

// Takes each recorded document apart: the known head, the selection, the closing braces. The
// offline failure of the calls is ignored, as only the request matters here.
TEST_F(MutationOperations, EveryMutationSendsItsHeadItsOneVariableAndItsSelection) {
  const auto rows = mutationRows();
  // The table and the class's own count are held to the same number, so a mutation counted in
  // Mutation but without a row here stops the test before the loop.
  ASSERT_EQ(rows.size(), 39u);
  ASSERT_EQ(Mutation::kOperationCount, 39);
  int stored = 0;
  for (const MutationRow& row : rows) {
    // The client keeps adding to its list; emptying it makes element 0 below the request of this
    // row.
    client.mutations.clear();
    row.call();
    ASSERT_EQ(client.mutations.size(), 1u) << row.name;
    EXPECT_TRUE(client.queries.empty());
    const QString doc = client.mutations[0].document;
    EXPECT_TRUE(doc.startsWith(head(row.name, row.declaration))) << row.name << ":\n" << doc.toStdString();
    EXPECT_TRUE(doc.endsWith(QStringLiteral("\n  }\n}\n"))) << row.name;
    const QString var = QString::fromLatin1(row.declaration).mid(1).section(u':', 0, 0);
    // An absent argument travels as an explicit null under its name, as in {"id": null}, not as a
    // missing key. The comparison also rules out further variables.
    EXPECT_EQ(client.mutations[0].variables, Json({{var.toStdString(), nullptr}})) << row.name;
    // A stored selection opens with the bare __typename; the caller's map here is {"success": true}.
    const QString selection = doc.mid(head(row.name, row.declaration).size());
    if (row.selection == Sel::stored) {
      ++stored;
      EXPECT_TRUE(selection.startsWith(QStringLiteral("__typename\n"))) << row.name;
      // Table keys are the mutation names with a capital first letter. row.name[0] is raised and
      // row.name + 1 supplies the rest, so updateUser is looked up as UpdateUser.
      EXPECT_TRUE(Mutation::predefinedMutations().contains(
          (QString(QChar(row.name[0]).toUpper()) + QString::fromLatin1(row.name + 1)).toStdString()))
          << row.name;
    } else {
      // Compares everything after the head, so a __typename added to the caller's selection would
      // fail here.
      EXPECT_EQ(selection, QStringLiteral("success\n  }\n}\n")) << row.name;
    }
    // With no options given, the request must leave the fetch policy unset rather than carry a
    // chosen default.
    EXPECT_FALSE(client.mutations[0].fetchPolicy.has_value()) << row.name;
  }
  EXPECT_EQ(stored, 22);
  // Each of the 22 stored rows was found in the table under its own key, so an equal size means
  // that the table has no entry without a row.
  EXPECT_EQ(Mutation::predefinedMutations().size(), 22u);
}

TEST_F(MutationOperations, ResultRuleOfEveryMutation) {
  // Null under the root field: the eight optional results give no record, the
  // others fail with a reading error naming the mutation.
  int optional = 0;
  for (const MutationRow& row : mutationRows()) {
    // Removes the offline error first; with it in place the call would fail with that error and
    // the null would not be looked at.
    client.next = {};
    client.next.data = Json({{row.name, nullptr}});
    const QString got = row.call();
    if (row.rule == Rule::optional) {
      ++optional;
      EXPECT_EQ(got, QStringLiteral("none")) << row.name;
    } else {
      EXPECT_EQ(got, QStringLiteral("reading error")) << row.name;
    }
  }
  EXPECT_EQ(optional, 8);
  // Like run, but keeps the message of a reading error, so that the checks below can see that it
  // begins with the mutation's name. Failures of other kinds become "error", which matches none of
  // the expectations.
  auto outcome = [&](const std::function<QString()>& f) -> QString {
    try {
      return f();
    } catch (const OperationFailure& e) {
      return e.kind() == OperationError::Kind::reading ? QStringLiteral("reading: ") + e.error().message
                                                       : QStringLiteral("error");
    }
  };
  // The loop above used the one-field map; these calls repeat the rule with the maps from
  // fieldmaps.
  client.next = dataAnswer(R"({"createDeskPhoneCall": null})");
  EXPECT_EQ(outcome([] {
              auto r = await(Mutation::createDeskPhoneCall(std::nullopt, fieldmaps::deskPhoneCall()));
              return r ? QStringLiteral("record") : QStringLiteral("none");
            }),
            QStringLiteral("none"));
  // No data at all, not even the root key, counts like a null under it: transcribe is optional and
  // gives no record, while generateVoicemailLink further down is required and fails.
  client.next = {};
  EXPECT_EQ(outcome([] {
              auto r = await(Mutation::transcribe(QStringLiteral("c"), fieldmaps::transcription()));
              return r ? QStringLiteral("record") : QStringLiteral("none");
            }),
            QStringLiteral("none"));
  client.next = dataAnswer(R"({"initiateMWB": null})");
  EXPECT_TRUE(outcome([] {
                (void)await(Mutation::initiateMWB(std::nullopt, fieldmaps::mwbStart()));
                return QStringLiteral("record");
              }).startsWith(QStringLiteral("reading: initiateMWB")));
  client.next = {};
  EXPECT_TRUE(outcome([] {
                (void)await(Mutation::generateVoicemailLink(QStringLiteral("s")));
                return QStringLiteral("record");
              }).startsWith(QStringLiteral("reading: generateVoicemailLink")));
}

TEST_F(MutationOperations, BadAnswersAreReadingErrorsNamingMutationAndKey) {
  struct Case {
    const char* what;
    const char* data;
    const char* key;  // expected in the message (a missing enumeration: the records' own enum message)
  };
  // Each row spoils a single point, so that the failure can be traced to it. Kinds are strict: the
  // text "true" is no boolean and the number 5 is no id.
  const Case cases[] = {
      {"error item without code", R"({"updateVoicemail": {"__typename": "R", "success": false, "errors": [{"message": "m"}]}})", "Invalid JSON for enum: null"},
      {"error item without message", R"({"updateVoicemail": {"__typename": "R", "success": false, "errors": [{"code": "NOT_FOUND"}]}})", "message"},
      {"success as text", R"({"updateVoicemail": {"__typename": "R", "success": "true"}})", "success"},
      {"id of the wrong kind", R"({"updateVoicemail": {"__typename": "R", "success": true, "id": 5}})", "id"},
      {"no typename", R"({"updateVoicemail": {"success": true}})", "__typename"},
  };
  const InputUpdateVoicemailInput input({.id = QStringLiteral("v1"), .isRead = true});
  for (const Case& c : cases) {
    client.next = dataAnswer(c.data);
    try {
      (void)await(Mutation::updateVoicemail(input));
      ADD_FAILURE() << c.what << " was read";
    } catch (const OperationFailure& e) {
      EXPECT_EQ(e.kind(), OperationError::Kind::reading) << c.what;
      EXPECT_TRUE(e.error().message.startsWith(QStringLiteral("updateVoicemail"))) << c.what << ": " << e.what();
      EXPECT_TRUE(e.error().message.contains(QString::fromLatin1(c.key))) << c.what << ": " << e.what();
    }
  }
  // A value of the wrong kind.
  client.next = dataAnswer(R"({"updateUserImage": {"__typename": "R", "success": true, "value": ["f.png"]}})");
  // The value of this mutation is a record with id and fileName, so a list must be refused,
  // although it holds a plausible file name.
  try {
    (void)await(Mutation::updateUserImage(std::nullopt));
    ADD_FAILURE() << "a list was read as the value";
  } catch (const OperationFailure& e) {
    EXPECT_EQ(e.kind(), OperationError::Kind::reading);
    EXPECT_TRUE(e.error().message.startsWith(QStringLiteral("updateUserImage"))) << e.what();
    EXPECT_TRUE(e.error().message.contains(QStringLiteral("value"))) << e.what();
  }
  // "success" false with its errors is a normal result, returned whole.
  client.next = dataAnswer(
      R"({"updateVoicemail": {"__typename": "MutationVoicemailResult", "success": false, "id": "v1",
          "errors": [{"code": "NOT_FOUND", "message": "gone"}, {"code": "BAD_REQUEST", "message": "also"}]}})");
  const auto r = await(Mutation::updateVoicemail(input));
  EXPECT_FALSE(r.success);
  ASSERT_TRUE(r.errors.has_value());
  // The size is asserted before the second item is read; looking at that item shows that the list
  // is not cut down to its first error.
  ASSERT_EQ(r.errors->size(), 2u);
  EXPECT_EQ((*r.errors)[1].message, QStringLiteral("also"));
  // An answer with an error and data fails with the error; the data is not read.
  client.next = dataAnswer(R"({"setDefaultContact": {"__typename": "GenericResult", "success": true}})");
  // Set after the data, because assigning client.next replaces it whole and would drop an error
  // set before.
  client.next.error = OperationError::fromGraphQLErrors(j(R"([{"message": "denied"}])"));
  EXPECT_THROW(await(Mutation::setDefaultContact(InputDefaultContactInput({.id = QStringLiteral("c"), .phoneNumber = QStringLiteral("1")}))),
               OperationFailure);
}

TEST_F(MutationOperations, DocumentsAsTheCallersSendThem) {
  struct Golden {
    const char* name;
    std::function<void()> call;
    const char* document;
  };
  using std::nullopt;
  // The two kinds of selection are laid out differently, and the whitespace is part of the
  // comparison. Stored ones print without indentation after the first line and open a nested set
  // as in "errors { __typename". Field maps print one field per line, indented by four spaces from
  // the second line on. The __typename in createCallCategory comes from its field map.
  const Golden goldens[] = {
      {"updateUserDDI", [] { run(Mutation::updateUserDDI(nullopt)); },
       "mutation updateUserDDI($input: UpdateUserDDIInput!) {\n  updateUserDDI(input: $input) {\n  __typename\nsuccess\n  }\n}\n"},
      {"deleteVoicemail", [] { run(Mutation::deleteVoicemail(QStringLiteral("v"), fieldmaps::voicemailDelete())); },
       "mutation deleteVoicemail($id: ID!) {\n  deleteVoicemail(id: $id) {\n  success\n  }\n}\n"},
      {"updateVoicemail", [] { run(Mutation::updateVoicemail(nullopt)); },
       "mutation updateVoicemail($input: UpdateVoicemailInput!) {\n  updateVoicemail(input: $input) {\n  __typename\nsuccess\n"
       "errors { __typename\ncode\nmessage\ndetails\nfield\nsection\ntitle }\nid\n  }\n}\n"},
      {"generateVoicemailLink", [] { run(Mutation::generateVoicemailLink(nullopt)); },
       "mutation generateVoicemailLink($storageId: ID!) {\n  generateVoicemailLink(storageId: $storageId) {\n  __typename\n"
       "value { __typename\nid\nurl\nexpiresAt }\n  }\n}\n"},
      {"updateUserImage", [] { run(Mutation::updateUserImage(nullopt)); },
       "mutation updateUserImage($input: UpdateUserImageInput!) {\n  updateUserImage(input: $input) {\n  __typename\nsuccess\n"
       "errors { __typename\ncode\nmessage\ndetails\nfield\nsection\ntitle }\nvalue { __typename\nid\nfileName }\n  }\n}\n"},
      {"updateUserPresenceStatus", [] { run(Mutation::updateUserPresenceStatus(nullopt, fieldmaps::presenceUpdate())); },
       "mutation updateUserPresenceStatus($input: [UpdateUserPresenceStatusInput!]!) {\n  updateUserPresenceStatus(input: "
       "$input) {\n  success\n    value {\n      id\n      status\n    }\n  }\n}\n"},
      {"transcribe", [] { run(Mutation::transcribe(QStringLiteral("c"), fieldmaps::transcription())); },
       "mutation transcribe($callID: String!) {\n  transcribe(callID: $callID) {\n  success\n    errors {\n      code\n"
       "      message\n      details\n    }\n    value {\n      cid\n      message\n      data\n      paragraphs {\n"
       "        end\n        start\n        speaker\n        num_words\n        sentences {\n          start\n"
       "          end\n          text\n        }\n      }\n    }\n  }\n}\n"},
      {"playVoicemailDrop", [] { run(Mutation::playVoicemailDrop(nullopt)); },
       "mutation playVoicemailDrop($input: PlayVoicemailDropInput!) {\n  playVoicemailDrop(input: $input) {\n  "
       "__typename\nsuccess\n  }\n}\n"},
      {"generateTTSVoicemailGreeting", [] { run(Mutation::generateTTSVoicemailGreeting(nullopt)); },
       "mutation generateTTSVoicemailGreeting($input: TTSVoicemailGreetingInput!) {\n  generateTTSVoicemailGreeting(input: "
       "$input) {\n  __typename\nsuccess\nerrors { __typename\ncode\nmessage\ndetails\nfield\nsection\ntitle }\n"
       "value { __typename\nid\nstorageUrl }\n  }\n}\n"},
      {"deleteLocation", [] { run(Mutation::deleteLocation(QStringLiteral("l"))); },
       "mutation deleteLocation($id: ID!) {\n  deleteLocation(id: $id) {\n  __typename\nsuccess\n  }\n}\n"},
      {"createLocation", [] { run(Mutation::createLocation(nullopt)); },
       "mutation createLocation($input: CreateLocationInput!) {\n  createLocation(input: $input) {\n  __typename\nsuccess\n"
       "errors { __typename\ncode\nmessage\ndetails\nfield\nsection\ntitle }\nvalue { __typename\nid\naccountId\ntype\n"
       "name\nvendor\nvendorsId\ne911Number\naddressData { __typename\naddress1\naddress2\ncity\nstate\ncountry\n"
       "postalCode }\nisActive\nisE911\nipGroupId }\n  }\n}\n"},
      {"createCallCategory", [] { run(Mutation::createCallCategory(nullopt, fieldmaps::callCategory())); },
       "mutation createCallCategory($input: CallCategoryInput!) {\n  createCallCategory(input: $input) {\n  __typename\n"
       "    success\n    errors {\n      code\n      message\n      details\n    }\n    value {\n      Message\n    }\n"
       "  }\n}\n"},
      {"startCampaign", [] { run(Mutation::startCampaign(QStringLiteral("k"))); },
       "mutation startCampaign($id: ID!) {\n  startCampaign(id: $id) {\n  __typename\nsuccess\n  }\n}\n"},
      {"nonCrmDeleteContact", [] { run(Mutation::nonCrmDeleteContact(nullopt, fieldmaps::contactDelete())); },
       "mutation nonCrmDeleteContact($input: NonCrmDeleteContactInput!) {\n  nonCrmDeleteContact(input: $input) {\n  "
       "success\n  }\n}\n"},
      {"startCallRecording", [] { run(Mutation::startCallRecording(nullopt, fieldmaps::callRecording())); },
       "mutation startCallRecording($input: CallRecordingInput!) {\n  startCallRecording(input: $input) {\n  success\n"
       "    errors {\n      code\n      message\n      details\n    }\n    value {\n      recordingId\n      callId\n"
       "      sipCallId\n      stop\n      start\n      pause\n      resume\n    }\n  }\n}\n"},
      {"initiateMWB", [] { run(Mutation::initiateMWB(nullopt, fieldmaps::mwbStart())); },
       "mutation initiateMWB($input: MWBInput!) {\n  initiateMWB(input: $input) {\n  success\n    errors {\n      code\n"
       "      message\n      details\n    }\n    value\n  }\n}\n"},
      {"createDeskPhoneCall", [] { run(Mutation::createDeskPhoneCall(nullopt, fieldmaps::deskPhoneCall())); },
       "mutation createDeskPhoneCall($input: CreateDeskPhoneCallInput!) {\n  createDeskPhoneCall(input: $input) {\n  id\n"
       "  }\n}\n"},
  };
  for (const Golden& g : goldens) {
    client.mutations.clear();
    g.call();
    ASSERT_EQ(client.mutations.size(), 1u) << g.name;
    EXPECT_EQ(client.mutations[0].document.toStdString(), std::string(g.document)) << g.name;
  }
  // The user envelope, the same for the four user mutations.
  client.mutations.clear();
  run(Mutation::updateUser(nullopt));
  run(Mutation::updateUserPermissions(nullopt));
  run(Mutation::updateUserCallActivity(nullopt));
  run(Mutation::updateUserAdditionalSettings(nullopt));
  ASSERT_EQ(client.mutations.size(), 4u);
  // Only the opening is written out. The loop compares the full selection between the four
  // mutations, and the checks after it pick out a few later parts.
  const QString start = QStringLiteral(
      "__typename\nsuccess\nvalue { __typename\nid\nfirstName\nlastName\nemail\nrole\nextension\ncompanyName\njobTitle\n"
      "department\ntimezone\nemergencyAddress\nemergencyPhoneNumber\nimage { __typename\nurl\ncaption }\n"
      "defaultPhoneNumber { __typename\nid\nactive\nname\nnumber\nroutingType\nroutingData\nroutingLocationName\n"
      "createdAt\nupdatedAt\nownershipType\ncarrier\nisSms\nstatus\naccountName\ncity\nstate\ncountry }\n"
      "defaultOutboundCallerId\nphoneNumbers { __typename\nid\n");
  QString first;
  for (const ClientOptions& o : client.mutations) {
    const QString needle = QStringLiteral("(input: $input) {\n  ");
    // The heads differ in the mutation's name, so the text up to and including the root field's
    // opening is cut off; what remains must be the same in the four documents.
    const QString selection = o.document.mid(o.document.indexOf(needle) + needle.size());
    EXPECT_TRUE(selection.startsWith(start)) << selection.left(600).toStdString();
    // The first selection becomes the measure for the other three.
    if (first.isEmpty()) first = selection;
    EXPECT_EQ(selection, first);
  }
  // The two forwards do not have the same fields: ifBusyForward has waitingTime between type and
  // externalPhoneNumber, alwaysForward does not.
  EXPECT_TRUE(first.contains(QStringLiteral("alwaysForward { __typename\nenabled\ntype\nexternalPhoneNumber\n")));
  EXPECT_TRUE(first.contains(QStringLiteral("ifBusyForward { __typename\nenabled\ntype\nwaitingTime\nexternalPhoneNumber\n")));
  EXPECT_TRUE(first.contains(QStringLiteral("}\ncreatedAt\nupdatedAt\nsipCredentials { __typename\nusername\npassword }\n")));
  EXPECT_TRUE(first.endsWith(QStringLiteral("promotion\nrestrictionSet } }\n  }\n}\n")));
}

TEST_F(MutationOperations, VariablesAsTheWireCarriesThem) {
  // The argument is a list, so input is a JSON array, and the enumerator away goes out as the text
  // "away".
  run(Mutation::updateUserPresenceStatus(
      std::vector{InputUpdateUserPresenceStatusInput({.id = QStringLiteral("u1"), .status = UserPresenceStatusEnum::away})},
      fieldmaps::presenceUpdate()));
  // Just the two fields set here are expected, with no null standing for a field left unset.
  run(Mutation::updateVoicemail(InputUpdateVoicemailInput({.id = QStringLiteral("v1"), .isRead = true})));
  run(Mutation::updateUserPermissions(InputUpdateUserSettingsInput(
      {.voicemail = InputUserPermissionVoicemailInput(
           {.enabled = true, .type = UserPermissionVoicemailType::AUDIO, .audioFile = QStringLiteral("f.mp3")})})));
  run(Mutation::updateUserDDI(InputUpdateUserDDIInput(
      {.id = QStringLiteral("u1"), .settings = InputUpdateUserSettingsInput({.defaultOutboundCallerId = QStringLiteral("+15550100")})})));
  run(Mutation::initiateMWB(InputMWBInput({.callerId = QStringLiteral("+1555"), .callerIdName = QStringLiteral("Ann"),
                                           .managerId = QStringLiteral("m1"), .destCallId = QStringLiteral("c9"),
                                           .mode = CallMode::WHISPER}),
                            fieldmaps::mwbStart()));
  // The call sets no origin, yet the expected form has "origin":"softphone": it is added without
  // the caller's doing.
  run(Mutation::createDeskPhoneCall(InputCreateDeskPhoneCallInput({.toNumber = QStringLiteral("+1555"),
                                                                    .fromNumber = QStringLiteral("+1666"),
                                                                    .contactId = QStringLiteral("k1"),
                                                                    .contactName = QStringLiteral("Bo")}),
                                    fieldmaps::deskPhoneCall()));
  // recordingId is not set here, yet the expected form carries its key, so this field is not left
  // out when unset.
  run(Mutation::startCallRecording(InputCallRecordingInput({.callId = QStringLiteral("p1"), .sipCallId = QStringLiteral("s1")}),
                                   fieldmaps::callRecording()));
  // One entry per call above, in the same order; a call added or moved there needs the same change
  // here.
  const char* expected[] = {
      R"({"input":[{"id":"u1","status":"away"}]})",
      R"({"input":{"id":"v1","isRead":true}})",
      R"({"input":{"voicemail":{"enabled":true,"type":"AUDIO","audioFile":"f.mp3"}}})",
      R"({"input":{"id":"u1","settings":{"defaultOutboundCallerId":"+15550100"}}})",
      R"({"input":{"callerId":"+1555","callerIdName":"Ann","managerId":"m1","destCallId":"c9","mode":"WHISPER"}})",
      R"({"input":{"toNumber":"+1555","fromNumber":"+1666","contactId":"k1","contactName":"Bo","origin":"softphone"}})",
      R"({"input":{"recordingId":"","callId":"p1","sipCallId":"s1"}})",
  };
  ASSERT_EQ(client.mutations.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    // The serialized texts are compared; parsing and dumping the literal first takes its spacing
    // out of the comparison.
    EXPECT_EQ(client.mutations[i].variables.dump(), j(expected[i]).dump()) << i;
  }
}

TEST_F(MutationOperations, CallerOptionsAreCopiedWhereTheyAreTaken) {
  CustomMutationOptions<UserPresenceStatusResult> presence;
  presence.fetchPolicy = FetchPolicy::networkOnly;
  presence.context = j(R"({"tag": "p"})");
  run(Mutation::updateUserPresenceStatus(std::vector<InputUpdateUserPresenceStatusInput>{}, fieldmaps::presenceUpdate(),
                                         presence));
  CustomMutationOptions<MutationTranscriptionResult> transcription;
  transcription.fetchPolicy = FetchPolicy::networkOnly;
  run(Mutation::transcribe(QStringLiteral("c"), fieldmaps::transcription(), transcription));
  CustomMutationOptions<CreateDeskPhoneCallResult> desk;
  desk.fetchPolicy = FetchPolicy::networkOnly;
  // A second option beside the fetch policy shows that more than that one field is carried over;
  // context does the same for presence.
  desk.errorPolicy = ErrorPolicy::all;
  run(Mutation::createDeskPhoneCall(std::nullopt, fieldmaps::deskPhoneCall(), desk));
  CustomMutationOptions<MutationNonCrmDeleteContactResult> del;
  del.fetchPolicy = FetchPolicy::networkOnly;
  const InputNonCrmDeleteContactInput contact({.id = QStringLiteral("k1")});
  run(Mutation::nonCrmDeleteContact(contact, fieldmaps::contactDelete(), del));
  // The same call without options, directly after one with them: the fifth request must show no
  // fetch policy, so nothing of del may stay behind.
  run(Mutation::nonCrmDeleteContact(contact, fieldmaps::contactDelete()));
  ASSERT_EQ(client.mutations.size(), 5u);
  EXPECT_EQ(client.mutations[0].fetchPolicy, FetchPolicy::networkOnly);
  EXPECT_EQ(client.mutations[0].context, j(R"({"tag": "p"})"));
  EXPECT_EQ(client.mutations[1].fetchPolicy, FetchPolicy::networkOnly);
  EXPECT_EQ(client.mutations[2].fetchPolicy, FetchPolicy::networkOnly);
  EXPECT_EQ(client.mutations[2].errorPolicy, ErrorPolicy::all);
  // The caller's options set no document; the request must still carry the mutation's own.
  EXPECT_TRUE(client.mutations[2].document.startsWith(QStringLiteral("mutation createDeskPhoneCall(")));
  EXPECT_EQ(client.mutations[3].fetchPolicy, FetchPolicy::networkOnly);
  EXPECT_EQ(client.mutations[3].variables, j(R"({"input": {"id": "k1"}})"));
  EXPECT_FALSE(client.mutations[4].fetchPolicy.has_value());
}

// Thousands of contacts are cleaned on a worker: the call returns before anything
// is sent (another mutation's task has sent by then), and the wire form is the same.
TEST_F(MutationOperations, BulkImportIsCleanedOffTheCallingThread) {
  std::vector<InputNonCrmCreateContactInput> contacts;
  // The texts have a non-ASCII letter, quotes and a line break, so the comparison of the wire form
  // below covers characters that JSON has to escape.
  for (int i = 0; i < 2000; ++i) {
    contacts.push_back(graphql::testing::sampleContact(QStringLiteral("Zoë \"%1\"").arg(i), QStringLiteral("Lee\n")));
  }
  const InputNonCrmBulkImportContactsInput input({.contacts = contacts});
  // Serves as the control: a QCoro task runs at once up to its first suspension, so a mutation
  // with nothing to hand to a worker has already been sent when the call returns.
  QCoro::Task<GenericResult> other = Mutation::startCampaign(QStringLiteral("k1"));
  EXPECT_EQ(client.mutations.size(), 1u);
  QCoro::Task<MutationNonCrmUpsertContactResult> task = Mutation::nonCrmBulkImportContact(input);
  // Still the one request of the other mutation. A count of 2 would mean that the 2000 contacts
  // were turned into wire form before the call returned.
  EXPECT_EQ(client.mutations.size(), 1u) << "cleaned on the calling thread";
  // The import has started but sent nothing yet, so this answer is in place before its request
  // goes out.
  client.next = dataAnswer(R"({"nonCrmBulkImportContact": {"__typename": "R", "success": true}})");
  EXPECT_TRUE(await(std::move(task)).success);
  ASSERT_EQ(client.mutations.size(), 2u);
  // The expected form is built here on the test's own thread from the same input, so both routes
  // must agree down to the last contact.
  EXPECT_EQ(client.mutations[1].variables, Json({{"input", input.toWireJson()}}));
  EXPECT_EQ(client.mutations[1].variables["input"]["contacts"].size(), 2000u);
  // Awaits the first task as well, so that it is finished before the fixture goes; its outcome
  // does not matter.
  run(std::move(other));
}

TEST_F(MutationOperations, FailuresBeforeSendingFailTheTaskWithNothingSent) {
  // An empty caller's map: the document does not parse; the task fails, nothing goes out.
  QCoro::Task<GenericResult> task = Mutation::deleteVoicemail(QStringLiteral("v"), Json::object());
  // Starting the task does not throw; the exception is kept in it and comes out of await. The
  // empty map leaves nothing between the selection's braces, which the parser refuses.
  EXPECT_THROW(await(std::move(task)), document::ParseError);
  // A key that is no GraphQL name cannot change the document.
  EXPECT_THROW(await(Mutation::deleteVoicemail(QStringLiteral("v"), j(R"({"success } evil { x": true})"))),
               std::invalid_argument);
  // Covers both failures, as the list is not emptied between them.
  EXPECT_TRUE(client.mutations.empty());
}

TEST_F(MutationOperations, StoredSelectionsAreBuiltOnceAndNeverChange) {
  const Json& table = Mutation::predefinedMutations();
  // Equal addresses show that the function returns a reference to one table, not a new one for
  // each call.
  EXPECT_EQ(&table, &Mutation::predefinedMutations());
  // Must be a copy: a reference would be compared with itself after the two calls.
  const Json before = table;
  run(Mutation::updateUser(std::nullopt));
  run(Mutation::setDefaultContact(std::nullopt));
  EXPECT_EQ(Mutation::predefinedMutations(), before);
  for (const auto& [key, entry] : table.items()) {
    // An entry wraps a single root field, whose name is the key with a lower-case first letter:
    // UpdateUser holds updateUser. The assertion comes first because begin() is read next.
    ASSERT_EQ(entry.size(), 1u) << key;
    const std::string root = entry.begin().key();
    EXPECT_EQ(std::string(1, static_cast<char>(std::toupper(root[0]))) + root.substr(1), key);
    // __typename first in every set.
    std::function<void(const Json&, const std::string&)> walk = [&](const Json& set, const std::string& path) {
      // A leaf is true, and anything nested is a set with at least one field. ASSERT_TRUE leaves
      // only this call of the lambda; the walk around it goes on.
      ASSERT_TRUE(set.is_object() && !set.empty()) << path;
      EXPECT_EQ(set.begin().key(), "__typename") << path;
      for (const auto& [k, v] : set.items()) {
        // The path grows with the level, so a failure deep in the tree shows its place, as in
        // UpdateUser.value.image.
        if (v.is_object()) walk(v, path + "." + k);
        else EXPECT_EQ(v, true) << path << "." << k;
      }
    };
    walk(entry.begin().value(), key);
  }
  // The sizes count __typename too: the seven keys of errors below are __typename, code, message,
  // details, field, section and title. The table is const, so a lookup with [] cannot add a key
  // and must name an existing one.
  const Json& user = table["UpdateUser"]["updateUser"]["value"];
  EXPECT_EQ(user.size(), 29u);
  EXPECT_EQ(user["userSettings"].size(), 42u);
  EXPECT_EQ(user["product"].size(), 16u);
  EXPECT_EQ(table["UpdateUserPermissions"]["updateUserPermissions"], table["UpdateUser"]["updateUser"]);
  const Json& upsert = table["NonCrmBulkImportContact"]["nonCrmBulkImportContact"];
  EXPECT_EQ(upsert["value"]["failedIds"]["contact"].size(), 28u);
  EXPECT_EQ(upsert["errors"].size(), 7u);
}

// The two result records written beside the mutations: read what the server sends,
// write back exactly what was read.
TEST(MutationResultRecords, CallRecordingDetailsAndCallCategoryReadAndWriteBack) {
  // The texts tell absent from empty: errors is missing in the first and must stay missing, and
  // the [] in the second must come back as []. The value in the third has just two fields, and the
  // others must not appear on writing.
  const char* roundTrips[] = {
      R"({"__typename":"CallRecordingDetails","success":true})",
      R"({"__typename":"CallRecordingDetails","success":false,"errors":[]})",
      R"({"__typename":"CallRecordingDetails","success":true,"value":{"recordingId":"r1","start":true}})",
      R"({"__typename":"CallRecordingDetails","success":false,"errors":[{"code":"NOT_FOUND","message":"no call"}]})",
  };
  for (const char* text : roundTrips) {
    Json in = j(text);
    const auto r = MutationCallRecordingDetails::fromJson(in);
    Json out = r.toJson();
    // The server sends the code bare; the record writes it in its enumeration form.
    if (in.contains("errors") && !in["errors"].empty()) in["errors"][0]["code"] = Json{{"value", "NOT_FOUND"}};
    EXPECT_EQ(out.dump(), in.dump()) << text;
  }
  // In the loop the test itself adjusts the expected code; here the written form is stated as a
  // literal.
  const auto bare = MutationCallRecordingDetails::fromJson(
      j(R"({"__typename":"CallRecordingDetails","success":false,"errors":[{"code":"NOT_FOUND","message":"m"}]})"));
  ASSERT_TRUE(bare.errors.has_value());
  EXPECT_EQ(bare.toJson()["errors"][0]["code"], j(R"({"value":"NOT_FOUND"})"));
  // In order: no success, success as text, no __typename, an error without message, one without
  // code, an error that is no object, and a value that is no object.
  const char* failures[] = {
      R"({"__typename":"CallRecordingDetails"})",
      R"({"__typename":"CallRecordingDetails","success":"true"})",
      R"({"success":true})",
      R"({"__typename":"CallRecordingDetails","success":true,"errors":[{"code":"NOT_FOUND"}]})",
      R"({"__typename":"CallRecordingDetails","success":true,"errors":[{"message":"m"}]})",
      R"({"__typename":"CallRecordingDetails","success":true,"errors":["m"]})",
      R"({"__typename":"CallRecordingDetails","success":true,"value":"r1"})",
  };
  for (const char* text : failures) {
    EXPECT_ANY_THROW(MutationCallRecordingDetails::fromJson(j(text))) << text;
  }
  const auto category = MutationCreateCategoryForCall::fromJson(
      j(R"({"__typename":"MutationCreateCategoryForCall","success":true,"value":{"Message":"saved"}})"));
  ASSERT_TRUE(category.value.has_value());
  EXPECT_EQ(category.value->Message, QStringLiteral("saved"));
  EXPECT_EQ(category.toJson().dump(),
            R"({"__typename":"MutationCreateCategoryForCall","success":true,"value":{"Message":"saved"}})");
  // The number 1 is not taken for true, and on the next line the number 5 is not taken for a text.
  EXPECT_ANY_THROW(MutationCreateCategoryForCall::fromJson(j(R"({"__typename":"X","success":1})")));
  EXPECT_ANY_THROW(MutationCreateCategoryForCall::fromJson(j(R"({"__typename":"X","success":true,"value":{"Message":5}})")));
}

}  // namespace
