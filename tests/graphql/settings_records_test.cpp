// Campaigns, sound files and greetings, voicemail drops and text to speech,
// locations and place search, user updates and presence results, the company.
#include "graphql/schema_types.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

namespace graphql {
namespace {

using testing::j;

using testing::keysOf;

// Checks the settings records by reading JSON literals with fromJson and comparing the toJson
// result, and checks the inputs by building them from designated initialisers and comparing the
// JSON they produce. Absent optional fields generally stay out of the output, but some records
// fill in a default or a fixed value, and the tests spell those out. Missing required fields and
// wrong kinds raise TypeError, while an enumeration of the wrong kind raises FormatError. Where
// key order is part of the expectation, keysOf lists the keys. The campaign test replaces the
// clock before reading, because a campaign without a creation date takes the current time.
TEST(CampaignRecords, PagesAndCampaigns) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  // A null data list reads as absent and is left out on writing. The call list further down
  // behaves differently and writes an empty list.
  EXPECT_EQ(CampaignListResult::fromJson(j(R"({"data": null})")).toJson(), Json::object());
  const auto list = CampaignListResult::fromJson(j(R"({"data": [{"__typename": "Campaign", "campaignName": "Spring",
      "wrapUpTime": 30, "maxBusyRetries": 2, "startDate": "2026-04-01", "deletedAt": "no"}], "totalCount": 1})"));
  const graphql::Campaign& c = list.data->at(0);
  EXPECT_EQ(c.wrapUpTime, 30.0);
  // The input has no createdAt, so the reader fills in the current time. Equality to the
  // microsecond holds because the virtual clock does not move between the read and this line.
  EXPECT_EQ(c.createdAt.microsecondsSinceEpoch(), clock.nowMicros());
  // The text "no" is not a date, and for this optional field that means absent, not an error.
  EXPECT_FALSE(c.deletedAt.has_value());
  // createdAt is written although the input lacked it, and deletedAt has gone. The keys come out
  // in the record's own order, with createdAt ahead of campaignName.
  EXPECT_EQ(keysOf(c.toJson()), (std::vector<std::string>{"__typename", "createdAt", "campaignName", "wrapUpTime",
                                                          "maxBusyRetries", "startDate"}));
  // The first campaign has its name but a fractional priority, which must be whole. The second
  // lacks campaignName, which is required.
  EXPECT_THROW(CampaignListResult::fromJson(j(R"({"data": [{"__typename": "C", "campaignName": "x", "priority": 1.5}]})")), TypeError);
  EXPECT_THROW(CampaignListResult::fromJson(j(R"({"data": [{"__typename": "C"}]})")), TypeError);

  // An absent data list becomes an empty one and is written as such. The paging numbers get no
  // such default: leaving out offset is a TypeError.
  EXPECT_EQ(CampaignCallListResult::fromJson(j(R"({"totalCount": 0, "limit": 10, "offset": 0})")).toJson(),
            j(R"({"data": [], "totalCount": 0, "limit": 10, "offset": 0})"));
  EXPECT_THROW(CampaignCallListResult::fromJson(j(R"({"totalCount": 0, "limit": 10})")), TypeError);
  const char* upcoming = R"({"data": [{"contactId": "c", "primaryNumber": "+1", "groupId": "g", "busyRetries": 0,
      "noAnswerRetries": 1, "voicemailRetries": 2, "outcome": "none"}], "totalCount": 1, "limit": 1, "offset": 0})";
  EXPECT_EQ(CampaignUpcomingCallContactsResult::fromJson(j(upcoming)).toJson(), j(upcoming));
  EXPECT_THROW(ContactCallDetails::fromJson(j(R"({"callId": "c"})")), TypeError);
}

// An unset filter adds no key, so an empty filter is {}. A nested duration is written as an object
// of its own.
TEST(CampaignInputs, FiltersNestTheDuration) {
  EXPECT_EQ(InputCampaignsFilterInput({.search = "spr"}).toJson(), j(R"({"search": "spr"})"));
  const InputCampaignsFilterInput dated({.isActive = true, .duration = InputCampaignDuration({.startDate = "a", .endDate = "b"})});
  EXPECT_EQ(dated.toJson(), j(R"({"isActive": true, "duration": {"startDate": "a", "endDate": "b"}})"));
  // The getter returns the duration in its JSON form, not as the InputCampaignDuration that was
  // passed in.
  EXPECT_EQ(dated.duration(), j(R"({"startDate": "a", "endDate": "b"})"));
  EXPECT_EQ(InputCampaignCallListFilterInput({.pastCalls = true}).toJson(), j(R"({"pastCalls": true})"));
  EXPECT_EQ(InputCampaignCallListFilterInput({}).toJson(), Json::object());
}

