// The VOICEMAIL page, the drop details and the add/edit page on a real X server (a 400 by
// 700 window) over the drop and greeting holders with scripted services: what each state
// shows and sends, the blur layer while the switch saves, and the screenshots.
#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/app_fonts.h"
#include "components/app_input.h"
#include "components/text_controller.h"
#include "components/app_pages.h"
#include "components/app_switch.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "features/menu/voicemail/pages/presentation/voicemail_screen.h"
#include "features/menu/voicemail/voicemail_drop/presentation/pages/add_edit_voicemail_drop_details.h"
#include "features/menu/voicemail/voicemail_drop/presentation/pages/voicemail_drop_details.h"
#include "features/menu/voicemail/voicemail_drop/presentation/pages/voicemail_drop_tab.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_tile.h"
#include "features/menu/voicemail/voicemail_greeting/presentation/pages/voicemail_greeting_tab.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QPainter>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace voicemail_drop;

// Places voicemail pages in one window over real blocs whose services answer from memory, then
// reads back labels, widgets and recorded calls. For drops, a test fills the scripted list, adds
// events to the fixture's bloc and looks at the page; for greetings it works through the bloc
// reached from the screen. What pages and blocs send out through the ports lands in the fixture's
// string lists. Much of this is asynchronous, so tests call settle() or wait for a state before
// they look.
VoicemailDrop drop(const char* key, const char* name, bool shared, std::optional<double> length = 65.2,
                   std::optional<QString> created = QStringLiteral("2024-04-01T23:59:59.000Z")) {
  VoicemailDrop d;
  d.vdRefKey = QString::fromLatin1(key);
  d.fileName = QString::fromUtf8(name);
  d.createdBy = QStringLiteral("Ada Admin");
  d.length = length;
  d.createdOn = created;
  // Sharing is expressed by the team ids alone: a personal drop has none.
  d.teamId = shared ? QStringList{QStringLiteral("t1"), QStringLiteral("t2")} : QStringList{};
  return d;
}

