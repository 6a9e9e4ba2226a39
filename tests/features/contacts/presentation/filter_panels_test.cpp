// The two filter panels over real holders: the contact panel's types by CRM access,
// the type, entity and creator rules as types are switched, Apply / Cancel / Reset and
// what reaches the contact holder; the colleague panel's loading, error and sections.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/icon_tap.h"
#include "contacts_page_fixture.h"
#include "features/contacts/presentation/widgets/contact_filter_select_panel.h"
#include "features/contacts/presentation/widgets/filter_panel_frame.h"
#include "features/contacts/presentation/widgets/team_filter_select_panel.h"
#include "widgets/button_panel.h"

namespace contacts_test {
namespace {

using namespace std::chrono_literals;
using contact_filter::TeamFilterSelectPanel;

// Stands in for the remote source and records the CRM flag of each request, so a test can see
// which access the panel asked with.
class Entities : public ContactFilterRemoteDataSource {
 public:
  QCoro::Task<QStringList> getEntity(bool crm) override {
    asked.push_back(crm);
    // An hour outlasts the test, so the request stays pending and the panel remains in its loading
    // state.
    if (hang) co_await core::time::sleep(std::chrono::hours(1));
    co_return crm ? QStringList{QStringLiteral("Candidate"), QStringLiteral("Local"), QStringLiteral("Lead")}
                  : QStringList{QStringLiteral("Local")};
  }
  std::vector<bool> asked;
  bool hang = false;
};

// Returns the scripted teams, or throws inside the coroutine, so that the failure reaches the code
// awaiting the task.
class Teams : public TeamFetcher {
 public:
  QCoro::Task<std::vector<Team>> fetchTeams() override {
    if (fails) throw std::runtime_error("teams are down");
    co_return list;
  }
  std::vector<Team> list;
  bool fails = false;
};

// Finds sections by the ending of their object name, in child order, and skips hidden ones, so the
// result tells both which sections show and in what order.
QStringList sectionNames(QWidget* panel) {
  QStringList out;
  for (QWidget* w : panel->findChildren<QWidget*>())
    if (w->objectName().endsWith(QLatin1String("Section")) && w->isVisibleTo(panel)) out << w->objectName();
  return out;
}

// The section as last drawn: every change draws the sections anew (the old ones go later).
QWidget* section(QWidget* panel, const char* name) {
  const auto all = panel->findChildren<QWidget*>(QString::fromLatin1(name));
  return all.isEmpty() ? nullptr : all.back();
}

// A missing section gives an empty list instead of a crash, so the comparison in the test reports
// the difference.
QStringList chips(QWidget* s) {
  QStringList out;
  if (!s) return out;
  for (QLabel* l : s->findChildren<QLabel*>(QStringLiteral("chipLabel"))) out << l->text();
  return out;
}

// Reads the dropdown's options without opening it. A null section is tolerated, but a section that
// exists must contain its dropdown.
QStringList offered(QWidget* s) {
  QStringList out;
  if (!s) return out;
  auto* d = s->findChild<AppDropdown*>(QStringLiteral("sectionDropdown"));
  for (const auto& i : d->options().items) out << i.label;
  return out;
}

bool active(QWidget* s) { return s && s->findChild<AppDropdown*>(QStringLiteral("sectionDropdown"))->options().isEnabled; }

// Gives an empty string when the section carries no note, which compares equal to the "" used in
// the table for active sections.
QString note(QWidget* s) {
  auto* l = s ? s->findChild<QLabel*>(QStringLiteral("sectionInactive")) : nullptr;
  return l ? l->text() : QString();
}

// Holds at most one panel of each kind over the contact and colleague holders of the base fixture,
// and counts dismissals instead of destroying the panel.
class FilterPanels : public ContactsPageFixture {
 protected:
  void openContactPanel(contact_filter::FilterRights rights) {
    entities = std::make_shared<Entities>();
    // The factory captures this local copy, so the source it uses stays the same even if the
    // entities member is replaced later.
    auto source = entities;
    holder = std::make_unique<ContactFilterSelectPanelWithProvider>(
        contactsHolder.get(), teammatesHolder.get(), rights, [this] { ++dismissed; }, nullptr, [source] {
          return std::make_unique<ContactFilterBloc>(
              std::make_shared<ContactFilterUseCases>(std::make_shared<ContactFilterRepositoryImpl>(source)));
        });
    holder->resize(400, 560);
    holder->show();
    settle();
  }
  TeamFilterSelectPanel* panel() const { return holder->panel(); }
  // The panels were given raw pointers to the base fixture's holders, so they must be destroyed
  // before the base tears those down.
  void TearDown() override {
    holder.reset();
    teamHolder.reset();
    ContactsPageFixture::TearDown();
  }

