// The colleague details screen built from its holder's colleague: the call button's
// number and the own record, the number rows, the blocks shown or hidden, the avatar's
// initials and dot, a presence change reaching the screen, and the team filter panel.
#include "features/contacts/presentation/pages/teammate_details_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "components/app_button.h"
#include "features/contacts/presentation/widgets/team_filter_select_panel.h"
#include "features/contacts/presentation/widgets/teammate_info_block.h"
#include "widgets/labels.h"

namespace contacts {
namespace {

using S = entities::TeammatePresenceStatus;

// The number doubles as the id, so entries with different numbers also have different ids.
entities::TeammatePhoneNumber number(const char* n) {
  entities::TeammatePhoneNumber p;
  p.id = QString::fromLatin1(n);
  p.number = QString::fromLatin1(n);
  p.routingType = QStringLiteral("EXTENSION");
  p.createdAt = core::DateTime::utc(2024, 1, 1);
  return p;
}

// The full record that the tests start from, each changing its own copy. The direct number is also
// the first of the three numbers, which is why the screen shows one "Main number" and two
// "Additional number" rows.
entities::Teammate colleague() {
  entities::Teammate t;
  t.id = QStringLiteral("user-7");
  t.firstName = QStringLiteral("Grace");
  t.lastName = QStringLiteral("Hopper");
  t.role = QStringLiteral("SUPERVISOR");
  t.extension = QStringLiteral("600");
  t.email = QStringLiteral("grace@company.test");
  t.defaultPhoneNumber = number("+12125550142");
  t.phoneNumbers = std::vector{number("+12125550142"), number("+12125550143"), number("+12125550144")};
  return t;
}

class TeammateDetailsTest : public ::testing::Test {
 protected:
  // Builds the two blocs and the screen around one colleague. The record is loaded before the
  // screen is made, so the screen has it from the start. `me` is the signed-in user: the default
  // "me" differs from "user-7" and so makes this someone else's record, and nullopt would stand
  // for nobody signed in.
  void open(const entities::Teammate& t, std::optional<QString> me = QStringLiteral("me")) {
    detail = std::make_unique<TeammateDetailBloc>();
    detail->add(TeammateDetailLoadedEvent{t});
    TeammateBlocPorts p;
    p.presence = &presence;
    // Notes which ids were asked for and reports no statuses, so a status seen in a test comes
    // from the test itself.
    p.queryPresence = [this](QStringList ids) -> QCoro::Task<std::vector<graphql::UserPresenceStatus>> {
      asked << ids;
      co_return std::vector<graphql::UserPresenceStatus>{};
    };
    p.isLoggedIn = [] { return true; };
    list = std::make_unique<TeammateBloc>(std::move(p));
    TeammateDetailsPorts ports;
    // Keeps just the number from the participant map, which is what the tests compare.
    ports.makeCall = [this](const Json& participant) { calls << core::qstr(participant["number"]); };
    ports.navigateToKeypad = [this] { ++keypad; };
    ports.signedInUserId = [me] { return me; };
    screen = std::make_unique<TeammateDetailsScreen>(*detail, list.get(), &presence, ports);
    screen->resize(400, 700);
    // Handles what the constructors posted before the test looks at the screen.
    QApplication::processEvents();
  }
  // findChildren also returns hidden labels, so a text missing from this list means that no such
  // label exists under the body, not that it is merely invisible.
  QStringList labels() const {
    QStringList out;
    for (QLabel* l : screen->body()->findChildren<QLabel*>()) out << l->text();
    return out;
  }
  // Rows count from 0. The assertion keeps rows[i] in range, but on failure it returns only from
  // this helper and the calling test goes on.
  void tapRow(int i) {
    const auto rows = screen->body()->findChildren<QWidget*>(QStringLiteral("teammateNumberRow"));
    ASSERT_GT(rows.size(), i);
    QTest::mouseClick(rows[i], Qt::LeftButton);
  }