// Answers without any network. A test may replace the list at any time, but a page sees the change
// only after an event makes the bloc fetch again.
class ScriptedDrops : public services::VoicemailDropService {
 public:
  ScriptedDrops() : services::VoicemailDropService([] { return QStringLiteral("u1"); }) {}
  QList<VoicemailDrop> list;
  QCoro::Task<QList<VoicemailDrop>> fetchVoicemailDropList(QStringList, std::optional<QStringList>) override {
    co_return QList<VoicemailDrop>(list);
  }
  QCoro::Task<QList<contacts::Team>> queryTeams() override { co_return QList<contacts::Team>{}; }
  QCoro::Task<std::optional<VoicemailDrop>> fetchVoicemailDrop(QString key) override {
    // The loop variable is a copy on purpose: the link and extension are added to the answer only,
    // so the listed drops stay without them.
    for (VoicemailDrop d : list)
      if (d.vdRefKey == key) {
        d.storageUrl = QStringLiteral("https://media.example.test/drops/") + key + QStringLiteral(".mp3");
        // A shared drop comes back as an mp3 and a personal one as tts. The text is what the
        // editing test later finds in the message field.
        d.extension = Extension{d.isShared() ? QStringLiteral("mp3") : QStringLiteral("tts"), QStringLiteral("Hello there")};
        co_return d;
      }
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<QString>> queryTeamName(QString id) override {
    // Every id but t1 gets the second name, whose quotes check that the label shows them
    // unchanged.
    co_return id == QLatin1String("t1") ? QStringLiteral("Sales") : QStringLiteral("Night \"Owls\"");
  }
  QCoro::Task<std::optional<QString>> synthesizeTTS(QString) override {
    co_return QStringLiteral("https://media.example.test/tts/preview.mp3");
  }
};

class ScriptedGreetings : public services::VoicemailGreetingService {
 public:
  // Empty means that no greeting has been saved.
  std::optional<QString> sound;
  bool holdToggle = false;
  QCoro::Task<std::optional<QString>> getSoundFile(QString) override { co_return sound; }
  // While holdToggle is set, the save stays pending and looks again every 20 ms, with the event
  // loop free to paint. The test must clear the flag for it to end. The empty result then counts
  // as a failed save, which the greeting test sees as a toast.
  QCoro::Task<std::optional<graphql::User>> setVoicemailToEmailSetting(bool) override {
    while (holdToggle) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return std::nullopt;
  }
};

class VoicemailScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    drops = std::make_shared<ScriptedDrops>();
    greetings = std::make_shared<ScriptedGreetings>();
    user.id = QStringLiteral("u1");
    user.role = QStringLiteral("ADMIN");
    VoicemailDropPorts ports;
    // The user is read at each call, so a test can change the role or greeting after set-up and
    // have the next read see it.
    ports.storedUser = [this] { return std::optional<auth::User>(user); };
    ports.toast = [this](const QString& t) { toasts << t; };
    ports.push = [this](const QString& r) {
      routes << r;
      return true;
    };
    ports.confirmDelete = [](QString) -> QCoro::Task<bool> { co_return false; };
    ports.service = drops;
    bloc = std::make_unique<VoicemailDropBloc>(ports);
    page.track = [this](const QString& e, const Json&) { tracked << e; };
    page.removeCachedCopy = [this](const QString&, const QString& link) {
      removed << link;
      return true;
    };
    // Shows a real dialog for the screenshot but answers false at once, without waiting for a
    // button. The dialog therefore stays open until the test or TearDown finishes it.
    page.confirmDelete = [this](QWidget* context, QString question) -> QCoro::Task<bool> {
      questions << question;
      auto* del = AppButton::primaryRed([] {}, QStringLiteral("Delete"));
      auto* cancel = AppButton::secondaryDark([] {}, QStringLiteral("Cancel"));
      dialog = AppPages::alert({del, cancel}, context, question);
      co_return false;
    };
    window.resize(400, 700);
    // A white ground keeps the screenshots independent of the desktop's palette.
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setAutoFillBackground(true);
    RootHost::install(&window);
    window.show();
    settle();
  }
  void TearDown() override {
    // The dialog pointer is null if the dialog has already been destroyed, so this touches only
    // one still open.
    if (dialog) dialog->finish(std::nullopt);
    // The page holds a raw pointer to the bloc, so it is deleted here while the bloc and the
    // window still exist.
    delete shown;
    settle();
  }
  void settle() {
    // One step can queue another, so a single pass is not enough. Ten rounds take at least about
    // 100 ms; anything that may need longer is awaited with qWaitFor.
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      QTest::qWait(10);
    }
  }
  template <class W>
  W* put(W* w) {
    // The old page goes first, so searches in the window find widgets of the new one only.
    // Pointers into the old page are invalid from here on.
    delete shown;
    shown = w;
    w->setParent(&window);
    w->setGeometry(window.rect());
    // Giving a widget a new parent hides it, so it has to be shown afterwards.
    w->show();
    settle();
    return w;
  }
  void save(const QString& name) {
    settle();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    // A failed assertion returns from this helper only; the test is marked as failed but carries
    // on.
    ASSERT_TRUE(window.grab().save(dir + QStringLiteral("/voicemail_") + name + QStringLiteral(".png")));
  }
  QStringList labels() const {
    QStringList out;
    // Labels on a hidden tab are left out, so the result is what a user could read at that moment.
    for (QLabel* l : window.findChildren<QLabel*>())
      if (l->isVisibleTo(&window) && !l->text().isEmpty()) out << l->text();
    return out;
  }
  // Toasts from the greeting side go to the same list as those of the drop bloc, and the progress
  // flag is dropped.
  voicemail_greeting::VoicemailGreetingPorts greetingPorts() {
    voicemail_greeting::VoicemailGreetingPorts p;
    p.storedUser = [this] { return std::optional<auth::User>(user); };
    p.progressToast = [this](const QString& t, bool) { toasts << t; };
    p.service = greetings;
    return p;
  }
  voicemail::VoicemailScreen* openScreen() {
    auto* s = put(new voicemail::VoicemailScreen(bloc.get(), greetingPorts(), page));
    // This waits for the drops only; a test that needs the greeting must wait for its bloc as
    // well. EXPECT is used because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<VoicemailDropLoadedState>(bloc->state()); }));
    settle();
    return s;
  }

  QWidget window;
  auth::User user;
  std::shared_ptr<ScriptedDrops> drops;
  std::shared_ptr<ScriptedGreetings> greetings;
  std::unique_ptr<VoicemailDropBloc> bloc;
  VoicemailPagePorts page;
  // A QPointer turns null when its widget is destroyed, which is why put() and TearDown can delete
  // it without a check.
  QPointer<QWidget> shown;
  QPointer<DialogLayer> dialog;
  QStringList toasts, routes, tracked, removed, questions;
};

