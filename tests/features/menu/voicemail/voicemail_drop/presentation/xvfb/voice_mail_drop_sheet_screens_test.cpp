// The in-call sheet "SELECT VM TO DROP" on a real X server (a 400 by 700 window) over the
// drop holder with a scripted service: what each state shows, what the rows and the team
// choice send, and screenshots of an agent with and without drops, an administrator with
// the shared line, the shared list loading and a row showing "Drop".
#include "components/app_dropdown.h"
#include "components/app_fonts.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/play_voice_mail_drop_tile.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voice_mail_drop_bottom_sheet.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace voicemail_drop {
namespace {

// The sheet's empty lines, as the product writes them.
constexpr const char* kNoDropsLine = "You don't have any voicemails setup to drop";
// Differs from the line above by one word. hasLine() compares whole texts, so finding one of them
// never counts as finding the other.
constexpr const char* kNoSharedDropsLine = "You don't have any shared voicemails setup to drop";


// The team id alone makes a drop shared: with it the tile reads "Shared", without it "Private".
// The name is read as UTF-8 because one test uses accented letters.
VoicemailDrop drop(const char* key, const char* name, bool shared) {
  VoicemailDrop d;
  d.vdRefKey = QString::fromLatin1(key);
  d.fileName = QString::fromUtf8(name);
  if (shared) d.teamId = QStringList{QStringLiteral("t1")};
  return d;
}

// Answers from fields that a test fills in, and keeps what was played. The fields are read when a
// call is answered, so a test can change them between two steps.
class ScriptedService : public services::VoicemailDropService {
 public:
  ScriptedService() : services::VoicemailDropService([] { return QStringLiteral("u1"); }) {}
  QList<contacts::Team> teams;
  // The key is the requested team ids joined by commas: "t1" for one team, and the empty string
  // when no team is asked for. Drops scripted under QString() are therefore the answer to a
  // request without teams.
  std::map<QString, QList<VoicemailDrop>> byTeams;
  // While true, each list request stays open, which keeps a loading state on screen long enough to
  // check and photograph.
  bool hold = false;
  QCoro::Task<QList<VoicemailDrop>> fetchVoicemailDropList(QStringList ids, std::optional<QStringList>) override {
    // Looks at the flag again every 20 ms. The timer needs a running event loop, which settle()
    // provides, so a released request ends only once the test settles.
    while (hold) {
      QTimer t;
      t.start(20);
      co_await qCoro(t).waitForTimeout();
    }
    // The lookup happens after the hold is released. A key that was not scripted gets an empty
    // list from operator[], which is how a test without drops needs no setup.
    co_return QList<VoicemailDrop>(byTeams[ids.join(u',')]);
  }
  QCoro::Task<QList<contacts::Team>> queryTeams() override { co_return QList<contacts::Team>(teams); }
  // Keeps call and drop in one string, such as "orvix-7/k1", so a single comparison checks both,
  // and reports success.
  QCoro::Task<bool> playVoicemailDrop(QString callId, QString key) override {
    played << callId + QLatin1Char('/') + key;
    co_return true;
  }
  QStringList played;
};

class DropSheetScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    service = std::make_shared<ScriptedService>();
    VoicemailDropPorts ports;
    // Copies the user at the time of the call, so a test has to set the role before open().
    ports.storedUser = [this] { return std::optional<auth::User>(user); };
    ports.toast = [](const QString&) {};
    ports.push = [](const QString&) { return true; };
    // The holder asks for the sheet through this port, so the test gets hold of the widgets here.
    // The height passed on is half of the 700 pixel window, 350.
    ports.openDropSheet = [this](QObject* context, const QString& callId) {
      sheet = new VoiceMailDropBottomSheet(callId, bloc.get());
      layer = AppPages::openBottomSheet(sheet, qobject_cast<QWidget*>(context), kSheetTitle, window.height() / 2);
    };
    ports.confirmDelete = [](QString) -> QCoro::Task<bool> { co_return false; };
    ports.service = service;
    bloc = std::make_unique<VoicemailDropBloc>(ports);
    window.resize(400, 700);
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setAutoFillBackground(true);
    RootHost::install(&window);
    window.show();
    settle();
  }
  // Closes a sheet that the test left open and lets the events run while the holder still exists,
  // since the sheet was given a plain pointer to it.
  void TearDown() override {
    if (layer) layer->finish(std::nullopt);
    settle();
  }
  // Ten rounds of at least 10 ms, 100 ms in all. That is several times the 20 ms step of a held
  // request, so clearing hold and settling once is enough to see the answer.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      QTest::qWait(10);
    }
  }
  // Goes through the holder's event and not straight to the widget, so the openDropSheet port is
  // covered too. sheet is set only if that port was called.
  void open() {
    bloc->add(ShowVoicemailDropBottomSheetEvent{&window, QStringLiteral("orvix-7")});
    settle();
  }
  void save(const QString& name) {
    settle();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(window.grab().save(dir + QStringLiteral("/voicemail_drop_sheet_") + name + QStringLiteral(".png")));
  }
  // Visibility is asked relative to the sheet, so a widget hidden inside it is left out whatever
  // the state of the window around it. An empty name takes all widgets of the type. Once the sheet
  // is deleted the list is empty, so a check that something is absent needs the sheet to be open
  // to mean anything.
  template <class W>
  QList<W*> shown(const QString& name = {}) {
    QList<W*> out;
    if (!sheet) return out;
    for (W* w : sheet->findChildren<W*>())
      if (w->isVisibleTo(sheet) && (name.isEmpty() || w->objectName() == name)) out << w;
    return out;
  }
  // One string per visible row, name and kind joined by a bar, such as "My greeting|Private", so
  // one list comparison covers order, names and kinds.
  QStringList tileNames() {
    QStringList out;
    for (PlayVoiceMailDropTile* t : shown<PlayVoiceMailDropTile>()) out << t->shownName() + QLatin1Char('|') + t->shownKind();
    return out;
  }
  bool hasLine(const char* text) {
    for (QLabel* l : shown<QLabel>())
      if (l->text() == QString::fromUtf8(text)) return true;
    return false;
  }

  // Declared first and so destroyed last: the holder goes while the window still stands.
  QWidget window;
  auth::User user;
  std::shared_ptr<ScriptedService> service;
  std::unique_ptr<VoicemailDropBloc> bloc;
  // Guarded pointers, because closing may delete both widgets during a test. They then read as
  // null instead of dangling.
  QPointer<VoiceMailDropBottomSheet> sheet;
  QPointer<DialogLayer> layer;
};