  std::shared_ptr<Entities> entities;
  std::unique_ptr<ContactFilterSelectPanelWithProvider> holder;
  std::unique_ptr<TeamFilterSelectPanelWithProvider> teamHolder;
  int dismissed = 0;
};

TEST_F(FilterPanels, TypesAndEntitySectionFollowTheCrmRestriction) {
  // The first pair of rights leads to a request without CRM, two types and no entity section; the
  // reverse pair asked for below brings all three.
  openContactPanel({true, false});
  EXPECT_EQ(panel()->typesOffered(), (QStringList{"Private", "Shared"}));
  EXPECT_EQ(entities->asked, std::vector<bool>{false});
  EXPECT_EQ(sectionNames(panel()), (QStringList{"typeSection", "userSection"})) << "no entity section";
  // The old panel is destroyed before another is built, so that two panels are not attached to the
  // same holders at once.
  holder.reset();
  openContactPanel({false, true});
  EXPECT_EQ(panel()->typesOffered(), (QStringList{"Private", "Shared", "CRM"}));
  EXPECT_EQ(entities->asked, std::vector<bool>{true});
  EXPECT_EQ(sectionNames(panel()), (QStringList{"typeSection", "entitySection", "userSection"}));
}

TEST_F(FilterPanels, EntitiesThatNeverArriveKeepTheSpinnerAndTheButtonsWork) {
  openContactPanel({false, true});
  // openContactPanel makes its own source and settles at once, leaving no chance to set hang. The
  // panel is therefore built again by hand over a source that is already hanging.
  holder.reset();
  entities = std::make_shared<Entities>();
  entities->hang = true;
  auto source = entities;
  holder = std::make_unique<ContactFilterSelectPanelWithProvider>(
      contactsHolder.get(), teammatesHolder.get(), contact_filter::FilterRights{false, true}, [this] { ++dismissed; },
      nullptr, [source] {
        return std::make_unique<ContactFilterBloc>(
            std::make_shared<ContactFilterUseCases>(std::make_shared<ContactFilterRepositoryImpl>(source)));
      });
  settle();
  EXPECT_EQ(panel()->shown(), TeamFilterSelectPanel::Shown::Spinner);
  // Closing must not wait for the entities: the click is counted while the request is still
  // pending.
  panel()->frame()->closeButton()->click();
  EXPECT_EQ(dismissed, 1);
}

// One row of the table: the filters in force before the panel opens, the type then chosen, and
// what must remain selected, active and explained afterwards.
struct SwitchCase {
  const char* name;
  QStringList startTypes;
  QStringList startEntities;
  bool startUser;
  QString choose;
  QStringList entitiesAfter;
  bool userKept;
  bool entityActive, userActive;
  QString entityNote, userNote;
};

class TypeSwitch : public FilterPanels, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(TypeSwitch, ChoosingATypeClearsWhatItExcludes) {
  const SwitchCase& c = GetParam();
  std::vector<Team> users;
  if (c.startUser) users.push_back({QStringLiteral("u2"), QStringLiteral("Bee, Ann")});
  // The starting filters go into the contact holder before the panel is built, because the panel
  // takes its selection from there as it opens.
  contactsHolder->add(UpdateContactFilters{c.startTypes, c.startEntities, users});
  settle();
  openContactPanel({false, true});
  ASSERT_EQ(panel()->shown(), TeamFilterSelectPanel::Shown::Sections);
  EXPECT_EQ(panel()->selectedEntities(), c.startEntities) << "copied from the holder";
  // There is no settle after this, so the selection and the redrawn sections must be in place when
  // the call returns. The replaced sections may still exist, which is why section() takes the last
  // match.
  panel()->chooseType(c.choose);
  EXPECT_EQ(panel()->selectedTypes(), QStringList{c.choose}) << "one type at a time";
  EXPECT_EQ(chips(section(panel(), "typeSection")), QStringList{c.choose});
  EXPECT_EQ(panel()->selectedEntities(), c.entitiesAfter);
  EXPECT_EQ(!panel()->selectedUsers().empty(), c.userKept);
  // Looked up after the choice, since pointers taken earlier would refer to the sections as they
  // were drawn before it.
  QWidget* entity = section(panel(), "entitySection");
  QWidget* user = section(panel(), "userSection");
  EXPECT_EQ(active(entity), c.entityActive);
  EXPECT_EQ(active(user), c.userActive);
  EXPECT_EQ(note(entity), c.entityNote);
  EXPECT_EQ(note(user), c.userNote);
  if (c.choose == QLatin1String("CRM")) {
    // "Local" is among the entities the source returns for CRM access, so its absence here comes
    // from the panel's own rule for the CRM type.
    EXPECT_FALSE(offered(entity).contains(QStringLiteral("Local")));
  }
  // Choosing changes the panel's copy, so the contact holder must still have the types it started
  // with.
  EXPECT_TRUE(contactsHolder->state().types == c.startTypes) << "nothing reaches the list before Apply";
}

const QString kEntityNote = QStringLiteral("Entity filter not allowed for type Private or Shared");
// In crm_with_no_type, entities Local and Lead plus one user become Lead alone with no user. In
// shared_with_no_type the opposite side survives: Lead is cleared and the user is kept. Each
// case's name becomes part of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, TypeSwitch,
    ::testing::Values(
        SwitchCase{"private_after_entities", {}, {"Candidate"}, false, "Private", {}, false, false, false, kEntityNote,
                   "User filter not allowed for type PRIVATE"},
        SwitchCase{"crm_with_no_type", {}, {"Local", "Lead"}, true, "CRM", {"Lead"}, false, true, false, "",
                   "User filter not allowed for type CRM"},
        SwitchCase{"crm_after_shared", {"Shared"}, {}, true, "CRM", {}, false, true, false, "",
                   "User filter not allowed for type CRM"},
        SwitchCase{"shared_with_no_type", {}, {"Lead"}, true, "Shared", {}, true, false, true, kEntityNote, ""},
        SwitchCase{"shared_after_crm", {"CRM"}, {"Lead"}, false, "Shared", {}, false, false, true, kEntityNote, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterPanels, ApplyCancelAndResetReachTheHolderOnlyWhenTheySay) {
  openContactPanel({false, true});
  // With no filter in the holder and none chosen, there is nothing to reset or apply, so both
  // buttons start disabled.
  EXPECT_FALSE(panel()->frame()->resetButton()->isEnabled()) << "nothing selected";
  EXPECT_FALSE(panel()->frame()->footer()->applyButton()->isEnabled());
  panel()->frame()->footer()->cancelButton()->click();
  EXPECT_EQ(dismissed, 1);
  EXPECT_TRUE(contactsHolder->state().types.isEmpty());

  // The type comes first because it decides whether the user section is active: Shared allows
  // users, Private and CRM do not.
  panel()->chooseType(QStringLiteral("Shared"));
  panel()->chooseUser({QStringLiteral("u2"), QStringLiteral("Bee, Ann")});
  panel()->chooseUser({QStringLiteral("u3"), QStringLiteral("Able, Ann")});
  EXPECT_EQ(offered(section(panel(), "userSection")), QStringList{}) << "chosen users are not offered again";
  // Leaves u2 as the single user, so the later check shows that Apply sends the selection as it
  // stands and not everything that was once chosen.
  panel()->removeUser(QStringLiteral("u3"));
  EXPECT_TRUE(panel()->frame()->resetButton()->isEnabled());
  ASSERT_TRUE(panel()->frame()->footer()->applyButton()->isEnabled());
  panel()->frame()->footer()->applyButton()->click();
  settle();
  // Cancel made it 1 and Apply makes it 2. The panel object is still alive because the callback
  // merely counts.
  EXPECT_EQ(dismissed, 2);
  EXPECT_EQ(contactsHolder->state().types, QStringList{"Shared"});
  ASSERT_EQ(contactsHolder->state().users.size(), 1u);
  EXPECT_EQ(contactsHolder->state().users[0].id, QStringLiteral("u2"));

  // Unlike a choice, Reset reaches the contact holder without Apply: its filters are gone after
  // this one click.
  panel()->frame()->resetButton()->click();
  settle();
  EXPECT_EQ(dismissed, 2) << "the panel stays open";
  EXPECT_TRUE(panel()->selectedTypes().isEmpty());
  EXPECT_FALSE(contactsHolder->hasActiveFilters());
}

TEST_F(FilterPanels, CreatorsAreNamedLastCommaFirst) {
  // The expected order puts missing last names first, then compares last names without regard to
  // case, and first names after that: able, Al comes before Able, Zoe. Sorting by the displayed
  // text would have put "Unknown" at the end.
  const auto offeredUsers = contact_filter::creatorsOffered(
      {colleague("a", QStringLiteral("Zoe"), QStringLiteral("Able")), colleague("b", std::nullopt, std::nullopt),
       colleague("c", QStringLiteral("Ann"), std::nullopt), colleague("d", QStringLiteral("Al"), QStringLiteral("able"))});
  QStringList names;
  for (const Team& t : offeredUsers) names << t.id + u'=' + t.name;
  EXPECT_EQ(names, (QStringList{"b=Unknown", "c=Ann", "d=able, Al", "a=Able, Zoe"}));
}

TEST_F(FilterPanels, ColleaguePanelLoadsTeamsThenOffersTeamsAndRoles) {
  const std::vector<Team> company{{QStringLiteral("t1"), QStringLiteral("Sales")}, {QStringLiteral("t2"), QStringLiteral("Support")}};
  auto teams = std::make_shared<Teams>();
  teams->list = company;
  teamHolder = std::make_unique<TeamFilterSelectPanelWithProvider>(teammatesHolder.get(), nullptr,
                                                                   std::make_shared<TeamChain>(*storage, teams),
                                                                   [this] { ++dismissed; });
  teamHolder->show();
  settle();
  // The qualifier picks the colleague panel's class, since the unqualified name means the contact
  // panel's class here. The local variable called teams does not interfere, as a name before :: is
  // looked up among namespaces and types.
  teams::TeamFilterSelectPanel* p = teamHolder->panel();
  ASSERT_EQ(p->shown(), teams::TeamFilterSelectPanel::Shown::Sections);
  EXPECT_EQ(offered(section(p, "teamSection")), (QStringList{"Sales", "Support"}));
  EXPECT_EQ(offered(section(p, "roleSection")), (QStringList{"Admin", "Supervisor", "Agent"}));
  p->chooseTeam(company[1]);
  p->chooseRole(QStringLiteral("Agent"));
  // Support was chosen and is no longer offered, so Sales is what remains.
  EXPECT_EQ(offered(section(p, "teamSection")), QStringList{"Sales"});
  EXPECT_EQ(chips(section(p, "roleSection")), QStringList{"Agent"});
  EXPECT_TRUE(teammatesHolder->state().selectedRoles.isEmpty()) << "nothing before Apply";

  // The colleagues are loaded before Apply so that the role filter works on a list with a matching
  // member: the stored role is AGENT while the panel's label is "Agent".
  colleagues->list = {colleague("u2", QStringLiteral("Ann"), QStringLiteral("Bee"), QStringLiteral("AGENT"), QStringLiteral("101"))};
  teammatesHolder->add(LoadTeammates{});
  settle();
  // Called directly in place of a click on the button. It hands the chosen team and role to the
  // holder and asks for the panel to close.
  p->apply();
  settle();
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(teammatesHolder->state().selectedRoles, QStringList{"Agent"});
  EXPECT_TRUE(teammatesHolder->hasActiveFilters());
  p->resetAll();
  settle();
  EXPECT_FALSE(teammatesHolder->hasActiveFilters()) << "Reset reloads the whole list";
}

TEST_F(FilterPanels, ColleaguePanelShowsTheTeamsError) {
  auto teams = std::make_shared<Teams>();
  teams->fails = true;
  teamHolder = std::make_unique<TeamFilterSelectPanelWithProvider>(teammatesHolder.get(), nullptr,
                                                                   std::make_shared<TeamChain>(*storage, teams),
                                                                   [this] { ++dismissed; });
  // The panel is not shown here, so loading the teams has to begin without waiting for it to
  // become visible.
  settle();
  teams::TeamFilterSelectPanel* p = teamHolder->panel();
  ASSERT_EQ(p->shown(), teams::TeamFilterSelectPanel::Shown::Error);
  auto* error = p->findChild<QLabel*>(QStringLiteral("filterError"));
  ASSERT_TRUE(error);
  // Just the prefix is fixed, which leaves the wording after it free to change.
  EXPECT_TRUE(error->text().startsWith(QStringLiteral("Error: "))) << error->text().toStdString();
  // Without teams there is nothing to apply, but Cancel must still let the user out of the panel.
  EXPECT_FALSE(p->frame()->footer()->applyButton()->isEnabled());
  p->frame()->footer()->cancelButton()->click();
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace contacts_test