auth::UserPermissionVoicemail textGreeting(const char* text) {
  auth::UserPermissionVoicemail v;
  v.enabled = true;
  v.type = QStringLiteral("TEXT_TO_SPEECH");
  v.text = QString::fromLatin1(text);
  return v;
}

TEST_F(VoicemailScreens, TheDropTabListsPersonalAndSharedDropsWithTheirMenusOrItsEmptyLine) {
  user.voicemail = textGreeting("Hello");
  openScreen();
  auto* screen = qobject_cast<voicemail::VoicemailScreen*>(shown.data());
  screen->showTab(1);
  settle();
  // An empty list shows the line in place of the heading, so both are checked.
  EXPECT_TRUE(labels().contains(QStringLiteral("You don't have any voicemails setup to drop")));
  EXPECT_FALSE(labels().contains(QStringLiteral("VOICEMAIL DROP LIST")));
  save(QStringLiteral("drop_tab_empty"));

  // One drop for each awkward case: a name too long for the tile, a shared drop with neither
  // length nor creation time, and a name outside Latin-1.
  drops->list = {drop("k1", "Sorry I missed you, a very long name that cannot fit", false),
                 drop("k2", "Sales promo", true, std::nullopt, std::nullopt), drop("k3", "Été ☀", false, 5)};
  // The screen has already loaded the empty list, so the new one needs a reload to appear.
  bloc->add(LoadVoicemailDropEvent{false});
  settle();
  const QList<VoicemailDropTile*> tiles = window.findChildren<VoicemailDropTile*>();
  ASSERT_EQ(tiles.size(), 3);
  EXPECT_TRUE(labels().contains(QStringLiteral("VOICEMAIL DROP LIST")));
  // Part seconds round up: 65.2 becomes 66, which is one minute and six seconds. Rounding to the
  // nearest would give 01m:05s.
  EXPECT_EQ(tiles[0]->data().duration, QStringLiteral("01m:06s")) << "65.2 s";
  EXPECT_EQ(tiles[1]->data().duration, QStringLiteral("00m:00s")) << "no length";
  EXPECT_EQ(tiles[1]->data().createdOn, QString()) << "no creation time";
  EXPECT_TRUE(tiles[1]->findChild<QLabel*>(QStringLiteral("shareIcon")));
  EXPECT_TRUE(tiles[0]->findChild<QLabel*>(QStringLiteral("lockIcon")));
  // Even for an administrator a shared drop can only be viewed here; the personal one can be
  // deleted.
  EXPECT_FALSE(tiles[1]->isEnabled(VoicemailDropMenuOptions::edit));
  EXPECT_FALSE(tiles[1]->isEnabled(VoicemailDropMenuOptions::deleteDrop));
  EXPECT_TRUE(tiles[1]->isEnabled(VoicemailDropMenuOptions::viewDetails));
  EXPECT_TRUE(tiles[0]->isEnabled(VoicemailDropMenuOptions::deleteDrop));
  save(QStringLiteral("drop_tab_mixed"));
  QMenu* menu = tiles[1]->openMenu();
  // popup() returns at once, whereas exec() would hold the test inside the menu's own event loop.
  menu->popup(tiles[1]->mapToGlobal(QPoint(tiles[1]->width() - 200, tiles[1]->height())));
  settle();
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  // The menu is a top-level window and is missing from a grab of this one, so it is painted in at
  // its position relative to the window.
  QPixmap shot = window.grab();
  {
    // The painter lives in its own block so that it has finished with the pixmap before the pixmap
    // is saved.
    QPainter p(&shot);
    p.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
  }
  ASSERT_TRUE(shot.save(dir + QStringLiteral("/voicemail_drop_menu_greyed.png")));
  menu->close();
  // Choosing directly goes round the greyed menu entry, so the tile itself has to refuse.
  tiles[1]->choose(VoicemailDropMenuOptions::edit);
  settle();
  EXPECT_TRUE(routes.isEmpty()) << "a greyed item does nothing";
}

