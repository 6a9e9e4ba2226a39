// The rights getters read the stored user or company afresh on every call (screens
// call them many times a second): one call over a full stored user and company.
#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include "app_storage/app_storage.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "bloc/feature_restrictions.h"
#include "bloc/user_bloc.h"

namespace {

// Builds one signed-in user in a temporary store, then times single getter calls on it. JSON
// fixtures become a stored user and company, and a UserBloc is created over that store. The
// benchmarks share one Session through session(), so the set-up runs once per process, outside the
// timed loops. Members are destroyed in reverse order: the bloc, then the scoped instance, then
// the storage it refers to, and last the directory that held the files.
struct Session {
  QTemporaryDir dir;
  std::shared_ptr<secure_storage::MemoryKeyStore> keys = std::make_shared<secure_storage::MemoryKeyStore>();
  std::unique_ptr<app_storage::AppStorage> storage;
  std::unique_ptr<app_storage::AppStorage::ScopedInstance> scoped;
  std::unique_ptr<bloc::UserBloc> user;

  Session() {
    // Both variables are set before AppStorage is constructed, so that a data path taken from the
    // environment falls in the temporary directory and not in the real home.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    storage = std::make_unique<app_storage::AppStorage>();
    // The key store is kept in memory and is set before the databases are created.
    storage->setKeyStore(keys);
    // waitFor turns the event loop until the coroutine ends, so a Qt application object must exist
    // by now. The tables must also exist before the two saves below.
    QCoro::waitFor(storage->createDatabases());
    scoped = std::make_unique<app_storage::AppStorage::ScopedInstance>(*storage);
    storage->saveUser(app_storage::RUser::fromEntity(fullUser()));
    storage->saveCompany(bloc::UserBloc::companyRecord(fullCompany()));
    // Created last: the bloc is not handed this storage, so the scoped instance and both records
    // are in place before it exists.
    user = std::make_unique<bloc::UserBloc>(nullptr, std::make_shared<services::UserService>());
  }

  // A user as the server sends one: settings, numbers, teams, credential sets, product.
  static auth::User fullUser() {
    Json j = Json::parse(R"({"__typename":"User","id":"user-1","firstName":"Ada","lastName":"Lovelace","email":"a@x",
      "role":"ADMIN","extension":"101","createdAt":"2024-05-06T07:08:09.000Z","updatedAt":"2024-05-06T07:08:09.000Z",
      "companyName":"Acme","jobTitle":"Agent","timezone":"Europe/Berlin","defaultOutboundCallerId":"+15550101",
      "image":{"url":"https://img.example/a.png"},"phoneNumbers":[],"credentials":[],
      "voicemail":{"enabled":true,"type":"AUDIO","audioLink":"https://a/b"},
      "userSettings":{"callSummary":{"enabled":true},"aiSyncSummaryToCRM":{"enabled":true},
        "notesAndCategories":{"enabled":true},"crmLocationForNotesInSoftphone":"SOFTPHONE",
        "crmNotesAndCategoriesInSoftphone":true,"voicemailDrop":{"enabled":true},"locale":"de-DE",
        "alwaysForward":{"enabled":false,"type":"TEAM"},"ifBusyForward":{"enabled":true,"type":"TEAMMATE"},
        "accessToCRMContacts":true,"c2cOutboundCallDevice":"SOFTPHONE"},
      "productId":"p1","productName":"Pro",
      "product":{"id":"p1","name":"Pro","restrictionSet":["a","b","c"],
        "smsAllowance":{"national":{"phoneNumberPrefixes":["+1","+44"],"allowanceValue":"100"},
                        "international":{"callingCountryCodes":["44","49","33","34","39"],"allowanceValue":"50"}},
        "callsAllowance":{"national":{"phoneNumberPrefixes":["+1"],"allowanceValue":"1000"},
                          "international":{"callingCountryCodes":["44","49"],"allowanceValue":"200"}}}})");
    Json numbers = Json::array();
    // Ten numbers, +15550100 to +15550109; the one for i = 1 is the defaultOutboundCallerId given
    // above.
    for (int i = 0; i < 10; ++i)
      numbers.push_back({{"id", "n" + std::to_string(i)}, {"active", true}, {"name", "Line " + std::to_string(i)},
                         {"number", "+1555010" + std::to_string(i)}, {"routingType", "EXTENSION"},
                         {"createdAt", "2024-05-06T07:08:09.000Z"}, {"ownershipType", "PRIVATE"}});
    // Replaces the empty array of the literal, as credentials does below; teams is not in the
    // literal and is added.
    j["phoneNumbers"] = numbers;
    Json sets = Json::array();
    for (const char* d : {"android", "ios", "windows"})
      sets.push_back({{"username", std::string("sip-") + d}, {"password", "pw"}, {"deviceType", d},
                      {"urls", Json::array({"wss://a", "wss://b"})}});
    j["credentials"] = sets;
    Json teams = Json::array();
    for (int i = 0; i < 5; ++i) teams.push_back({{"__typename", "Team"}, {"id", "t" + std::to_string(i)}, {"name", "Team"}});
    j["teams"] = teams;
    // The user passes through the schema type and the domain type before fromEntity makes the
    // record, whereas the company goes from its schema type straight to a record.
    return bloc::UserBloc::convertSchemaUserToDomain(graphql::User::fromJson(j));
  }

