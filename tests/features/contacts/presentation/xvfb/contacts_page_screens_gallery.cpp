// Screenshots of the CONTACTS page on a real X server at 400 by 700: both tabs with
// their lists, the spinner, the empty list with "Reset filters", filters in force, the
// row menu, and both filter panels loading, with their sections and with sections made
// inactive by the chosen type.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QPainter>

#include "../contacts_page_fixture.h"
#include "components/app_fonts.h"
#include "features/contacts/presentation/pages/colleagues_tab.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/contacts/presentation/widgets/contact_filter_select_panel.h"
#include "features/contacts/presentation/widgets/team_filter_select_panel.h"

namespace contacts_test {
namespace {

using S = entities::TeammatePresenceStatus;

// Pictures the contacts page and its filter panels with scripted data. Tests publish lists or add
// events to the holders that the page and panels share, then let the event loop settle, grab the
// widget and write a PNG. The two fakes here feed the filter panels: one can hang so that the
// loading state lasts, the other answers with three fixed teams. Nothing compares the pictures.
class HangingEntities : public ContactFilterRemoteDataSource {
 public:
  QCoro::Task<QStringList> getEntity(bool) override {
    // An hour outlasts the test, so the panel stays in its loading state. The flag is read when
    // the call starts; clearing it later does not wake a call already asleep.
    if (hang) co_await core::time::sleep(std::chrono::hours(1));
    co_return QStringList{QStringLiteral("Candidate"), QStringLiteral("ClientContact"), QStringLiteral("Lead"),
                          QStringLiteral("Local")};
  }
  bool hang = false;
};

class StaticTeams : public TeamFetcher {
 public:
  QCoro::Task<std::vector<Team>> fetchTeams() override {
    co_return std::vector<Team>{{QStringLiteral("t1"), QStringLiteral("Sales")}, {QStringLiteral("t2"), QStringLiteral("Support")},
                                {QStringLiteral("t3"), QStringLiteral("Renewals")}};
  }
};

class ContactsScreens : public ContactsPageFixture {
 protected:
  // Fonts are loaded before the base fixture's setup, so anything built there can already use
  // them.
  void SetUp() override {
    AppFonts::load();
    ContactsPageFixture::SetUp();
  }
  // Takes an image rather than a widget, so a picture put together from several grabs can be saved
  // too.
  static void save(const QImage& img, const QString& name) {
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(img.save(dir + u'/' + name + QStringLiteral(".png")));
  }
  void shot(QWidget* w, const QString& name) {
    settle();
    save(w->grab().toImage(), name);
  }
  // One row for each case: a CRM contact with a link and an owner, a CRM lead, a shared contact, a
  // private one of the user "me", and a name with markup characters, which shows whether text is
  // drawn as it stands. The order matters: the row menu test opens row 3, the private contact.
  ContactList people() {
    entities::Contact crm = contact("c1", "Cara", "Candidate", "CRM");
    crm.deeplinkUrl = QStringLiteral("https://bullhorn.example/c/1");
    crm.owner = QStringLiteral("Olive Owner");
    entities::Contact lead = contact("c2", "Leo", "Lead", "CRM");
    lead.entity = QStringLiteral("Lead");
    lead.deeplinkUrl = QStringLiteral("https://salesforce.example/l/2");
    entities::Contact shared = contact("s1", "Echo", "test", "Shared");
    entities::Contact priv = contact("p1", "Pat", "Private", "Private", QStringLiteral("me"));
    entities::Contact markup = contact("m1", "<b>Bold</b>", "O'Brien & Sons", "Shared");
    return {shared, crm, lead, priv, markup};
  }
  // Covers two presence states, the user's own entry with no presence set here, and a colleague
  // with neither role nor number. It only fills the source, so call it before the teammates are
  // loaded.
  void withColleagues() {
    auto a = colleague("u1", QStringLiteral("Echo"), QStringLiteral("Colleague"), QStringLiteral("AGENT"), QStringLiteral("7001"));
    a.presenceStatus = S::AVAILABLE;
    auto b = colleague("u2", QStringLiteral("Grace"), QStringLiteral("Hopper"), QStringLiteral("SUPERVISOR"), QStringLiteral("7002"));
    b.presenceStatus = S::BUSY;
    auto c = colleague("me", QStringLiteral("My"), QStringLiteral("Self"), QStringLiteral("ADMIN"), QStringLiteral("7000"));
    auto d = colleague("u4", QStringLiteral("Ada"), QStringLiteral("Lovelace"), std::nullopt, std::nullopt);
    colleagues->list = {a, b, c, d};
  }
};

TEST_F(ContactsScreens, ContactListTab) {
  // Set before open(), so the page is built with this right.
  viewer.sharedContact = true;
  open();
  publish(people());
  shot(page.get(), QStringLiteral("contacts-list"));

  // The row menu of the private contact of the user, beside its button.
  QMenu* menu = page->contactsTab()->openMenu(3);
  ASSERT_TRUE(menu);
  settle();
  // The menu is a window of its own and is missing from the page's grab, so its picture is painted
  // in at its place on the page. With the page at 100, 50 on the screen and the menu at 300, 200,
  // it is drawn at 200, 150. The inner block ends the painter before the image is saved.
  QImage img = page->grab().toImage();
  {
    QPainter p(&img);
    p.drawPixmap(page->mapFromGlobal(menu->pos()), menu->grab());
  }
  save(img, QStringLiteral("contacts-row-menu"));
  menu->close();

  // A server search on its way: the spinner.
  contactsHolder->add(SearchEvent{QStringLiteral("zq")});
  shot(page.get(), QStringLiteral("contacts-spinner"));
}

TEST_F(ContactsScreens, EmptyListWithFiltersInForce) {
  open();
  // The filter stays in force for both lists below: first with nothing to show, then with two
  // shared contacts that match it.
  contactsHolder->add(UpdateContactFilters{{QStringLiteral("Shared")}, {}, {}});
  publish({});
  shot(page.get(), QStringLiteral("contacts-empty-reset-filters"));
  publish({contact("s1", "Echo", "test", "Shared"), contact("s2", "Sam", "Shared", "Shared")});
  shot(page.get(), QStringLiteral("contacts-filters-active"));
}

TEST_F(ContactsScreens, ColleaguesTab) {
  withColleagues();
  open();
  // The second tab, counted from zero, holds the colleagues.
  page->selectTab(1);
  shot(page.get(), QStringLiteral("colleagues-list"));
  teammatesHolder->add(OnSearchTeammates{QStringLiteral("nobody")});
  shot(page.get(), QStringLiteral("colleagues-empty-search"));
}

TEST_F(ContactsScreens, ContactFilterPanel) {
  auto entities = std::make_shared<HangingEntities>();
  entities->hang = true;
  // Each call builds a new panel with a bloc of its own, but both panels read the same source, so
  // the one flag steers them. The inner copy of the pointer keeps the source alive inside the
  // factory.
  auto make = [&] {
    auto source = entities;
    auto w = std::make_unique<ContactFilterSelectPanelWithProvider>(
        contactsHolder.get(), teammatesHolder.get(), contact_filter::FilterRights{false, true}, [] {}, nullptr, [source] {
          return std::make_unique<ContactFilterBloc>(
              std::make_shared<ContactFilterUseCases>(std::make_shared<ContactFilterRepositoryImpl>(source)));
        });
    w->resize(400, 560);
    w->show();
    return w;
  };
  auto loading = make();
  shot(loading.get(), QStringLiteral("contact-filter-loading"));
  loading.reset();
  // Cleared before the second panel is made, because the first panel's call is already asleep and
  // would not notice.
  entities->hang = false;
  auto panel = make();
  settle();
  // The type comes first and the entities are chosen under it; the later switch to "Private" then
  // shows the sections that this type makes inactive.
  panel->panel()->chooseType(QStringLiteral("CRM"));
  panel->panel()->chooseEntity(QStringLiteral("Candidate"));
  panel->panel()->chooseEntity(QStringLiteral("Lead"));
  shot(panel.get(), QStringLiteral("contact-filter-sections"));
  panel->panel()->chooseType(QStringLiteral("Private"));
  shot(panel.get(), QStringLiteral("contact-filter-inactive-sections"));
}

TEST_F(ContactsScreens, ColleagueFilterPanel) {
  withColleagues();
  // No page is opened in this test, so the load is asked for directly, after the source has been
  // filled.
  teammatesHolder->add(LoadTeammates{});
  settle();
  auto panel = std::make_unique<TeamFilterSelectPanelWithProvider>(
      teammatesHolder.get(), nullptr, std::make_shared<TeamChain>(*storage, std::make_shared<StaticTeams>()), [] {});
  panel->resize(400, 560);
  panel->show();
  settle();
  // The team has to be one that StaticTeams returns, and the panel has settled first so that the
  // teams are there to choose from.
  panel->panel()->chooseTeam({QStringLiteral("t2"), QStringLiteral("Support")});
  panel->panel()->chooseRole(QStringLiteral("Agent"));
  panel->panel()->chooseRole(QStringLiteral("Supervisor"));
  shot(panel.get(), QStringLiteral("colleague-filter-sections"));
}

}  // namespace
}  // namespace contacts_test