TEST_F(VoicemailScreens, TheDetailsPageShowsTheSharedTeamsToAnAdministratorOnly) {
  drops->list = {drop("k2", "Sales promo", true)};
  bloc->add(ViewVoicemailDropDetailsEvent{QStringLiteral("k2")});
  // The route is pushed as a result of the event, so waiting for it keeps the page from being
  // built too early.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !routes.isEmpty(); }));
  put(new VoicemailDropDetails(bloc.get(), page));
  EXPECT_TRUE(labels().contains(QStringLiteral("Shared with : Sales, Night \"Owls\"")));
  // The time loses its seconds, 23:59:59 becoming 11:59 PM, and 65.2 seconds again shows as
  // 01m:06s.
  EXPECT_TRUE(labels().contains(QStringLiteral("01m:06s | Ada Admin | 04/01/2024, 11:59 PM")));
  save(QStringLiteral("drop_details"));

  // The role changes only in the fixture's user, so the list is reloaded and the page built anew
  // before the labels are read.
  user.role = QStringLiteral("AGENT");
  bloc->add(LoadVoicemailDropEvent{false});
  settle();
  put(new VoicemailDropDetails(bloc.get(), page));
  for (const QString& l : labels()) EXPECT_FALSE(l.startsWith(QStringLiteral("Shared with"))) << l.toStdString();
}

TEST_F(VoicemailScreens, TheAddEditPageShowsEachKindsSectionAndItsPreview) {
  drops->list = {drop("k1", "Mine", false)};
  bloc->add(LoadVoicemailDropEvent{false});
  settle();
  bloc->add(AddVoicemailDropEvent{});
  auto* p = put(new AddEditVoicemailDropDetails(bloc.get(), page));
  ASSERT_TRUE(p->saveButton());
  // With no name or message entered yet, there is nothing to save.
  EXPECT_FALSE(p->saveButton()->isEnabled());
  auto* name = qobject_cast<QLineEdit*>(p->nameInput()->field());
  ASSERT_TRUE(name);
  EXPECT_EQ(name->maxLength(), 30);
  EXPECT_FALSE(p->nameInput()->counterShown()) << "the name has no counter";
  // The field takes the first 30 of the 48 characters typed, and the bloc must hold the same
  // shortened name.
  QTest::keyClicks(name, QStringLiteral("A name that is far longer than thirty characters"));
  EXPECT_EQ(bloc->nameText().size(), 30);
  auto* message = qobject_cast<QPlainTextEdit*>(p->messageInput()->field());
  ASSERT_TRUE(message);
  // QPlainTextEdit has no length limit of its own, so the cut from 400 to 300 has to come from the
  // input component.
  message->insertPlainText(QString(400, QLatin1Char('a')));
  settle();
  EXPECT_EQ(bloc->messageText().size(), 300) << "a long paste is cut at 300";
  save(QStringLiteral("add_edit_text"));
  bloc->add(GenerateTTSPreviewEvent{});
  settle();
  ASSERT_TRUE(p->findChild<QWidget*>(QStringLiteral("previewPlayer")));
  save(QStringLiteral("add_edit_text_preview"));
  p->deletePreview();
  settle();
  // Deleting the preview passes on exactly the link that synthesizeTTS returned, and does so once.
  EXPECT_EQ(removed, QStringList{"https://media.example.test/tts/preview.mp3"});
  EXPECT_FALSE(p->findChild<QWidget*>(QStringLiteral("previewPlayer")));

  // The page starts with the text section; variant 1 is the upload and variant 2 the recording.
  bloc->add(SelectVariantEvent{1});
  settle();
  EXPECT_TRUE(labels().contains(QStringLiteral("VOICEMAIL CONTENT")));
  save(QStringLiteral("add_edit_upload"));
  bloc->add(SelectVariantEvent{2});
  settle();
  EXPECT_TRUE(labels().contains(QStringLiteral("VOICEMAIL RECORDING")));
  save(QStringLiteral("add_edit_record"));

  // Editing a drop, then leaving by the back arrow: the edit ends.
  bloc->add(EditVoicemailDropEvent{QStringLiteral("k1")});
  // The edit begins only once the full drop has been fetched, and the page built next takes its
  // fields from it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bloc->editedVoicemailDrop().has_value(); }));
  // put() deletes the earlier page, so p must be replaced before it is used again.
  p = put(new AddEditVoicemailDropDetails(bloc.get(), page));
  EXPECT_EQ(p->nameInput()->text(), QStringLiteral("Mine"));
  EXPECT_EQ(p->messageInput()->text(), QStringLiteral("Hello there"));
  save(QStringLiteral("add_edit_editing"));
  p->cancel();
  // There is no settle() in between: cancel() has to end the edit before it returns.
  EXPECT_FALSE(bloc->editedVoicemailDrop());
}

