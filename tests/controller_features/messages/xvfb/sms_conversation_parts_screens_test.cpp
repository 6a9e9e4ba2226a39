// Screenshots on a real X server: the emoji panel (grid, empty recents, search, skin
// tones), the conversation menu for a contact and for a number, and the SMS
// transcription panel for the user's own conversation and for another's.

#include "components/app_fonts.h"
#include "components/root_host.h"
#include "controller_features/controller_registry.h"
#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "controller_features/messages/sms_messages/widgets/emoji_picker.h"
#include "controller_features/messages/sms_messages/widgets/sms_conversation_menu.h"
#include "controller_features/messages/sms_transcription/widgets/sms_transcription_panel.h"
#include "controller_features/messages/widgets/text_input_chips.h"
#include "utils/user_locale_provider.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace messages {
namespace {

// The environment variable wins over the temporary folder. The folder is created with its parents
// if needed, and a later run writes over shots of the same name.
QString shotDir() {
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots/sms"));
  QDir().mkpath(dir);
  return dir;
}

// A failed check returns from this function and not from the test that called it, so the shots
// after it are still tried.
void save(QWidget* w, const QString& name) { ASSERT_TRUE(w->grab().save(shotDir() + QLatin1Char('/') + name + ".png")); }

TEST(SmsPartsScreens, EmojiPanel) {
  AppFonts::load();
  // Starts without any recent emoji, which is what the first shot shows. The picker is handed this
  // object, so it is declared first and outlives it.
  EmojiRecents recents;
  EmojiPicker picker(EmojiSet::standard(), recents);
  picker.resize(400, 350);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  save(&picker, QStringLiteral("emoji_recents_empty"));
  picker.showCategory(1);
  // Gives the event loop time to lay out and paint the new category before the grab; the same goes
  // for the waits below.
  QTest::qWait(50);
  save(&picker, QStringLiteral("emoji_grid"));
  picker.showCategory(2);
  picker.showSkinTones(12);
  QTest::qWait(50);
  save(&picker, QStringLiteral("emoji_skin_tones"));
  // Leaves the category of the skin tone shot before the search is opened over the grid.
  picker.showCategory(1);
  picker.openSearch();
  picker.searchView()->field()->setText(QStringLiteral("thumbs"));
  // Runs the search by a direct call, so the shot does not depend on when typing would start it.
  picker.searchView()->runSearch();
  QTest::qWait(50);
  save(&picker, QStringLiteral("emoji_search"));
}

// The menu is a pop-up: the shot is of the screen's area where it stands.
void shootMenu(SmsMessagesController* c, const QString& name) {
  // A plain window to hang the menu on; it must be on the screen before the menu can be placed
  // against it.
  QWidget screen;
  screen.resize(400, 300);
  screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  auto* m = new SmsConversationMenu(c, &screen, SmsConversationMenuPorts{}, &screen);
  // Set up before exec, because exec does not return while the menu is open. The timer fires
  // inside the menu's own event loop, takes the shot after 300 ms and closes the menu, which lets
  // exec return.
  QTimer::singleShot(300, [name] {
    // The open menu is found through the application, as the code here has no direct access to the
    // pop-up widget.
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->grab().save(shotDir() + QLatin1Char('/') + name + ".png"));
    popup->close();
  });
  m->exec(&screen);
}

TEST(SmsPartsScreens, ConversationMenus) {
  AppFonts::load();
  controller_features::ScopedControllerRegistry registry;
  // The ports stay empty, since the menus are shown and closed without any entry being chosen.
  SmsMessagesController c{SmsMessagesController::Ports{}};
  legacy_models::QlThread t;
  t.id = QStringLiteral("ch1");
  t.name = QStringLiteral("+14155550101");
  // The mapping to a contact is what makes this the contact's menu; emptying it below turns the
  // same thread into a bare number.
  t.contactMapping = {QStringLiteral("c1"), QStringLiteral("Avery Hughes")};
  c.thread = t;
  c.unreadChats.push_back({});
  shootMenu(&c, QStringLiteral("menu_contact"));
  t.contactMapping = {};
  // The controller is given the changed thread, no unread messages and leave to create an entry
  // before the second menu is built, so the two shots differ in all three.
  c.thread = t;
  c.unreadChats.clear();
  c.allowNewEntityForUnknownNumber = true;
  shootMenu(&c, QStringLiteral("menu_number"));
}

