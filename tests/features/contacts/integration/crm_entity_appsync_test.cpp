// The CRM entity types as the GraphQL test server answers getCrmSettings, through the
// picker's service and state holder: the answer's order kept (a "javascript:" URL
// among them is passed on, the sheet refuses to open it), every opening asks the
// server again, no list gives none, and a failed request leaves the holder loading.
#include "contact_store_fixture.h"

#include "features/contacts/presentation/bloc/crm_contact_entity_bloc.h"

namespace contacts::testing {
namespace {

using CrmEntityAnswers = ContactStoreAppSync;

const Json kEntities = Json{{"value",
                             {{"entities",
                               {Json{{"name", "Candidate"}, {"url", "https://crm.example.com/candidate/new"}},
                                Json{{"name", "Lead"}, {"url", "https://crm.example.com/lead/new"}},
                                Json{{"name", "Trap"}, {"url", "javascript:alert(1)"}}, nullptr}}}}};

std::optional<std::vector<CrmEntity>> load(CrmContactEntityBloc& bloc) {
  bloc.add(LoadCrmContactEntityEvent{});
  if (!waitFor([&] { return std::holds_alternative<crm_entity::LoadedCrmEntitiesState>(bloc.state()); }))
    return std::nullopt;
  return std::get<crm_entity::LoadedCrmEntitiesState>(bloc.state()).entities;
}

TEST_F(CrmEntityAnswers, TheAnswersOrderAndEveryOpeningAsksAgain) {
  const size_t before = server->calls("getCrmSettings").size();
  server->setNextAnswers("getCrmSettings", Json::array({kEntities, kEntities}));
  for (int opening = 0; opening < 2; ++opening) {
    CrmContactEntityBloc bloc;
    const auto list = load(bloc);
    ASSERT_TRUE(list) << opening;
    ASSERT_EQ(list->size(), 3u) << "an absent item is dropped";
    EXPECT_EQ((*list)[0], (CrmEntity{QStringLiteral("Candidate"), QStringLiteral("https://crm.example.com/candidate/new")}));
    EXPECT_EQ((*list)[1].name, QStringLiteral("Lead"));
    EXPECT_EQ((*list)[2].url, QStringLiteral("javascript:alert(1)"));
  }
  EXPECT_EQ(server->calls("getCrmSettings").size(), before + 2) << "network only: no cached answer";
}

TEST_F(CrmEntityAnswers, NoListGivesNoneAndAFailureKeepsLoading) {
  for (const Json& answer : {Json{{"value", {{"entities", nullptr}}}}, Json("null")}) {
    server->setNext("getCrmSettings", answer);
    CrmContactEntityBloc bloc;
    const auto list = load(bloc);
    ASSERT_TRUE(list) << answer.dump();
    EXPECT_TRUE(list->empty()) << answer.dump();
  }
  server->setNext("getCrmSettings", "error");
  CrmContactEntityBloc bloc;
  const size_t before = server->calls("getCrmSettings").size();
  bloc.add(LoadCrmContactEntityEvent{});
  ASSERT_TRUE(waitFor([&] { return server->calls("getCrmSettings").size() == before + 1; }));
  waitFor([] { return false; }, 500);
  EXPECT_TRUE(std::holds_alternative<crm_entity::LoadingCrmEntitiesState>(bloc.state()));
}

}  // namespace
}  // namespace contacts::testing