TEST_F(VoicemailScreens, TheGreetingTabShowsEachBodyTheBlurLayerAndTheDeleteQuestion) {
  user.voicemail = textGreeting("Thanks for calling, leave a message");
  // The link is set before the screen opens, because the greeting is fetched as part of opening.
  greetings->sound = QStringLiteral("https://media.example.test/greetings/u1.mp3");
  auto* screen = openScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return std::holds_alternative<voicemail_greeting::VoicemailGreetingLoadedState>(screen->greetingBloc()->state());
  }));
  settle();
  EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("previewPlayer")));
  auto* generate = window.findChild<AppButton*>(QStringLiteral("generateAndSave"));
  ASSERT_TRUE(generate);
  EXPECT_FALSE(generate->isEnabled()) << "a saved greeting allows no generation";
  save(QStringLiteral("greeting_text"));

  auto* del = window.findChild<QPushButton*>(QStringLiteral("deleteGreeting"));
  ASSERT_TRUE(del);
  del->click();
  settle();
  EXPECT_EQ(questions, QStringList{"Are you sure you want to delete Voicemail?"});
  save(QStringLiteral("greeting_delete_dialog"));
  // The question was already answered with false, so finishing the dialog only takes it off the
  // page.
  dialog->finish(std::nullopt);
  settle();
  EXPECT_TRUE(removed.isEmpty()) << "Cancel removes nothing";

  screen->greetingBloc()->add(voicemail_greeting::SelectVoicemailGreetingVariantEvent{2});
  settle();
  EXPECT_TRUE(labels().contains(QStringLiteral("VOICEMAIL RECORDING")));
  save(QStringLiteral("greeting_record_with_link"));

  // The flag has to be set before the click; otherwise the save could finish before the blur layer
  // is looked at.
  greetings->holdToggle = true;
  auto* sw = window.findChild<AppSwitch*>(QStringLiteral("toEmailSwitch"));
  ASSERT_TRUE(sw);
  QTest::mouseClick(sw, Qt::LeftButton);
  settle();
  auto* tab = window.findChild<voicemail_greeting::VoicemailGreetingTab*>();
  ASSERT_TRUE(tab && tab->blurLayer());
  EXPECT_TRUE(tab->blurLayer()->isVisible());
  save(QStringLiteral("greeting_blur_layer"));
  greetings->holdToggle = false;
  // Once released, the save ends and the layer must be gone altogether, not just hidden.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->blurLayer(); }));
  // The whole list is compared, so the failed save must be the only toast in the test so far.
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  // Being first also means that opening the screen tracked nothing.
  EXPECT_EQ(tracked.first(), QStringLiteral("Click OnDeleteVoicemail"));
  EXPECT_TRUE(tracked.contains(QStringLiteral("Toggle OnVoicemailToEmail")));

  // Without a link, the upload and record bodies show their actions.
  user.voicemail = textGreeting("");
  // The text and the link are both cleared before the new screen opens, so it loads a user without
  // a greeting.
  greetings->sound.reset();
  // Opening again deletes the first screen, so screen is reassigned, and the earlier tab, sw and
  // generate must not be used any more.
  screen = openScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return std::holds_alternative<voicemail_greeting::VoicemailGreetingLoadedState>(screen->greetingBloc()->state());
  }));
  screen->greetingBloc()->add(voicemail_greeting::SelectVoicemailGreetingVariantEvent{1});
  settle();
  EXPECT_TRUE(window.findChild<AppButton*>(QStringLiteral("uploadAndSave")));
  save(QStringLiteral("greeting_upload"));
  // This is the variant chosen earlier with a link; without one its body offers the recorder.
  screen->greetingBloc()->add(voicemail_greeting::SelectVoicemailGreetingVariantEvent{2});
  settle();
  EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("recorder")));
  save(QStringLiteral("greeting_record"));
}

}  // namespace