TEST(SoundFileRecords, GreetingsAndSoundFiles) {
  // Giving just a user still asks for voicemail greetings and sets isGetAll, so these two defaults
  // are part of the request that is sent.
  EXPECT_EQ(InputGetSoundFile({.userId = "u"}).toJson(),
            j(R"({"userId": "u", "type": {"value": "voicemailGreeting"}, "isGetAll": true})"));
  EXPECT_EQ(SoundFileResult::fromJson(j(R"({"type": "musicOnHold"})")).toJson(), j(R"({"type": {"value": "musicOnHold"}})"));
  // The type goes through the enumeration reader, so a number is a FormatError here and not a
  // TypeError.
  EXPECT_THROW(SoundFileResult::fromJson(j(R"({"type": 2})")), FormatError);
  EXPECT_EQ(InputTTSVoicemailGreetingInput({.stringToSay = "hi", .name = "Ann Lee"}).toJson(),
            j(R"({"stringToSay": "hi", "name": "Ann Lee"})"));
  // The envelope itself is complete; the greeting inside is refused because an id alone is not
  // enough.
  EXPECT_THROW(MutationTTSVoicemailGreetingResult::fromJson(
                   j(R"({"__typename": "M", "success": true, "value": {"__typename": "G", "id": "g"}})")),
               TypeError);
  // Unlike the envelopes that insist on __typename and success, this result accepts an empty
  // object. Callers must therefore treat an unset success as a third state besides true and false.
  EXPECT_EQ(MutationTTSResult::fromJson(Json::object()).toJson(), Json::object());
  EXPECT_FALSE(MutationTTSResult::fromJson(Json::object()).success.has_value());
}

TEST(VoicemailDropRecords, EnvelopesListsAndKeyOrder) {
  // A null value means no value, but an empty object counts as a value and must have its required
  // fields.
  EXPECT_FALSE(MutationDeleteVoicemailDropResult::fromJson(j(R"({"__typename": "D", "success": true, "value": null})")).value.has_value());
  EXPECT_THROW(MutationDeleteVoicemailDropResult::fromJson(j(R"({"__typename": "D", "success": true, "value": {}})")), TypeError);
  // An empty errors list is kept and written, so it remains distinct from an absent one.
  const char* update = R"({"__typename": "U", "errors": [], "success": true, "value": {"isUpdated": true}})";
  EXPECT_EQ(keysOf(MutationUpdateVoicemailDropResult::fromJson(j(update)).toJson()),
            (std::vector<std::string>{"__typename", "errors", "success", "value"}));
  // Each literal lacks one of the two required envelope keys, and both result types must refuse
  // both.
  for (const char* bad : {R"({"__typename": "P"})", R"({"success": true})"}) {
    EXPECT_THROW(MutationPlayVoicemailDropResult::fromJson(j(bad)), TypeError);
    EXPECT_THROW(MutationCreateVoicemailDropResult::fromJson(j(bad)), TypeError);
  }

  // An absent list stays unset instead of becoming empty, so check it before use.
  const auto noList = ListUserVoiceMailDropResult::fromJson(j(R"({"totalCount": 0})"));
  EXPECT_FALSE(noList.list.has_value());
  // Null entries are allowed in the list and inside teamId. They keep their places on writing, so
  // positions still match what the server sent.
  const char* list = R"({"list": [null, {"fileName": "f", "vdRefKey": "k", "teamId": ["t", null], "accountId": "a",
                        "length": 12, "extension": {"type": "tts", "data": "hello"}}]})";
  Json expected = j(list);
  // The expected length is given as a real number, 12.0. Index 1 is the drop, because index 0
  // holds the null entry.
  expected["list"][1]["length"] = 12.0;
  EXPECT_EQ(ListUserVoiceMailDropResult::fromJson(j(list)).toJson(), expected);
  EXPECT_THROW(ListUserVoiceMailDropResult::fromJson(j(R"({"list": [{"fileName": "f", "vdRefKey": "k"}]})")), TypeError);
  // Here the required texts are present and teamId is the fault: a single text is not wrapped into
  // a list.
  EXPECT_THROW(ListUserVoiceMailDropResult::fromJson(j(R"({"list": [{"fileName": "f", "vdRefKey": "k", "accountId": "a", "teamId": "t"}]})")),
               TypeError);
  EXPECT_EQ(FetchVoiceMailDropResult::fromJson(Json::object()).toJson(), Json::object());
}