TEST_F(DropSheetScreens, AnAgentSeesEveryDropInOneListMarkedPrivateOrShared) {
  user.role = QStringLiteral("AGENT");
  // The second name carries markup and quotes on purpose. Had the row treated it as rich text, the
  // tags would be lost from what it shows.
  service->byTeams[QString()] = {drop("k1", "Sorry I missed you", false), drop("k2", "Sales <b>promo</b> \"A\"", true)};
  // Set before open(), otherwise the list could arrive within the first settle() and the loading
  // state would never be seen.
  service->hold = true;
  open();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(shown<QWidget>(QStringLiteral("loading")).size(), 1);
  save(QStringLiteral("loading"));
  service->hold = false;
  settle();
  EXPECT_EQ(tileNames(), (QStringList{"Sorry I missed you|Private", "Sales <b>promo</b> \"A\"|Shared"}))
      << "names are plain text";
  EXPECT_TRUE(shown<QWidget>(QStringLiteral("divider")).isEmpty());
  EXPECT_TRUE(shown<AppDropdown>().isEmpty());
  EXPECT_FALSE(hasLine(kNoSharedDropsLine));
  EXPECT_FALSE(hasLine(kNoDropsLine));
  save(QStringLiteral("agent"));

  PlayVoiceMailDropTile* first = shown<PlayVoiceMailDropTile>().first();
  // The action is hidden until the row is hovered or tapped. The click goes to the row at a point
  // near its left edge, and only the second click, on the button itself, plays the drop.
  EXPECT_FALSE(first->dropButton()->isVisible());
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_TRUE(first->isHovered()) << "a tap shows the action";
  EXPECT_TRUE(first->dropButton()->isVisible());
  save(QStringLiteral("agent_drop_shown"));
  QTest::mouseClick(first->dropButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(service->played, QStringList{"orvix-7/k1"});
  // The layer may be deleted already or only hidden, depending on how far the closing has come;
  // either counts as closed.
  EXPECT_TRUE(!layer || layer->isHidden() || !layer->isVisible()) << "the sheet closes at once";
}

TEST_F(DropSheetScreens, AnAgentWithoutDropsSeesOnlyTheLine) {
  user.role = QStringLiteral("AGENT");
  // Nothing is scripted, so the request without teams gets the empty list and the sheet shows its
  // line.
  open();
  EXPECT_TRUE(tileNames().isEmpty());
  EXPECT_TRUE(hasLine(kNoDropsLine));
  EXPECT_FALSE(hasLine(kNoSharedDropsLine));
  save(QStringLiteral("agent_empty"));
}

TEST_F(DropSheetScreens, AnAdministratorSeesPersonalDropsTheTeamChoiceAndTheSharedLine) {
  user.role = QStringLiteral("ADMIN");
  service->teams = {contacts::Team{"t1", "Sales"}, contacts::Team{"t2", "Support"}};
  // The service answers per team, and each answer mixes personal and shared drops. "p1" comes with
  // both teams to show that it is listed once, while "p2" comes with the first team only.
  service->byTeams[QStringLiteral("t1")] = {drop("p1", "My greeting", false), drop("p2", "Été à midi", false)};
  service->byTeams[QStringLiteral("t2")] = {drop("p1", "My greeting", false), drop("s1", "Support closed", true)};
  open();
  EXPECT_EQ(tileNames(), (QStringList{"My greeting|Private", "Été à midi|Private"}));
  EXPECT_EQ(shown<QWidget>(QStringLiteral("divider")).size(), 1);
  ASSERT_EQ(shown<AppDropdown>().size(), 1);
  // The first team is chosen without any input, so the rows above come from the "t1" answer, which
  // holds no shared drop.
  EXPECT_EQ(shown<AppDropdown>().first()->shownText(), QStringLiteral("Sales"));
  EXPECT_TRUE(hasLine(kNoSharedDropsLine));
  save(QStringLiteral("admin_no_shared"));

  service->hold = true;
  // Calls the dropdown's own callback with index 1, the second team, without opening its popup.
  // hold is set first so that the shared part is caught while loading.
  shown<AppDropdown>().first()->options().onChanged(1);
  settle();
  EXPECT_FALSE(hasLine(kNoSharedDropsLine)) << "no line while the team's drops load";
  EXPECT_EQ(shown<QWidget>(QStringLiteral("loadingShared")).size(), 1);
  EXPECT_EQ(shown<AppDropdown>().first()->shownText(), QStringLiteral("Support"));
  save(QStringLiteral("admin_shared_loading"));

  service->hold = false;
  settle();
  EXPECT_TRUE(shown<QWidget>(QStringLiteral("loadingShared")).isEmpty());
  // "Été à midi" is still there although the "t2" answer lacks it: the personal rows stay from the
  // first load, and the change of team brings in only the shared row.
  EXPECT_EQ(tileNames(), (QStringList{"My greeting|Private", "Été à midi|Private", "Support closed|Shared"}));
  save(QStringLiteral("admin_shared"));
}

TEST_F(DropSheetScreens, AnAdministratorWithoutTeamsHasNoChoiceButTheSharedLine) {
  user.role = QStringLiteral("ADMIN");
  // Without teams the request carries no ids, so the personal drop is scripted under the empty
  // key.
  service->byTeams[QString()] = {drop("p1", "My greeting", false)};
  open();
  EXPECT_EQ(tileNames(), (QStringList{"My greeting|Private"}));
  EXPECT_TRUE(shown<AppDropdown>().isEmpty());
  EXPECT_TRUE(hasLine(kNoSharedDropsLine));
}

}  // namespace
}  // namespace voicemail_drop