  static graphql::Company fullCompany() {
    return graphql::Company::fromJson(Json::parse(R"({"id":"c1","name":"Acme","timezone":"UTC","locale":"de-DE",
      "settings":{"callTranscription":{"enabled":true},"callSummary":{"enabled":true},"mwbSettings":{"enabled":true},
        "alwaysForward":{"enabled":true,"type":"TEAM","teamId":"t1"},"ifBusyForward":{"enabled":true,"waitingTime":20},
        "ifNoAnswerForward":{"enabled":false},"soundNotifications":{"missedCalls":true,"voicemails":true,"messages":true},
        "emailNotifications":{"missedCalls":true,"voicemails":false},"consentMessage":"This call is recorded",
        "voicemailDrop":true,"queueCall":true,"syncThresholdDuration":30}})"));
  }
};

Session& session() {
  // Built on the first call, from inside a benchmark, when main has already made the application
  // object; a namespace-scope object would be built before main.
  static Session s;
  return s;
}

void BM_IsAdmin(benchmark::State& state) {
  // Fetched before the loop, so that neither building the session nor the static's guard check is
  // timed.
  auto& user = *session().user;
  for (auto _ : state) benchmark::DoNotOptimize(user.isAdmin());
}
BENCHMARK(BM_IsAdmin);

void BM_Company(benchmark::State& state) {
  auto& user = *session().user;
  // DoNotOptimize keeps the compiler from dropping a call whose result is otherwise unused.
  for (auto _ : state) benchmark::DoNotOptimize(user.company());
}
BENCHMARK(BM_Company);

// The fixtures turn voicemail drop on in both the user's settings and the company's.
void BM_IsVoicemailDropEnabled(benchmark::State& state) {
  auto& user = *session().user;
  for (auto _ : state) benchmark::DoNotOptimize(user.isVoicemailDropEnabled());
}
BENCHMARK(BM_IsVoicemailDropEnabled);

void BM_ProductName(benchmark::State& state) {
  auto& user = *session().user;
  for (auto _ : state) benchmark::DoNotOptimize(user.productName());
}
BENCHMARK(BM_ProductName);

// Times the static helper together with the getters it calls on the user passed to it, not one
// getter alone.
void BM_FeatureRestrictedMwb(benchmark::State& state) {
  auto& user = *session().user;
  for (auto _ : state)
    benchmark::DoNotOptimize(bloc::FeatureRestrictions::isFeatureRestricted(user, bloc::RestrictedFeature::mwb));
}
BENCHMARK(BM_FeatureRestrictedMwb);

}  // namespace