TEST(SmsPartsScreens, TranscriptionPanels) {
  AppFonts::load();
  SmsTranscriptionController controller{SmsTranscriptionController::Ports{}};
  SmsTranscriptionView v;
  v.date = QStringLiteral("03/05/2024");
  v.timeZone = QStringLiteral("CET");
  v.offset = QStringLiteral("+1.0");
  // Builds a message on the fixed day that v.date shows, so the shots do not change from day to
  // day. The text is read as UTF-8 because one message ends in an emoji.
  auto chat = [](const char* name, const char* text, int h, int m) {
    legacy_models::QlThreadChat c;
    c.name = QString::fromUtf8(name);
    c.message = QString::fromUtf8(text);
    c.messageTime = core::DateTime::fromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(h, m)));
    return c;
  };
  // The second message carries tags, so the shot shows how markup in a message's text is drawn.
  v.chats = {chat("Avery Hughes", "Hi, is the quote for the new office chairs still valid?", 9, 5),
             chat("Jane Doe", "Yes, until Friday. <b>I can</b> send the PDF again.", 9, 7),
             chat("Avery Hughes", "Please do 👍", 9, 8)};
  // First another's conversation, then the user's own. The same value sets both flags and picks
  // the file's name: 0 gives transcription_other, 1 gives transcription_own.
  for (int own = 0; own < 2; ++own) {
    v.isOwnConversation = own;
    v.smsAllowed = own;
    QWidget host;
    host.resize(400, 700);
    host.setAutoFillBackground(true);
    QPalette dim = host.palette();
    // A grey host and a white panel make the panel's edges easy to see on the screen.
    dim.setColor(QPalette::Window, QColor(0x88, 0x88, 0x88));
    host.setPalette(dim);
    auto* panel = new SmsTranscriptionPanel(&controller, v, &host);
    // Leaves 20 free at the left, right and bottom of the 400 by 700 host: 20 + 360 = 380 and 120
    // + 560 = 680.
    panel->setGeometry(20, 120, 360, 560);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::qWait(50);
    // Grabs the panel alone, so the image is 360 by 560 units and without the host around it.
    save(panel, own ? QStringLiteral("transcription_own") : QStringLiteral("transcription_other"));
  }
}

TEST(SmsPartsScreens, NewMessageRecipient) {
  AppFonts::load();
  // Declared before the pin that refers to it, so the locale is still there when the pin is
  // undone.
  utils::FixedUserLocale us(QStringLiteral("en-US"));
  utils::ScopedUserLocaleProvider pin(us);
  QWidget host;
  host.resize(400, 400);
  host.setAutoFillBackground(true);
  TextInputChips::Config cfg;
  cfg.findSuggestions = [](QString q) -> QCoro::Task<std::vector<legacy_models::InputChipModel>> {
    std::vector<legacy_models::InputChipModel> out;
    // Typing "Ech" asks for shorter texts on the way; they get an empty answer, and the full three
    // letters get both contacts.
    if (q.size() < 3) co_return out;
    legacy_models::InputChipModel echo;
    echo.id = QStringLiteral("contact-echo");
    echo.title = QStringLiteral("Echo test");
    echo.subtitle = QStringLiteral("+12125550600");
    echo.firstName = QStringLiteral("Echo");
    echo.lastName = QStringLiteral("test");
    echo.extraFields = {QStringLiteral("echo@example.com")};
    // Starts as a copy, so both contacts share one number and differ in id, names and the extra
    // address, which the second lacks.
    legacy_models::InputChipModel eve = echo;
    eve.id = QStringLiteral("c2");
    eve.title = QStringLiteral("Echo Colleague");
    eve.firstName = QStringLiteral("Echo");
    eve.lastName = QStringLiteral("Colleague");
    eve.extraFields = {};
    out = {echo, eve};
    co_return out;
  };
  auto* field = new TextInputChips(cfg, &host);
  // The field takes the top 44 of the 400, leaving room below it for the suggestions in the same
  // shot.
  field->setGeometry(0, 0, 400, 44);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  field->field()->setFocus();
  QTest::keyClicks(field->field(), QStringLiteral("Ech"));
  QTest::qWait(100);
  // Stops here if the list is missing or hidden, before a shot without suggestions is saved and a
  // row is picked from it.
  ASSERT_TRUE(field->suggestionList() && field->suggestionList()->isVisible());
  save(&host, QStringLiteral("recipient_suggestions"));
  // Picks "Echo test", the first of the two, which then stands in the field as a chip.
  field->selectSuggestion(0);
  QTest::qWait(100);
  save(&host, QStringLiteral("recipient_chip"));
}

}  // namespace
}  // namespace messages