// The caller does not pass a file type; both the create and the update input add USER themselves.
// Optional keys that are not set are left out.
TEST(VoicemailDropInputs, FixedFileTypeAndOptionalKeys) {
  EXPECT_EQ(InputCreateVoicemailDropInput({.userId = "u", .fileName = "f", .extensionType = FileExtensionType::TTS}).toJson(),
            j(R"({"userId": "u", "fileName": "f", "fileType": {"value": "USER"}, "extensionType": {"value": "TTS"}})"));
  EXPECT_EQ(InputUpdateVoicemailDropInput({.vdRefKey = "k", .userId = "u"}).toJson(),
            j(R"({"vdRefKey": "k", "userId": "u", "fileType": {"value": "USER"}})"));
  // The input keeps its own copy of the list. Adding t2 to the vector afterwards must not change
  // the request, which still holds just t1.
  std::vector<std::optional<QString>> teams{"t1"};
  const InputListUserVoiceMailDropInput listInput({.userId = "u", .teamIdList = teams});
  teams.push_back("t2");
  EXPECT_EQ(listInput.toJson(), j(R"({"userId": "u", "teamIdList": ["t1"]})"));
  EXPECT_EQ(InputPlayVoicemailDropInput({.callId = "c", .vdRefKey = "k"}).vdRefKey(), "k");
  EXPECT_EQ(InputTTSInput({.stringToSay = "s"}).toJson(), j(R"({"stringToSay": "s"})"));
  EXPECT_EQ(toJson(FileExtensionType::Unknown), j(R"({"value": "Unknown"})"));
}

// Reading and writing a minimal location adds no keys. Each variation below starts from a fresh
// copy of it, so a refusal can be traced to the one change made.
TEST(LocationRecords, TypesAddressesAndMinimalWriting) {
  const char* minimal = R"({"id": "l", "accountId": "a", "type": {"value": "ACCOUNT_AND_USER"}, "name": "Home",
      "addressData": {"address1": "1 Road", "city": "C", "state": "S", "country": "GB", "postalCode": "P"}})";
  const Location loc = Location::fromJson(j(minimal));
  EXPECT_EQ(loc.type, LocationType::ACCOUNT_AND_USER);
  EXPECT_EQ(loc.toJson(), j(minimal));
  // Matching is case-sensitive, so "account" is read as Unknown and the location is still
  // accepted.
  Json lower = j(minimal);
  lower["type"] = "account";
  EXPECT_EQ(Location::fromJson(lower).type, LocationType::Unknown);
  // The two required fields fail differently: an absent type reaches the enumeration reader as
  // null and gives FormatError, while a null address gives TypeError.
  Json noType = j(minimal);
  noType.erase("type");
  EXPECT_THROW(Location::fromJson(noType), FormatError);
  Json noAddress = j(minimal);
  noAddress["addressData"] = nullptr;
  EXPECT_THROW(Location::fromJson(noAddress), TypeError);
  const char* env = R"({"__typename": "MutationLocationResult", "success": true})";
  EXPECT_EQ(MutationLocationResult::fromJson(j(env)).toJson(), j(env));
}