  // Declared first so that it is destroyed last: the list bloc and the screen hold pointers to it.
  InProcessPresenceSource presence;
  std::unique_ptr<TeammateDetailBloc> detail;
  std::unique_ptr<TeammateBloc> list;
  std::unique_ptr<TeammateDetailsScreen> screen;
  QStringList calls;
  QList<QStringList> asked;
  int keypad = 0;
};

TEST_F(TeammateDetailsTest, ShowsTheColleagueAndAsksForTheirPresence) {
  open(colleague());
  const QStringList shown = labels();
  EXPECT_TRUE(shown.contains(QStringLiteral("Grace Hopper")));
  EXPECT_TRUE(shown.contains(QStringLiteral("SUPERVISOR")));
  EXPECT_EQ(shown.count(QStringLiteral("Main number")), 1);
  EXPECT_EQ(shown.count(QStringLiteral("Additional number")), 2);
  for (const char* title : {"NUMBERS", "DIRECT NUMBER", "EXTENSION", "EMAIL"}) EXPECT_TRUE(shown.contains(QString::fromLatin1(title))) << title;
  EXPECT_EQ(screen->body()->findChild<LinkItem*>(QStringLiteral("teammateExtension"))->label(), QStringLiteral("600"));
  // The query runs as a task, so events are processed once more before it is counted. One request
  // with one id shows that the screen asks only for its own colleague.
  QApplication::processEvents();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], QStringList{QStringLiteral("user-7")});
}

TEST_F(TeammateDetailsTest, CallButtonNumberTable) {
  // `calls` holds the numbers that one click should dial; its size is also the expected number of
  // keypad switches.
  struct Row {
    const char* name;
    std::function<void(entities::Teammate&)> change;
    QStringList calls;
  };
  // The rows walk down the order of choice: the extension, then the direct number, then the first
  // of the numbers, then nothing. With "600" present it wins; once it is empty or absent, the
  // number ending in 0142 is dialled.
  const std::vector<Row> rows = {
      {"extension first", [](entities::Teammate&) {}, {"600"}},
      {"an empty extension counts as none", [](entities::Teammate& t) { t.extension = QString(); }, {"+12125550142"}},
      {"no extension, no direct number: the first number",
       [](entities::Teammate& t) {
         // reset() makes the field absent, whereas the row above leaves it present but empty; both
         // must count as no extension.
         t.extension.reset();
         t.defaultPhoneNumber.reset();
       },
       {"+12125550142"}},
      {"nothing to call",
       [](entities::Teammate& t) {
         t.extension.reset();
         t.defaultPhoneNumber.reset();
         t.phoneNumbers.reset();
       },
       {}},
  };
  for (const Row& r : rows) {
    entities::Teammate t = colleague();
    r.change(t);
    calls.clear();
    keypad = 0;
    open(t);
    EXPECT_FALSE(screen->isOwnRecord());
    QTest::mouseClick(screen->callButton(), Qt::LeftButton);
    EXPECT_EQ(calls, r.calls) << r.name;
    // One call brings one switch to the keypad, and with nothing to call the click must not switch
    // at all.
    EXPECT_EQ(keypad, int(r.calls.size())) << r.name;
  }
}

TEST_F(TeammateDetailsTest, OwnRecordCallButtonIsInertButRowsCall) {
  // The signed-in id equals the colleague's id, which is what makes this the user's own record.
  open(colleague(), QStringLiteral("user-7"));
  EXPECT_TRUE(screen->isOwnRecord());
  QTest::mouseClick(screen->callButton(), Qt::LeftButton);
  EXPECT_TRUE(calls.isEmpty());
  // Index 2 is the third number, ending in 0144; the rows stay usable although the call button
  // does nothing.
  tapRow(2);
  EXPECT_EQ(calls, QStringList{QStringLiteral("+12125550144")});
}

TEST_F(TeammateDetailsTest, EmptyRoleAndDirectNumberHideTheirBlocks) {
  entities::Teammate t = colleague();
  t.role = QString();
  // The direct number object stays and only its text is emptied, so the block must look at the
  // text and not just at whether the object is there.
  t.defaultPhoneNumber->number = QString();
  t.email.reset();
  t.phoneNumbers = std::vector<entities::TeammatePhoneNumber>{};
  open(t);
  const QStringList shown = labels();
  EXPECT_FALSE(shown.contains(QStringLiteral("DIRECT NUMBER")));
  EXPECT_FALSE(shown.contains(QStringLiteral("NUMBERS")));
  EXPECT_FALSE(shown.contains(QStringLiteral("EMAIL")));
  EXPECT_EQ(screen->body()->findChildren<QLabel*>(QStringLiteral("teammateRole")).size(), 0);
  // The extension was left in place, so its block shows that the screen was built and not simply
  // empty.
  EXPECT_TRUE(shown.contains(QStringLiteral("EXTENSION")));
}

