// The CONTACTS page over real list holders on the virtual clock: one search per pause
// on either tab, the search box's hint and disabled rules, the app bar's actions, the
// contact list's states and row guard, the row menu by role and creator and what each
// entry does, the colleague rows, and the holders outliving the page.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QMenu>

#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "components/icon_tap.h"
#include "components/search_box.h"
#include "components/text_controller.h"
#include "contacts_page_fixture.h"
#include "features/contacts/presentation/pages/colleagues_tab.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/contacts/presentation/widgets/contact_item.h"
#include "utils/contact_color.h"

namespace contacts_test {
namespace {

using namespace std::chrono_literals;

// Separates the plain tests from the table-driven ones, since googletest does not let TEST_F and
// TEST_P share a suite.
class ContactsPageTest : public ContactsPageFixture {};

// ---- search

struct SearchCase {
  // Becomes the end of the generated test name, so it must be unique in its table and made of
  // letters, digits and underscores.
  const char* name;
  // 0 is the contacts tab, 1 the colleagues tab.
  int tab;
  QStringList keystrokes;  // each a new text, 300 ms apart
  // The query expected after trimming, taken from the last keystroke.
  QString sent;
};

// Joins the page fixture with a table row, so each case starts with its own page, holders and
// clock.
class ContactsPageSearch : public ContactsPageFixture, public ::testing::WithParamInterface<SearchCase> {};

// Types each text 300 ms after the one before, too quickly for a search to go out in between, then
// walks the clock up to the exact end of the pause. The other tab must stay silent throughout.
TEST_P(ContactsPageSearch, OnePauseGivesOneSearchWithTheTrimmedText) {
  const SearchCase& c = GetParam();
  open();
  page->selectTab(c.tab);
  settle();
  // Opening the page and choosing a tab send commands of their own; dropping them leaves just
  // those caused by typing.
  contactEvents.clear();
  teammateEvents.clear();
  for (const QString& text : c.keystrokes) {
    page->searchText()->setText(text);
    clock.advance(300ms);
  }
  settle();
  // Reads the command type that belongs to the tab under test, so the same timing checks serve
  // both tabs.
  const auto count = [&] { return c.tab == 0 ? countContact<SearchEvent>() : countTeammate<OnSearchTeammates>(); };
  EXPECT_EQ(count(), 0) << "nothing before 1200 ms of quiet";
  // The loop already let 300 ms pass after the last text. Another 899 ms makes 1199 ms of quiet,
  // one short of the limit, and the next step reaches 1200 ms.
  clock.advance(1200ms - 300ms - 1ms);
  EXPECT_EQ(count(), 0);
  clock.advance(1ms);
  settle();
  ASSERT_EQ(count(), 1);
  if (c.tab == 0) {
    EXPECT_EQ(contactEventsOf<SearchEvent>().front().query, c.sent);
    EXPECT_EQ(countTeammate<OnSearchTeammates>(), 0);
    EXPECT_TRUE(tracked.contains(QStringLiteral("Search Contact / contactListTab")));
  } else {
    // The search must also be the last colleague command sent: std::get throws if back() holds
    // another type.
    EXPECT_EQ(std::get<OnSearchTeammates>(teammateEvents.back()).query, c.sent);
    EXPECT_EQ(countContact<SearchEvent>(), 0);
    EXPECT_TRUE(tracked.contains(QStringLiteral("Search Contact / colleaguesTabSearch")));
  }
  // A repeating timer would fire again within these five seconds.
  clock.advance(5s);
  settle();
  EXPECT_EQ(count(), 1) << "one search per pause";
}

// In "blanks_trimmed" the last text " echo  " is sent as "echo". In "only_blanks" the text trims
// to nothing and a search still goes out, with an empty query, which is how a cleared box brings
// the complete list back.
INSTANTIATE_TEST_SUITE_P(
    Table, ContactsPageSearch,
    ::testing::Values(SearchCase{"two_letters_contacts", 0, {"e", "ec"}, "ec"},
                      SearchCase{"two_letters_colleagues", 1, {"e", "ec"}, "ec"},
                      SearchCase{"blanks_trimmed", 0, {" ", " ec", " echo  "}, "echo"},
                      SearchCase{"only_blanks", 1, {" ", "   "}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Colleagues are loaded twice: once with the first show of the page, and again when their tab is
// selected. The tab widget itself is not made until that moment.
TEST_F(ContactsPageTest, FirstShowLoadsBothListsAndColleaguesAgainOnTheirTab) {
  open();
  EXPECT_EQ(countContact<LoadEvent>(), 1);
  EXPECT_EQ(countTeammate<LoadTeammates>(), 1);
  EXPECT_EQ(countContact<StartSyncEvent>(), 0) << "the cache holds contacts";
  EXPECT_FALSE(page->colleaguesTab()) << "made when first shown";
  page->selectTab(1);
  EXPECT_EQ(tab.state(), 1);
  EXPECT_EQ(countTeammate<LoadTeammates>(), 2);
  ASSERT_TRUE(page->colleaguesTab());
  // Comparing pointers shows that the same widget is used again; a rebuilt tab would lose its own
  // state, such as the scroll position.
  ColleaguesTab* kept = page->colleaguesTab();
  page->selectTab(0);
  page->selectTab(1);
  EXPECT_EQ(page->colleaguesTab(), kept) << "kept alive while the other tab shows";
}

// The holder outlives the page, so the query "echo" is still in it when a second page opens with
// an empty box.
TEST_F(ContactsPageTest, ALeftOverSearchIsClearedWhenThePageOpensWithAnEmptyField) {
  open();
  page->searchText()->setText(QStringLiteral("echo"));
  clock.advance(1200ms);
  settle();
  ASSERT_EQ(contactsHolder->searchQuery(), std::optional<QString>(QStringLiteral("echo")));
  page.reset();
  contactEvents.clear();
  open();
  EXPECT_EQ(page->searchText()->text(), QString());
  EXPECT_EQ(contactsHolder->searchQuery().value_or(QStringLiteral("<none>")), QString())
      << "a later filter request would carry the old text";
  // Nobody has typed since the events were cleared, so this one search was sent by the page as it
  // opened.
  EXPECT_EQ(countContact<SearchEvent>(), 1);
}

TEST_F(ContactsPageTest, AnEmptyCacheStartsTheSynchronisation) {
  // Set before open(), because the page asks about the cache as it opens.
  cacheEmpty = true;
  open();
  EXPECT_EQ(countContact<StartSyncEvent>(), 1);
}

TEST_F(ContactsPageTest, FiltersDisableTheSearchAndTurnTheFilterButtonGreen) {
  open();
  EXPECT_EQ(page->searchBox()->field()->placeholderText(), QStringLiteral("Search by number or contact"));
  EXPECT_TRUE(page->searchBox()->field()->isEnabled());
  ASSERT_TRUE(page->searchBox()->filterButton());
  EXPECT_EQ(page->searchBox()->filterButton()->tint(), std::optional<Argb>(0xFF0B0B0B));
  // Sent straight to the holder, since the filter port only notes that it was asked and opens
  // nothing.
  contactsHolder->add(UpdateContactFilters{{QStringLiteral("Shared")}, {}, {}});
  settle();
  EXPECT_EQ(page->searchBox()->field()->placeholderText(), QStringLiteral("Please reset filters"));
  EXPECT_FALSE(page->searchBox()->field()->isEnabled());
  EXPECT_EQ(page->searchBox()->filterButton()->tint(), std::optional<Argb>(0xFF009667));
  // The field is disabled at this point but the button is not; otherwise the user could not get
  // back to the filters to change them.
  page->searchBox()->filterButton()->click();
  EXPECT_EQ(asked.back(), QStringLiteral("contact filter"));

  // The contact filters are still set here. The colleagues tab has its own hint and its own filter
  // port, and its search stays enabled.
  page->selectTab(1);
  settle();
  EXPECT_EQ(page->searchBox()->field()->placeholderText(), QStringLiteral("Search by name or number"));
  EXPECT_TRUE(page->searchBox()->field()->isEnabled());
  page->searchBox()->filterButton()->click();
  EXPECT_EQ(asked.back(), QStringLiteral("team filter"));
}

// A search left in the box when the filters are opened goes: the filtered list is not
// searched and the disabled box shows "Please reset filters", not a stuck old text.
TEST_F(ContactsPageTest, OpeningTheFiltersDropsTheSearchSoTheDisabledBoxShowsItsHint) {
  open();
  page->searchText()->setText(QStringLiteral("echo"));
  clock.advance(1200ms);
  settle();
  // Confirms that the search had really reached the holder; without it the checks for a dropped
  // query would pass for the wrong reason.
  ASSERT_EQ(contactsHolder->searchQuery(), std::optional<QString>(QStringLiteral("echo")));
  page->searchBox()->filterButton()->click();
  EXPECT_EQ(asked.back(), QStringLiteral("contact filter"));
  EXPECT_EQ(page->searchText()->text(), QString());
  // Accepts an absent query as well as an empty one, as neither would put old text into the filter
  // request.
  EXPECT_EQ(contactsHolder->searchQuery().value_or(QString()), QString()) << "the filter request would carry it";
  // The filter is applied after the text was dropped, in the order a user would cause it, so the
  // box is already empty when it becomes disabled.
  contactsHolder->add(UpdateContactFilters{{QStringLiteral("Shared")}, {}, {}});
  settle();
  EXPECT_FALSE(page->searchBox()->field()->isEnabled());
  EXPECT_EQ(page->searchBox()->field()->text(), QString());
  EXPECT_EQ(page->searchBox()->field()->placeholderText(), QStringLiteral("Please reset filters"));
}

TEST_F(ContactsPageTest, AppBarActionsFollowTheTabAndTheSharingRight) {
  open();
  EXPECT_TRUE(page->addButton()->isVisible());
  EXPECT_FALSE(page->shareButton()->isVisible()) << "sharedContact is false";
  page->selectTab(1);
  EXPECT_FALSE(page->addButton()->isVisible());
  // The share button is checked on a new page, with the right and the stored contacts both in
  // place before it opens.
  page.reset();
  viewer.sharedContact = true;
  // "Sam" is shared and must be left out. "Alex" is private without a creator and is still
  // offered, so the choice here goes by type and not by who made the contact. Alex comes before
  // Pat, hence p2 before p1.
  repo->stored = {contact("p1", "Pat", "Private", "Private", QStringLiteral("me")),
                  contact("s1", "Sam", "Shared", "Shared"), contact("p2", "Alex", "Private", "Private")};
  open();
  EXPECT_TRUE(page->shareButton()->isVisible());
  page->shareButton()->click();
  EXPECT_EQ(asked.back(), QStringLiteral("share p2,p1")) << "the private contacts, by first name";
}

// Runs every form answer through one open page. The two success texts lead to the same toast, a
// merge has its own, and no answer means no toast.
TEST_F(ContactsPageTest, AddContactToastsWhatTheFormDid) {
  struct Case {
    std::optional<QString> answer;
    QStringList toasts;
  };
  const Case cases[] = {
      {std::nullopt, {}},  // left without saving
      {QStringLiteral("Contact created successfully"), {QStringLiteral("Contact created successfully [Ok]")}},
      {QStringLiteral("Success"), {QStringLiteral("Contact created successfully [Ok]")}},
      // Merged into a similar contact from the duplicate review: nothing was created.
      {QStringLiteral("Merged"), {QStringLiteral("Contact merged successfully [Ok]")}},
  };
  open();
  // Counts the expected form openings and hides the fixture's member of the same name. It goes up
  // for each case, including the one left without saving.
  int opened = 0;
  for (const Case& c : cases) {
    // Cleared for each case so that the comparison below covers the toasts of this click alone.
    toasts.clear();
    form.createAnswer = c.answer;
    page->addButton()->click();
    settle();
    EXPECT_EQ(form.opened, ++opened);
    EXPECT_EQ(toasts, c.toasts) << c.answer.value_or(QStringLiteral("none")).toStdString();
  }
}

// ---- the contact list

TEST_F(ContactsPageTest, ListStatesSpinnerRowsEmptyAndReset) {
  // Takes the tab through its states in one go: empty, list, error, empty again, and finally empty
  // with a filter set, where the reset button appears.
  open();
  ContactsTab* t = page->contactsTab();
  // LoadEvent published the (empty) stored list.
  EXPECT_EQ(t->shown(), ContactsTab::Shown::Empty);
  // isVisibleTo() asks whether the button would show if the tab did, so the answer does not depend
  // on the window itself being on screen.
  EXPECT_FALSE(t->resetButton()->isVisibleTo(t)) << "no filters";
  publish({contact("1", "Echo", "test", "Shared"), contact("2", "Zed", "Zulu", "Private")});
  EXPECT_EQ(t->shown(), ContactsTab::Shown::List);
  EXPECT_EQ(t->model()->rowCount(), 2);
  // The key is made of the id and the row: id "2" in row 1 gives "contact_2_1".
  EXPECT_EQ(t->model()->index(1).data(ContactRowsModel::KeyRole).toString(), QStringLiteral("contact_2_1"));
  t->showStreamError(QStringLiteral("boom"));
  EXPECT_EQ(t->shown(), ContactsTab::Shown::Error);
  EXPECT_EQ(t->errorLabel()->text(), QStringLiteral("Error: boom"));
  publish({});
  EXPECT_EQ(t->shown(), ContactsTab::Shown::Empty) << "the next list replaces the error";

  contactsHolder->add(UpdateContactFilters{{QStringLiteral("Private")}, {}, {}});
  // An empty result under a filter is a different case from an empty contact list: the user can
  // undo it, so the reset button is offered.
  publish({});
  ASSERT_EQ(t->shown(), ContactsTab::Shown::Empty);
  EXPECT_TRUE(t->resetButton()->isVisibleTo(t));
  // The clock is not moved after this, so the search is still waiting for its pause when the reset
  // button is pressed.
  page->searchText()->setText(QStringLiteral("abc"));
  contactEvents.clear();
  t->resetButton()->click();
  EXPECT_EQ(page->searchText()->text(), QString()) << "the search text is cleared";
  EXPECT_EQ(countContact<LoadEvent>(), 1);
}

// The time since the last accepted tap is cut down to whole seconds, so 1999 ms counts as 1 and is
// refused while 2000 ms counts as 2 and is accepted.
TEST_F(ContactsPageTest, ARowTapWithinTwoWholeSecondsOfTheLastAcceptedIsIgnored) {
  open();
  publish({contact("1", "Echo", "test", "Shared")});
  ContactsTab* t = page->contactsTab();
  t->tapRow(0);  // t = 0: accepted
  clock.advance(1500ms);
  t->tapRow(0);  // 1.5 s: ignored, the remembered time stays
  clock.advance(499ms);
  t->tapRow(0);  // 1.999 s: still one whole second
  EXPECT_EQ(opened.size(), 1u);
  clock.advance(1ms);
  // Only 1 ms has passed since the previous tap. It is accepted because ignored taps do not
  // restart the wait; if they did, quick repeated tapping would lock the row.
  t->tapRow(0);  // 2 s after the first accepted
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].first, QStringLiteral("/contacts/contacts-details"));
  EXPECT_EQ(core::qstr(opened[0].second["contact-details"]["id"]), QStringLiteral("1"));
}

TEST_F(ContactsPageTest, LoadMoreAtSeventyPercentAfterFourHundredMilliseconds) {
  // Sixty rows are more than a 700 pixel page can show, so the list has something to scroll. The
  // names are padded to two digits, N00 to N59, which makes text order equal number order.
  ContactList many;
  for (int i = 0; i < 60; ++i) many.push_back(contact(QString::number(i), QStringLiteral("N%1").arg(i, 2, 10, QChar('0')), "x", "Shared"));
  open();
  publish(many);
  QScrollBar* bar = page->contactsTab()->list()->verticalScrollBar();
  // With nothing to scroll, the maximum would be 0 and every percentage below would mean the same
  // position.
  ASSERT_GT(bar->maximum(), 0);
  contactEvents.clear();
  // 60 percent is under the threshold, and a whole second is well past the 400 ms delay, so a
  // request would have shown up by now.
  bar->setValue(int(bar->maximum() * 0.6));
  clock.advance(1s);
  EXPECT_EQ(countContact<LoadMoreEvent>(), 0);
  // Both positions are past 70 percent and are set at the same virtual instant. 399 ms later
  // nothing may have been sent; at 400 ms one request goes out for the pair.
  bar->setValue(int(bar->maximum() * 0.75));
  bar->setValue(int(bar->maximum() * 0.8));
  clock.advance(399ms);
  EXPECT_EQ(countContact<LoadMoreEvent>(), 0);
  clock.advance(1ms);
  EXPECT_EQ(countContact<LoadMoreEvent>(), 1) << "the two scroll changes debounced into one";
}

TEST_F(ContactsPageTest, CallIconCallsTheFirstNumberAndGoesToTheKeypad) {
  open();
  entities::Contact none = contact("2", "No", "Phones", "Shared");
  // The list is present but empty, while phoneNumbers still holds the number made by contact().
  // The missing call below shows that phones decides.
  none.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{};
  publish({contact("1", "Echo", "test", "Shared"), none});
  page->contactsTab()->tapCall(0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(core::qstr(calls[0]["number"]), QStringLiteral("+15550101"));
  EXPECT_EQ(asked.back(), QStringLiteral("keypad"));
  page->contactsTab()->tapCall(1);
  EXPECT_EQ(calls.size(), 1u) << "an empty phones list calls nothing";
  // Thirty numbers: the first is called.
  entities::Contact many = contact("3", "Many", "Numbers", "Shared");
  // Removes the number made by contact() from both fields, so the first entry is the one ending in
  // 1000 from the loop.
  many.phones->clear();
  many.phoneNumbers.clear();
  for (int i = 0; i < 30; ++i) {
    entities::NonCrmPhonesTypes p;
    p.number = QStringLiteral("+1212555%1").arg(1000 + i);
    many.phones->push_back(p);
    many.phoneNumbers << *p.number;
  }
  publish({many});
  page->contactsTab()->tapCall(0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(core::qstr(calls[1]["number"]), QStringLiteral("+12125551000"));
  // Three taps, two calls: the tap on the contact without phones is tracked as well, so the count
  // is of attempts.
  EXPECT_EQ(tracked.count(QStringLiteral("Initiate Call / contactListTab")), 3);
}

TEST_F(ContactsPageTest, DeletionStatesBecomeToasts) {
  open();
  publish({contact("1", "Echo", "test", "Private", QStringLiteral("me"))});
  // Goes to the holder without the menu and dialog, as this test is about how the page turns the
  // holder's deletion states into toasts.
  contactsHolder->add(DeleteContactEvent{contact("1", "Echo", "test", "Private", QStringLiteral("me"))});
  settle();
  // Asks for at least two, because the two lines below fix the order of the first ones and leave
  // room for later toasts.
  ASSERT_GE(toasts.size(), 2);
  EXPECT_EQ(toasts[0], QStringLiteral("Please wait, deleting contact in progress 2000ms"));
  EXPECT_EQ(toasts[1], QStringLiteral("Contact deleted successfully"));
}

// ---- the row menu

struct MenuCase {
  const char* name;
  QString type;
  std::optional<QString> createdBy;
  // Matters together with supervised: a supervisor gains the edit entry when the contact's team is
  // among the supervised ones.
  std::optional<QString> teamId;
  bool admin;
  QStringList supervised;
  // The complete menu in order; the test compares whole lists, so an extra or misplaced entry
  // fails too.
  QStringList labels;
};

class ContactRowMenu : public ContactsPageFixture, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ContactRowMenu, EntriesFollowRoleAndCreator) {
  const MenuCase& c = GetParam();
  // The viewer is set before the page opens, and the row is published after, so the menu is built
  // from both.
  viewer.isAdmin = c.admin;
  viewer.supervisedTeamIds = c.supervised;
  open();
  entities::Contact row = contact("1", "Echo", "test", c.type, c.createdBy);
  row.teamId = c.teamId;
  publish({row});
  // Returns with the menu still open, which lets the test read its entries; it is closed again at
  // the end of the test.
  QMenu* menu = page->contactsTab()->openMenu(0);
  ASSERT_TRUE(menu);
  QStringList labels;
  for (QAction* a : menu->actions()) labels << a->text();
  EXPECT_EQ(labels, c.labels);
  menu->close();
}

// Short names for the three labels, so each row of the table below reads as a set of rights.
const QString M = QStringLiteral("Message"), E = QStringLiteral("Edit contact"), D = QStringLiteral("Delete contact");
// For a plain agent, an own shared contact can be edited but not deleted, and an own private one
// allows both. Supervising the team adds editing and no deletion, while an administrator gets
// everything. A CRM contact offers the full menu without a creator, and editing it leads to a web
// link, not to the form.
INSTANTIATE_TEST_SUITE_P(
    Table, ContactRowMenu,
    ::testing::Values(MenuCase{"agent_own_shared", "Shared", QStringLiteral("me"), {}, false, {}, {M, E}},
                      MenuCase{"agent_own_private", "Private", QStringLiteral("me"), {}, false, {}, {M, E, D}},
                      MenuCase{"agent_others", "Shared", QStringLiteral("u2"), QStringLiteral("t1"), false, {}, {M}},
                      MenuCase{"supervisor_of_team", "Shared", QStringLiteral("u2"), QStringLiteral("t1"), false,
                               {QStringLiteral("t1")}, {M, E}},
                      MenuCase{"admin", "Shared", QStringLiteral("u2"), {}, true, {}, {M, E, D}},
                      MenuCase{"crm", "CRM", std::nullopt, {}, false, {}, {M, E, D}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContactsPageTest, MessageNeedsPhonesAndTheSmsRight) {
  open();
  entities::Contact none = contact("2", "No", "Phones", "Shared");
  // Here phones is absent altogether, unlike the call test, where it is present and empty.
  none.phones.reset();
  publish({contact("1", "Echo", "test", "Shared"), none});
  QMenu* menu = page->contactsTab()->openMenu(1);
  ASSERT_TRUE(menu);
  // The entry is marked as dimmed and yet can be triggered, so the handler itself has to do
  // nothing when there are no phones.
  EXPECT_TRUE(menu->actions().front()->property("dimmed").toBool());
  menu->actions().front()->trigger();
  EXPECT_TRUE(sms.isEmpty());
  EXPECT_TRUE(toasts.isEmpty()) << "no reaction without phones";
  page->contactsTab()->chooseMenuEntry(contact("1", "Echo", "test", "Shared"), ContactMenuValue::message);
  EXPECT_EQ(sms, QStringList{QStringLiteral("1")});
  // Withdrawn while the page is open: the right is looked up when the entry is chosen, not when
  // the page is made.
  viewer.sms = false;
  page->contactsTab()->chooseMenuEntry(contact("1", "Echo", "test", "Shared"), ContactMenuValue::message);
  EXPECT_EQ(sms.size(), 1);
  EXPECT_EQ(toasts, QStringList{QStringLiteral("You do not have permission to send message.")});
  // The phoneless, the permitted and the refused attempt are each tracked, so tracking does not
  // depend on the message being opened.
  EXPECT_EQ(tracked.count(QStringLiteral("Send Message / contactListTab")), 3);
}

TEST_F(ContactsPageTest, CrmEditAndDeleteOpenOnlyWebLinks) {
  open();
  entities::Contact crm = contact("c1", "Crm", "Person", "CRM");
  // Two links have other schemes and "https:relative" has no host. The last one has both https and
  // a host, and is the one passed on to openUrl.
  for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "https:relative", "https://crm.example/c/1"}) {
    crm.deeplinkUrl = QString::fromLatin1(link);
    page->contactsTab()->chooseMenuEntry(crm, ContactMenuValue::edit);
  }
  // Comparing the whole list also proves that the three refused links left nothing behind.
  EXPECT_EQ(urls, QStringList{QStringLiteral("https://crm.example/c/1")});
  EXPECT_TRUE(form.edited.isEmpty()) << "CRM contacts are edited in the CRM";
}

// Follows an edit from the form's answer to the toast, the refetch and the delayed reload, then
// goes through the three ways that chain stops early: a merge, a contact the viewer may not edit,
// and a refetch that finds nothing.
TEST_F(ContactsPageTest, EditSavedRefetchesAndReloadsAHundredMillisecondsLater) {
  open();
  form.editAnswer = QStringLiteral("{\"id\":\"1\"}");
  page->contactsTab()->chooseMenuEntry(contact("1", "Echo", "test", "Shared", QStringLiteral("me")), ContactMenuValue::edit);
  settle();
  EXPECT_EQ(form.edited, QStringList{QStringLiteral("1")});
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Contact saved successfully [Ok]")});
  EXPECT_EQ(refetched, QStringList{QStringLiteral("1")});
  // Cleared after settling, so the reload counted below is the delayed one. It must be absent at
  // 99 ms and present at 100 ms.
  contactEvents.clear();
  clock.advance(99ms);
  EXPECT_EQ(countContact<LoadEvent>(), 0);
  clock.advance(1ms);
  EXPECT_EQ(countContact<LoadEvent>(), 1);

  // Merged: its own toast, no refetch; another user's contact: no form at all.
  form.editAnswer = QStringLiteral("Merged");
  page->contactsTab()->chooseMenuEntry(contact("1", "Echo", "test", "Shared", QStringLiteral("me")), ContactMenuValue::edit);
  settle();
  EXPECT_EQ(toasts.back(), QStringLiteral("Contact merged successfully [Ok]"));
  // Still the one refetch from the first edit, so the merge added none.
  EXPECT_EQ(refetched.size(), 1);
  page->contactsTab()->chooseMenuEntry(contact("2", "Other", "One", "Shared", QStringLiteral("u2")), ContactMenuValue::edit);
  settle();
  // Two openings for three choices: the viewer "me" did not create the last contact and does not
  // supervise its team.
  EXPECT_EQ(form.edited.size(), 2);

  // A failed refetch leaves the list alone.
  refetchFinds = false;
  form.editAnswer = QStringLiteral("saved");
  contactEvents.clear();
  page->contactsTab()->chooseMenuEntry(contact("1", "Echo", "test", "Shared", QStringLiteral("me")), ContactMenuValue::edit);
  settle();
  // Ten times the reload delay, so a reload that had been scheduled would have run.
  clock.advance(1s);
  EXPECT_EQ(countContact<LoadEvent>(), 0);
}

// Choosing the entry only shows a question; the holder hears of it when the delete button is
// pressed. The right to delete is looked at once more at that point.
TEST_F(ContactsPageTest, DeleteAsksFirstThenSendsTheEventToTheHolder) {
  open();
  const entities::Contact mine = contact("1", "Echo", "test", "Private", QStringLiteral("me"));
  page->contactsTab()->chooseMenuEntry(mine, ContactMenuValue::remove);
  ASSERT_TRUE(modal);
  QWidget host;
  QWidget* dialog = ui::buildView(modal, &host);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(static_cast<AppAlertDialog*>(dialog)->message(), QStringLiteral("Are you sure you want to delete this contact?"));
  auto* cancel = dialog->findChild<AppButton*>(QStringLiteral("modalCancel"));
  auto* del = dialog->findChild<AppButton*>(QStringLiteral("modalDelete"));
  ASSERT_TRUE(cancel && del);
  EXPECT_EQ(del->accessibleName(), QStringLiteral("Modal delete button"));
  // The dismiss port just takes a note and the dialog stays alive, so both buttons can be tried on
  // the same one.
  cancel->click();
  EXPECT_EQ(countContact<DeleteContactEvent>(), 0);
  del->click();
  ASSERT_EQ(countContact<DeleteContactEvent>(), 1);
  EXPECT_EQ(contactEventsOf<DeleteContactEvent>().front().contact.id, QStringLiteral("1"));
  // One dismissal for each button pressed.
  EXPECT_EQ(asked.count(QStringLiteral("dismiss modal")), 2);

  // Someone else's contact (offered to an administrator once; the right is checked again).
  modal = {};
  // Calls the handler directly, because the menu would not offer deletion to this viewer. The
  // dialog still appears, and it is the confirmation that has no effect.
  page->contactsTab()->chooseMenuEntry(contact("2", "Other", "One", "Shared", QStringLiteral("u2")), ContactMenuValue::remove);
  QWidget* other = ui::buildView(modal, &host);
  ASSERT_TRUE(other);
  other->findChild<AppButton*>(QStringLiteral("modalDelete"))->click();
  // Unchanged from the first contact, so confirming sent nothing.
  EXPECT_EQ(countContact<DeleteContactEvent>(), 1);
}

TEST_F(ContactsPageTest, RowTextsAndTheCrmColour) {
  open();
  entities::Contact crm = contact("c1", "Cara", "Candidate", "CRM");
  crm.deeplinkUrl = QStringLiteral("https://bullhorn.example/c/1");
  // createdByUserName is still "Ada Admin", yet the creator line ends after the bar: a CRM row
  // shows the owner there, and a missing owner leaves it blank.
  crm.owner.reset();
  entities::Contact lastOnly = contact("l1", "", "Solo", "Shared");
  // Without a first name the initials come from the last name alone, so "Solo" gives "S".
  lastOnly.firstName.reset();
  publish({crm, lastOnly});
  ContactRowsModel* m = page->contactsTab()->model();
  const QModelIndex a = m->index(0), b = m->index(1);
  EXPECT_EQ(a.data(ContactRowsModel::CreatorLineRole).toString(), QStringLiteral("Created by | ")) << "a CRM contact's owner";
  EXPECT_EQ(a.data(ContactRowsModel::TypeLineRole).toString(), QStringLiteral("CRM | Candidate"));
  EXPECT_EQ(b.data(ContactRowsModel::InitialsRole).toString(), QStringLiteral("S"));
  EXPECT_EQ(b.data(ContactRowsModel::CreatorLineRole).toString(), QStringLiteral("Created by | Ada Admin"));
  const quint32 colour = a.data(ContactRowsModel::ColorRole).toUInt();
  EXPECT_EQ(utils::ContactColor::toHexText(colour), QStringLiteral("ff14be8f"));
  // The person icon is painted in that colour: its pixels carry the RGB.
  QListView* list = page->contactsTab()->list();
  const QImage shot = list->viewport()->grab().toImage();
  // visualRect() uses viewport coordinates, and so does the grabbed image at a device pixel ratio
  // of 1, so the row can be scanned without converting.
  const QRect row = list->visualRect(a);
  bool found = false;
  // Stops at the first match. The mask removes the alpha byte, so ff14be8f is compared as 14BE8F;
  // softened edges of the icon do not matter as long as one pixel has the full colour.
  for (int y = row.top(); y <= row.bottom() && !found; ++y)
    for (int x = row.left(); x <= row.right() && !found; ++x)
      found = (shot.pixel(x, y) & 0xFFFFFF) == 0x14BE8F;
  EXPECT_TRUE(found) << "the icon's RGB 14be8f somewhere in the row";
}

// ---- colleagues

TEST_F(ContactsPageTest, ColleagueRowsRoleCallIconAndTheOwnRow) {
  // Listed out of order on purpose of the check below: sorting gives Ann Able, Ann Bee, My Self,
  // so u3, u2 and "me" become rows 0, 1 and 2.
  colleagues->list = {colleague("me", QStringLiteral("My"), QStringLiteral("Self"), QStringLiteral("ADMIN"), QStringLiteral("100")),
                      colleague("u2", QStringLiteral("Ann"), QStringLiteral("Bee"), QStringLiteral("UserRoleEnum.SUPERVISOR"),
                                QStringLiteral("101")),
                      colleague("u3", QStringLiteral("Ann"), QStringLiteral("Able"), std::nullopt, std::nullopt)};
  open();
  page->selectTab(1);
  settle();
  ColleaguesTab* t = page->colleaguesTab();
  ASSERT_EQ(t->shown(), ColleaguesTab::Shown::List);
  ColleagueRowsModel* m = t->model();
  ASSERT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->colleague(0)->id, QStringLiteral("u3")) << "first name, then last name";
  EXPECT_EQ(m->colleague(1)->id, QStringLiteral("u2"));
  EXPECT_EQ(teammatesHolder->state().teammates.front().id, QStringLiteral("me")) << "the holder's list stays unsorted";
  // The given role was "UserRoleEnum.SUPERVISOR", so the row drops the prefix and changes the
  // case; the plain "ADMIN" in row 2 becomes "Admin".
  EXPECT_EQ(m->index(1).data(ColleagueRowsModel::RoleLineRole).toString(), QStringLiteral("Supervisor"));
  EXPECT_EQ(m->index(2).data(ColleagueRowsModel::RoleLineRole).toString(), QStringLiteral("Admin"));
  EXPECT_FALSE(m->index(0).data(ColleagueRowsModel::HasCallRole).toBool()) << "no extension";
  EXPECT_TRUE(m->index(1).data(ColleagueRowsModel::HasCallRole).toBool());
  // This colleague does have the extension 100, so the icon is missing because of who it is and
  // not for want of a number.
  EXPECT_FALSE(m->index(2).data(ColleagueRowsModel::HasCallRole).toBool()) << "the signed-in user's own row";
  t->tapCall(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(tracked.back(), QStringLiteral("Initiate Call / colleaguesTab"));
  // The own row cannot be called but still opens its details.
  t->tapRow(2);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, QStringLiteral("/contacts/teammate-details"));
  EXPECT_EQ(core::qstr(opened[0].second["teammate-details"]["id"]), QStringLiteral("me"));
  teammateEvents.clear();
  t->pullToRefresh();
  EXPECT_EQ(countTeammate<RefreshTeammates>(), 1);
}

TEST_F(ContactsPageTest, PresenceDotsSurviveTheListBeingShownAgain) {
  colleagues->list = {colleague("u2", QStringLiteral("Ann"), QStringLiteral("Bee"), QStringLiteral("AGENT"), QStringLiteral("101"))};
  open();
  page->selectTab(1);
  settle();
  // The status arrives after the list was loaded, so a reload that went back to the colleagues as
  // first loaded would lose it.
  presence.setStatus(QStringLiteral("u2"), entities::TeammatePresenceStatus::AVAILABLE);
  settle();
  // Kept for the whole test, which works because the colleagues tab and its model survive
  // switching tabs.
  ColleagueRowsModel* m = page->colleaguesTab()->model();
  const int available = int(entities::TeammatePresenceStatus::AVAILABLE);
  ASSERT_EQ(m->index(0).data(ColleagueRowsModel::PresenceRole).toInt(), available);
  // COLLEAGUES selected again reloads the complete list, kept as it was first loaded.
  page->selectTab(0);
  page->selectTab(1);
  settle();
  EXPECT_EQ(m->index(0).data(ColleagueRowsModel::PresenceRole).toInt(), available);
  // An emptied search shows the complete list again, with the dot.
  teammatesHolder->add(OnSearchTeammates{QStringLiteral("ann")});
  settle();
  // An empty query ends the search and brings back the complete list.
  teammatesHolder->add(OnSearchTeammates{QString()});
  settle();
  EXPECT_EQ(m->index(0).data(ColleagueRowsModel::PresenceRole).toInt(), available);
}

TEST_F(ContactsPageTest, ColleagueEmptyAndErrorViews) {
  colleagues->list = {colleague("u2", QStringLiteral("Ann"), QStringLiteral("Bee"), QStringLiteral("AGENT"), QStringLiteral("101"))};
  open();
  page->selectTab(1);
  settle();
  // Sent to the holder directly, so there is no pause to wait for; the message then quotes the
  // query.
  teammatesHolder->add(OnSearchTeammates{QStringLiteral("zzz")});
  settle();
  ColleaguesTab* t = page->colleaguesTab();
  ASSERT_EQ(t->shown(), ColleaguesTab::Shown::Empty);
  ASSERT_TRUE(t->emptyMessage());
  EXPECT_EQ(t->emptyMessage()->text(), QStringLiteral("No colleagues found matching \"zzz\""));
  EXPECT_FALSE(t->resetButton()->isVisibleTo(t)) << "no team or role filter";

  // The page keeps a raw pointer to the colleague holder, so it has to be gone before the holder
  // is replaced.
  page.reset();
  colleagues->fails = true;
  // A new holder has no colleagues from an earlier load, so a failing synchronisation leaves it
  // nothing to show and the error view appears.
  auto fresh = std::make_unique<TeammateBloc>([this] {
    TeammateBlocPorts tp;
    tp.storage = storage.get();
    tp.syncRepository = colleagues;
    tp.getRepository = colleagues;
    tp.isLoggedIn = [] { return true; };
    return tp;
  }());
  teammatesHolder = std::move(fresh);
  open();
  page->selectTab(1);
  settle();
  EXPECT_EQ(page->colleaguesTab()->shown(), ColleaguesTab::Shown::Error);
  // Opening the page and selecting the tab have already sent loads; after clearing, the one
  // counted is from the retry button.
  teammateEvents.clear();
  page->colleaguesTab()->retryButton()->click();
  EXPECT_EQ(countTeammate<LoadTeammates>(), 1);
}

// The holders belong to the fixture and are lent to the page. Closing one page must leave them
// open, or the second page would show a list that no longer changes.
TEST_F(ContactsPageTest, ClosingThePageLeavesTheShellsHoldersOpen) {
  open();
  page.reset();
  EXPECT_FALSE(contactsHolder->isClosed());
  EXPECT_FALSE(teammatesHolder->isClosed());
  open();
  // Published after the second page opened, so the list can appear only if the holder still
  // delivers to it.
  publish({contact("1", "Echo", "test", "Shared")});
  EXPECT_EQ(page->contactsTab()->shown(), ContactsTab::Shown::List) << "the next visit shows a live list";
}

}  // namespace
}  // namespace contacts_test