// These keys start with a capital letter, unlike those of the other records here. An absent
// Results list is written as an empty list, while an absent Summary is left out.
TEST(PlaceSearchRecords, CapitalisedKeys) {
  const auto empty = SearchSuggestionResponse::fromJson(Json::object());
  EXPECT_EQ(empty.toJson(), j(R"({"Results": []})"));
  // Null entries survive the round trip both in Results and in FilterCountries.
  const char* in = R"({"Summary": {"Text": "1 main", "MaxResults": 5, "DataSource": "Esri", "FilterCountries": ["USA", null]},
                       "Results": [null, {"Text": "1 Main St", "PlaceId": "p1"}]})";
  EXPECT_EQ(SearchSuggestionResponse::fromJson(j(in)).toJson(), j(in));
  // A suggestion needs its PlaceId, not just its text, and MaxResults must be a whole number.
  EXPECT_THROW(SearchSuggestionResponse::fromJson(j(R"({"Results": [{"Text": "x"}]})")), TypeError);
  EXPECT_THROW(SearchSummaryResult::fromJson(j(R"({"Text": "x", "MaxResults": 5.5, "DataSource": "d"})")), TypeError);
  // Place has to be present but may be an empty object, as none of its own fields is required.
  EXPECT_THROW(PlaceResponse::fromJson(Json::object()), TypeError);
  EXPECT_EQ(PlaceResponse::fromJson(j(R"({"Place": {}})")).toJson(), j(R"({"Place": {}})"));
  const char* place = R"({"Label": "L", "AddressNumber": "1", "Street": "Main", "Categories": ["a"]})";
  EXPECT_EQ(PlaceResult::fromJson(j(place)).toJson(), j(place));
}

TEST(LocationInputs, FixedTypeAndEmergencyFlag) {
  // Designated initialisers must follow the declaration order of the fields, so reordering the
  // fields breaks calls like this one at compile time. The empty address2 is on purpose: an empty
  // text is still written, whereas an unset userId is not.
  const InputCreateLocationInput create({.name = "Home", .address1 = "1", .address2 = "", .city = "C", .state = "S",
                                         .country = "GB", .postalCode = "P", .e911Number = "+1"});
  EXPECT_EQ(keysOf(create.toJson()), (std::vector<std::string>{"name", "type", "address1", "address2", "city", "state",
                                                               "country", "postalCode", "isE911", "e911Number"}));
  // The caller supplies neither the type nor the emergency flag; the input adds both itself.
  EXPECT_EQ(create.toJson()["type"], j(R"({"value": "USER"})"));
  EXPECT_EQ(create.toJson()["isE911"], true);
  EXPECT_FALSE(create.userId().has_value());
  // The update input has its own key order, with the emergency fields ahead of the address, so the
  // two key lists cannot be shared.
  const InputUpdateLocationInput update({.id = "l", .name = "n", .e911Number = "e", .address1 = "1", .address2 = "2",
                                         .city = "c", .state = "s", .country = "GB", .postalCode = "p"});
  EXPECT_EQ(keysOf(update.toJson()), (std::vector<std::string>{"id", "name", "type", "isE911", "e911Number", "address1",
                                                               "address2", "city", "state", "country", "postalCode"}));
  // A filter built without arguments still writes a location type, ACCOUNT_AND_USER.
  EXPECT_EQ(InputUserLocationsFilterInput().toJson(), j(R"({"locationType": {"value": "ACCOUNT_AND_USER"}})"));
}

TEST(UserUpdateInputs, KeysAndGetters) {
  const InputUpdateUserInput names({.firstName = "A", .lastName = "B"});
  EXPECT_EQ(names.toJson(), j(R"({"firstName": "A", "lastName": "B"})"));
  // Writing skips an unset id, but asking for it through the getter throws. That differs from
  // userId() of the create location input, which returns an empty optional.
  EXPECT_THROW(names.id(), TypeError);
  EXPECT_EQ(names.firstName(), "A");
  EXPECT_EQ(InputUpdateUserInput({.id = "u"}).toJson(), j(R"({"id": "u"})"));
  EXPECT_EQ(InputUpdateUserImageInput({.id = "u", .file = "AAA=", .fileExtension = "png"}).toJson(),
            j(R"({"id": "u", "file": "AAA=", "fileExtension": "png"})"));
  // The settings input is nested under its own key, and its unset fields are left out there as
  // well.
  EXPECT_EQ(InputUpdateUserDDIInput({.id = "u", .settings = InputUpdateUserSettingsInput({.defaultOutboundCallerId = "+1"})}).toJson(),
            j(R"({"id": "u", "settings": {"defaultOutboundCallerId": "+1"}})"));
  EXPECT_EQ(InputUpdateUserPresenceStatusInput({.id = "u", .status = UserPresenceStatusEnum::busy}).toJson(),
            j(R"({"id": "u", "status": {"value": "busy"}})"));
  EXPECT_EQ(enumText(UserPresenceStatusEnum::busy), "UserPresenceStatusEnum.busy");
}