TEST_F(TeammateDetailsTest, FollowsThatColleagueInTheList) {
  open(colleague());
  std::vector<TeammateDetailState> seen;
  // Listening starts after the record was loaded, so `seen` holds later changes only.
  detail->listen(detail.get(), [&](const TeammateDetailState& s) { seen.push_back(s); });
  entities::Teammate other = colleague();
  other.id = QStringLiteral("user-8");
  // Two reasons to stay silent in one update: user-8 has a new status but is not on this screen,
  // and user-7 is on it but unchanged.
  list->add(UpdateTeammates{{other.copyWith(S::BUSY), colleague()}});
  EXPECT_TRUE(seen.empty()) << "another colleague's change, and the same record, change nothing";
  // The same id with a different status gives exactly one new state. It is there as soon as add
  // returns, as no events are processed in between.
  list->add(UpdateTeammates{{colleague().copyWith(S::AVAILABLE)}});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].teammate->presenceStatus, S::AVAILABLE);
}

TEST(TeammateAvatarTest, InitialsDotAndPictureAddresses) {
  InProcessPresenceSource presence;
  // At size 42 the dot is 42 / 4 = 10.5 wide and stands 42 / 40 = 1.05 in from the right and
  // bottom edges. The initials " ab " come out trimmed and in capitals.
  TeammateAvatar small(QStringLiteral("u1"), std::nullopt, QStringLiteral(" ab "), 42, std::nullopt, &presence);
  EXPECT_EQ(small.dotSize(), QSizeF(10.5, 10.5));
  EXPECT_NEAR(42 - small.dotRect().right(), 1.05, 1e-9);
  EXPECT_NEAR(42 - small.dotRect().bottom(), 1.05, 1e-9);
  EXPECT_EQ(small.shownInitials(), QStringLiteral("AB"));
  EXPECT_EQ(small.status(), S::NONE) << "no entry in the presence map";
  // The avatar follows the source after it was built: the same object now gives BUSY where it gave
  // NONE.
  presence.setStatus(QStringLiteral("u1"), S::BUSY);
  EXPECT_EQ(small.status(), S::BUSY);

  entities::Teammate t = colleague();
  // Without a last name there is one initial, and the full name has no trailing space. With the
  // first name emptied as well, both come out empty.
  t.lastName.reset();
  EXPECT_EQ(TeammateInfoBlock::initials(t), QStringLiteral("G"));
  EXPECT_EQ(TeammateInfoBlock::fullName(t), QStringLiteral("Grace"));
  t.firstName = QString();
  EXPECT_EQ(TeammateInfoBlock::initials(t), QString());
  EXPECT_EQ(TeammateInfoBlock::fullName(t), QString());

  // Only http and https addresses pass, in either letter case. Other schemes, a bare file path and
  // an empty text are refused.
  for (const char* refused : {"file:///etc/passwd", "ftp://media.test/a.png", "javascript:alert(1)", "/tmp/a.png", ""})
    EXPECT_FALSE(TeammateAvatar::loadable(QString::fromLatin1(refused))) << refused;
  EXPECT_TRUE(TeammateAvatar::loadable(QStringLiteral("https://media.test/a.png")));
  EXPECT_TRUE(TeammateAvatar::loadable(QStringLiteral("HTTP://media.test/a.png")));
}

TEST(TeammateListBuilderTest, NoItemsGivesTheHeadingAndTheSeparator) {
  TeammateListBuilder empty(QStringLiteral("NUMBERS"), 0, [](QWidget* p, int) { return new QWidget(p); });
  EXPECT_EQ(empty.findChildren<QLabel*>().size(), 1);
  EXPECT_EQ(empty.findChildren<QWidget*>(QStringLiteral("teammateSeparator")).size(), 1);
  // Counts the calls to the item callback: it runs once per item, and within the constructor,
  // since no events are processed before the check.
  int built = 0;
  TeammateListBuilder two(QStringLiteral("NUMBERS"), 2, [&](QWidget* p, int) {
    ++built;
    return new QWidget(p);
  });
  EXPECT_EQ(built, 2);
}

}  // namespace
}  // namespace contacts