TEST(UserUpdateResults, PresenceAndImageEnvelopes) {
  // The value list may hold null entries, which are written back in place. The errors list may
  // not, as the next check shows.
  const char* presence = R"({"__typename": "UserPresenceStatusResult", "success": true, "value": [null, {"id": "u", "status": {"value": "away"}}]})";
  EXPECT_EQ(UserPresenceStatusResult::fromJson(j(presence)).toJson(), j(presence));
  EXPECT_THROW(UserPresenceStatusResult::fromJson(j(R"({"__typename": "U", "success": true, "errors": [null]})")), TypeError);
  // This envelope is read without a __typename, and its value may be absent.
  EXPECT_FALSE(MutationUploadUserImageResult::fromJson(j(R"({"success": true})")).value.has_value());
  EXPECT_THROW(MutationUploadUserImageResult::fromJson(j(R"({"value": {"id": "i"}})")), TypeError);
}

TEST(CompanyRecord, SettingsAndForwarding) {
  // Settings may be empty but must be there: leaving out the key and giving null are both refused.
  const char* minimal = R"({"name": "Acme", "timezone": "UTC", "settings": {}})";
  EXPECT_EQ(Company::fromJson(j(minimal)).toJson(), j(minimal));
  EXPECT_THROW(Company::fromJson(j(R"({"name": "Acme", "timezone": "UTC"})")), TypeError);
  EXPECT_THROW(Company::fromJson(j(R"({"name": "Acme", "timezone": "UTC", "settings": null})")), TypeError);

  // Wraps a settings fragment in an otherwise valid company, so that a failure can come just from
  // the fragment. It returns the settings by value, because the company is a temporary that is
  // gone once the call ends.
  const auto settings = [](const char* s) {
    return Company::fromJson(Json::parse(std::string(R"({"name": "A", "timezone": "UTC", "settings": )") + s + "}")).settings;
  };
  // A null inside a group leaves an empty group, while a null group disappears altogether.
  EXPECT_EQ(settings(R"({"callRecording": {"enabled": null}})").toJson(), j(R"({"callRecording": {}})"));
  EXPECT_EQ(settings(R"({"callRecording": null})").toJson(), Json::object());
  EXPECT_EQ(settings(R"({"ifBusyForward": {"enabled": true, "type": {"value": "TEAMMATE"}}})").ifBusyForward->type,
            CompanySettingForwardType::TEAMMATE);
  // Unrecognised text is not preserved: "teammate" is read as Unknown and written back as Unknown,
  // so saving such a record loses what the server sent.
  EXPECT_EQ(settings(R"({"ifBusyForward": {"enabled": true, "type": "teammate"}})").toJson()["ifBusyForward"]["type"],
            j(R"({"value": "Unknown"})"));
  // Kept apart from the list below because an enumeration of the wrong kind gives FormatError, not
  // TypeError.
  EXPECT_THROW(settings(R"({"ifBusyForward": {"enabled": true, "type": 7}})"), FormatError);
  // The fragments cover two faults: a group without one of its required fields, such as a forward
  // with no enabled flag, and a fraction such as 1.5 where a whole number is needed.
  const char* failing[] = {
      R"({"alwaysForward": {"type": "TEAM"}})",
      R"({"ifNoAnswerForward": {"enabled": true, "waitingTime": 1.5}})",
      R"({"syncThresholdDuration": 2.5})",
      R"({"soundNotifications": {"missedCalls": true, "voicemails": true}})",
      R"({"voicemailDrop": {"enabled": true}})",
  };
  for (const char* f : failing) EXPECT_THROW(settings(f), TypeError) << f;
  EXPECT_EQ(settings(R"({"emailNotifications": {"missedCalls": false, "voicemails": true}})").emailNotifications->voicemails, true);
}

}  // namespace
}  // namespace graphql
