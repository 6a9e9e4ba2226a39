// VIEW CONTACT built from its holder's contact: the heading and entity lines of
// private, shared and CRM contacts, the number rows and tile menus, calls that close
// the screen, the SMS right, the e-mail and address blocks, the tiles' hover border,
// and "Open in CRM" through the browser-extension bridge with its 3 s fallback.
#include "features/contacts/presentation/pages/contact_details_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QWebSocket>
#include <QWidgetAction>

#include "bloc/browser_extension_bloc.h"
#include "components/app_button.h"
#include "components/contact_phone_number_item.h"
#include "core/time/virtual_clock.h"
#include "features/contacts/presentation/widgets/contact_info_block.h"
#include "platform/url_launcher/url_launcher.h"
#include "platform/url_launcher/url_opener.h"
#include "utils/user_locale_provider.h"
#include "widgets/labels.h"

namespace contacts {
namespace {

using namespace std::chrono_literals;

// Both numbers are optional so that a test can leave out either one and see which the screen falls
// back to.
entities::NonCrmPhonesTypes phone(std::optional<QString> number, std::optional<QString> e164, const char* name = "mobile") {
  entities::NonCrmPhonesTypes p;
  p.name = QString::fromLatin1(name);
  p.number = std::move(number);
  p.e164number = std::move(e164);
  return p;
}

// A complete record from which tests remove or replace single parts. It has no title and no deep
// link, so by default the heading is the bare name and there is no CRM button.
entities::Contact contact(const char* type) {
  entities::Contact c;
  c.id = QStringLiteral("c-1");
  c.firstName = QStringLiteral("Ann");
  c.lastName = QStringLiteral("Lee");
  c.type = QString::fromLatin1(type);
  c.entity = QStringLiteral("Local");
  c.createdByUserName = QStringLiteral("Sam Agent");
  c.companyName = QStringLiteral("Acme");
  // The same number is stored as a structured entry and, below, as a plain one, so tests can clear
  // either and see which one the screen uses.
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{
      phone(QStringLiteral("(212) 555-0142"), QStringLiteral("+12125550142"))};
  c.phoneNumbers = {QStringLiteral("+12125550142")};
  c.emails = {QStringLiteral("ann@acme.test")};
  entities::NonCrmAddressType a;
  a.address1 = QStringLiteral("1 Main St");
  a.city = QStringLiteral("Springfield");
  a.zipCode = QStringLiteral("12345");
  c.address = a;
  return c;
}

// Builds the screen on a loaded contact with ports that only write to a log, so a test reads the
// effects of a click and their order as lines of text. Locale and clock are replaced for the
// length of each test.
class ContactDetailsTest : public ::testing::Test {
 protected:
  // May be called several times in a test. The log is not cleared, and opening writes the screen
  // view as its first line, which is why tests skip it with mid(1) or clear the log first.
  void open(const entities::Contact& c, bool sms = true, bloc::BrowserExtensionBloc* bridge = nullptr) {
    // The old screen was built on the old holder, so it has to go before that holder is replaced
    // on the next line.
    screen.reset();
    detail = std::make_unique<ContactDetailBloc>();
    // The contact is loaded before the screen exists, so the screen is built from a state that is
    // already filled.
    detail->add(ContactDetailLoadedEvent{c});
    ContactDetailsPorts p;
    p.makeCall = [this](const Json& participant) { log << "call " + core::qstr(participant["number"]); };
    p.navigateToKeypad = [this] { log << "keypad"; };
    p.back = [this] { log << "back"; };
    p.openSms = [this](const QString& n) { log << "sms " + n; };
    // Captured by value, because the port is asked later, after this function and its parameter
    // are gone.
    p.smsAllowed = [sms] { return sms; };
    p.toast = [this](const QString& t) { log << "toast " + t; };
    p.track = [this](const QString& e, const QString& source) { log << "track " + e + " " + source; };
    p.screenView = [this](const QString& s) { log << "screen " + s; };
    p.crm.track = [this](const QString& e) { log << "track " + e; };
    // The button's own way to a browser, logged here. The bridge opens links through a launcher of
    // its own, so tests can tell which of the two acted.
    p.crm.openInBrowser = [this](const QString& url) { log << "browser " + url; };
    screen = std::make_unique<ContactDetailsScreen>(*detail, bridge, p);
    screen->resize(400, 700);
    screen->show();
    QApplication::processEvents();
  }
  QStringList labels() const {
    QStringList out;
    for (QLabel* l : screen->body()->findChildren<QLabel*>()) out << l->text();
    return out;
  }
  QString named(const char* name) const {
    auto* l = screen->body()->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
  }
  // Runs what the menu's choice posted.
  static void settle() {
    // Several rounds instead of one, so that work posted during one round also gets to run.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  // The order of these members matters: locale and clock must exist before the scoped objects that
  // install them, and both must be in place before a screen is built.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  core::time::VirtualClock clock;
  core::time::ScopedClock scopedClock{clock};
  std::unique_ptr<ContactDetailBloc> detail;
  std::unique_ptr<ContactDetailsScreen> screen;
  QStringList log;
};

// The type is compared exactly, so "private" in lower case gets neither the lock nor the creator's
// name. A title gains a full stop unless it has one: "Dr" and "Dr." both give "Dr. Ann Lee".
TEST_F(ContactDetailsTest, HeadingAndEntityLineByType) {
  struct Case {
    const char* type;
    std::optional<QString> title;
    QString heading, entity;
    bool lock;
  } cases[] = {
      {"Private", std::nullopt, "Ann Lee", "Local | Sam Agent", true},
      {"Shared", QStringLiteral("Dr"), "Dr. Ann Lee", "Local (Shared)", false},
      {"CRM", QStringLiteral("Dr."), "Dr. Ann Lee", "Local", false},
      {"private", std::nullopt, "Ann Lee", "Local", false},
  };
  for (const Case& c : cases) {
    entities::Contact k = contact(c.type);
    k.title = c.title;
    open(k);
    auto* info = screen->body()->findChild<ContactInfoBlock*>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->nameLabel()->text(), c.heading) << c.type;
    EXPECT_EQ(info->lock() != nullptr, c.lock) << c.type << ": only \"Private\" is locked";
    EXPECT_EQ(named("contactEntity"), c.entity) << c.type;
  }
  // With no last name the space between the names remains, hence "Ann " in the expected text.
  entities::Contact onlyFirst = contact("CRM");
  onlyFirst.lastName.reset();
  EXPECT_EQ(ContactInfoBlock::getFullNameWithTitle(onlyFirst), "Ann ") << "nothing is trimmed";
  entities::Contact noEntity = contact("CRM");
  // An empty entity leaves out the whole line, not just its text.
  noEntity.entity = QString();
  open(noEntity);
  EXPECT_EQ(named("contactEntity"), "<none>");
  EXPECT_TRUE(log.contains("screen View Contact Details"));
}

// A QLabel left on its automatic format would render such text as rich text, so a contact's name
// could bring in markup or links. Name, company and city each carry a tag here.
TEST_F(ContactDetailsTest, RecordTextsShowAsPlainText) {
  entities::Contact c = contact("CRM");
  c.firstName = QStringLiteral("<b>x</b>");
  c.companyName = QStringLiteral("<i>Co</i>");
  c.address->city = QStringLiteral("<a href='x'>y</a>");
  open(c);
  // text() returns the raw string whatever the format is, so the format has to be checked as well.
  for (QLabel* l : screen->body()->findChildren<QLabel*>())
    if (l->text().contains('<')) {
      EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    }
  EXPECT_EQ(named("contactCompany"), "Company | <i>Co</i>");
}

// Missing parts are handled differently: no company and no address each show a dash, while no
// e-mails leave the EMAILS heading without entries. A single emailAddress stands in when the list
// is empty.
TEST_F(ContactDetailsTest, CompanyEmailsAndAddressBlocks) {
  struct Case {
    const char* name;
    std::function<void(entities::Contact&)> change;
    QString company;
    QStringList emails, address;
  } cases[] = {
      {"full", [](entities::Contact&) {}, "Company | Acme", {"ann@acme.test"}, {"1 Main St", "Springfield", "12345"}},
      {"emailAddress when no emails",
       [](entities::Contact& c) {
         c.emails.clear();
         c.emailAddress = QStringLiteral("lee@acme.test");
       },
       "Company | Acme", {"lee@acme.test"}, {"1 Main St", "Springfield", "12345"}},
      {"nothing",
       [](entities::Contact& c) {
         c.emails.clear();
         c.companyName.reset();
         c.address.reset();
       },
       "Company | -", {}, {"-"}},
      {"city and zip only",
       [](entities::Contact& c) {
         c.address = entities::NonCrmAddressType{};
         // The zip code is set before the city, yet the city is expected first: the lines follow a
         // fixed order and missing parts leave no gap.
         c.address->zipCode = QStringLiteral("99");
         c.address->city = QStringLiteral("Town");
       },
       "Company | Acme", {"ann@acme.test"}, {"Town", "99"}},
  };
  for (const Case& c : cases) {
    // Each row changes a new contact, so removals do not add up from row to row.
    entities::Contact k = contact("Shared");
    c.change(k);
    open(k);
    EXPECT_EQ(named("contactCompany"), c.company) << c.name;
    QStringList emails;
    for (LinkItem* l : screen->body()->findChildren<LinkItem*>(QStringLiteral("contactEmail"))) emails << l->label();
    EXPECT_EQ(emails, c.emails) << c.name;
    EXPECT_TRUE(labels().contains("EMAILS")) << c.name;
    QStringList address;
    for (QLabel* l : screen->body()->findChildren<QLabel*>(QStringLiteral("addressLine"))) address << l->text();
    EXPECT_EQ(address, c.address) << c.name;
  }
}

// The entry has no e164number, so 2125550199 is completed with the country of the en-US locale and
// dialled as +12125550199. With one phone there is nothing to choose, so no menu appears.
TEST_F(ContactDetailsTest, OnePhoneTileDialsItAndClosesTheScreen) {
  entities::Contact c = contact("Private");
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{phone(QStringLiteral("2125550199"), std::nullopt)};
  open(c);
  screen->tapCall();
  // The order is part of the check: the call starts before the screen closes, and the keypad comes
  // last.
  EXPECT_EQ(log.mid(1), (QStringList{"track Initiate Call contactDetails", "call +12125550199", "back", "keypad"}))
      << "without e164number the number is dialled";
  EXPECT_EQ(screen->tileMenu(), nullptr);
}

TEST_F(ContactDetailsTest, TwoPhonesOpenAMenuAndTheSecondItemDialsTheSecondNumber) {
  entities::Contact c = contact("Shared");
  c.phones->push_back(phone(QStringLiteral("020 7946 0958"), QStringLiteral("+442079460958"), "work"));
  c.phoneNumbers.clear();  // numbers kept only as structured entries still call
  open(c);
  // The click returns with the menu still open, so the menu does not block and the test can go on
  // to use it.
  QTest::mouseClick(screen->callTile(), Qt::LeftButton);
  QMenu* menu = screen->tileMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  // The menu's top edge lies 54 pixels below the top of the tile, measured in global coordinates
  // because the menu is a window of its own.
  EXPECT_EQ(menu->mapToGlobal(QPoint(0, 0)).y() - screen->callTile()->mapToGlobal(QPoint(0, 0)).y(), 54);
  // The cast relies on every entry being a QWidgetAction that carries its row as a widget; a plain
  // action here would make it invalid.
  auto* second = static_cast<QWidgetAction*>(menu->actions()[1])->defaultWidget();
  EXPECT_EQ(second->height(), 48);
  EXPECT_NE(second->findChild<QLabel*>(QStringLiteral("tileMenuFlag")), nullptr) << "a GB number has a flag";
  // Triggering only posts the choice, so the log is complete only after settle().
  menu->actions()[1]->trigger();
  settle();
  EXPECT_EQ(log.mid(1), (QStringList{"track Initiate Call contactDetails", "call +442079460958", "back", "keypad"}));
  EXPECT_EQ(ContactDetailsScreen::menuFlagName(QStringLiteral("+442079460958")), "gb");
}

// The plain phoneNumbers list stays filled on purpose: rows and tiles go by the structured entries
// alone. A missing list and an empty one must behave the same.
TEST_F(ContactDetailsTest, NoPhonesNoNumbersAndTilesOfferNothing) {
  for (bool emptyList : {false, true}) {
    entities::Contact c = contact("CRM");
    if (emptyList) c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{};
    else c.phones.reset();
    c.phoneNumbers = {QStringLiteral("+12125550142")};
    open(c);
    // Removes the screen view written while opening, so an empty log afterwards means that neither
    // click did anything.
    log.clear();
    EXPECT_FALSE(labels().contains("NUMBERS")) << emptyList;
    QTest::mouseClick(screen->callTile(), Qt::LeftButton);
    QTest::mouseClick(screen->smsTile(), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->tileMenu(), nullptr);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
  }
}

// The entries have only an e164number, running from +12125551000 to +12125551029, so the second
// row dials +12125551001.
TEST_F(ContactDetailsTest, NumberRowsCallWithoutClosingAndThirtyPhonesScroll) {
  entities::Contact c = contact("Private");
  c.phones->clear();
  for (int i = 0; i < 30; ++i)
    c.phones->push_back(phone(std::nullopt, QStringLiteral("+1212555%1").arg(1000 + i), "line"));
  open(c);
  const auto rows = screen->body()->findChildren<ContactPhoneNumberItem*>(QStringLiteral("contactNumberRow"));
  ASSERT_EQ(rows.size(), 30);
  EXPECT_EQ(rows[0]->flag() != nullptr && rows[0]->flag()->isVisible(), true) << "a US number has its round flag";
  EXPECT_GT(screen->body()->sizeHint().height(), 700) << "taller than the window: the page scrolls";
  log.clear();
  QTest::mouseClick(rows[1], Qt::LeftButton);
  // Unlike the call tile, a row neither tracks the call nor goes back; it dials and shows the
  // keypad.
  EXPECT_EQ(log, (QStringList{"call +12125551001", "keypad"})) << "no analytics, no pop";
}

// The right is checked when a number is chosen, not when the tile is pressed: without it the menu
// still opens and the press is still tracked, but a toast takes the place of the message.
TEST_F(ContactDetailsTest, SmsRight) {
  entities::Contact c = contact("Shared");
  c.phones->push_back(phone(QStringLiteral("020 7946 0958"), QStringLiteral("+442079460958"), "work"));
  open(c, false);
  log.clear();
  screen->tapSms();
  ASSERT_NE(screen->tileMenu(), nullptr);
  screen->tileMenu()->actions()[0]->trigger();
  settle();
  EXPECT_EQ(log, (QStringList{"track Send Message contactDetails", "toast You do not have permission to send message."}));
  open(c, true);
  log.clear();
  screen->tapSms();
  screen->tileMenu()->actions()[1]->trigger();
  settle();
  // Messages take the entry's number as written, while calls prefer its e164number: the same
  // contact is called at +442079460958.
  EXPECT_EQ(log, (QStringList{"track Send Message contactDetails", "sms 020 7946 0958"})) << "the entry's number";
}

// The hover events are sent straight to the tile, so the result does not depend on where the real
// mouse pointer is.
TEST_F(ContactDetailsTest, TileBorderWhileHovered) {
  open(contact("CRM"));
  ButtonBody* tile = screen->callTile();
  const QImage before = tile->grab().toImage();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(tile, &enter);
  EXPECT_TRUE(tile->isHovered());
  const QImage hovered = tile->grab().toImage();
  // Sampled halfway along the width, away from the corners, one pixel below the top edge, where
  // the border has to be painted.
  EXPECT_EQ(QColor(hovered.pixel(tile->width() / 2, 1)).rgb(), QColor::fromRgba(0xFFDFE0E5).rgb());
  EXPECT_NE(before, hovered);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tile, &leave);
  EXPECT_FALSE(tile->isHovered());
  // The whole picture must match the first one, so nothing of the hover may remain after leaving.
  EXPECT_EQ(tile->grab().toImage(), before);
}

// No contact has been loaded and every port is left unset, so neither the screen nor the button
// may call a port while being built.
TEST_F(ContactDetailsTest, InitialStateShowsNothingAndNoCrmButton) {
  detail = std::make_unique<ContactDetailBloc>();
  ContactDetailsPorts p;
  screen = std::make_unique<ContactDetailsScreen>(*detail, nullptr, p);
  EXPECT_EQ(screen->crmButton(), nullptr);
  EXPECT_TRUE(screen->body()->findChildren<QLabel*>().isEmpty());
  CrmButton alone(*detail, nullptr, {});
  EXPECT_EQ(alone.button(), nullptr);
}

// "Open in CRM" against the extension bridge on loopback, with a client in the
// extension's place.
class RecordingOpener : public launcher::UrlOpener {
 public:
  // Every link counts as openable, so a link that stays unopened was held back before it reached
  // the opener.
  QCoro::Task<bool> canOpen(const QUrl&) override { co_return true; }
  QCoro::Task<bool> open(const QUrl& url) override {
    opened << url.toString();
    co_return true;
  }
  QStringList opened;
};

// Runs the bridge on a real local socket while time stays virtual: the client plays the extension,
// and the 3 s wait passes only when a test moves the clock.
class CrmButtonTest : public ContactDetailsTest {
 protected:
  // Used both as the allowed origin and by the client, so the two must stay equal. It is declared
  // before the client, which is constructed from it.
  const QString kOrigin = QStringLiteral("chrome-extension://kestreliotestextension");
  CrmButtonTest() {
    // Port 0 lets the system pick a free one, so test runs do not collide; the real number is read
    // from serverPort() once listening has begun.
    manager.setPort(0);
    manager.setAllowedOrigins({kOrigin});
  }
  // Runs socket events and due clock work until done() holds, for at most 300 rounds, and returns
  // whether it did. Called with a condition that is never true, it uses up all rounds, which gives
  // an unwanted effect the chance to show itself.
  template <typename F>
  bool spin(F done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      clock.flush();
    }
    return done();
  }
  // The init event comes first because the port is known only once the bridge listens, and the
  // message handler is attached before connecting so that no message is missed.
  void connectExtension() {
    bridge.add(bloc::BrowserExtensionInitEvent{});
    QObject::connect(&client, &QWebSocket::textMessageReceived,
                     [this](const QString& t) { received.push_back(QJsonDocument::fromJson(t.toUtf8()).object()); });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(manager.serverPort())));
    // A failed ASSERT leaves only this helper; the test that called it carries on and fails at its
    // own checks.
    ASSERT_TRUE(spin([&] { return manager.connectionCount() == 1; }));
  }
  entities::Contact crm(const QString& link) {
    entities::Contact c = contact("CRM");
    c.entity = QStringLiteral("Candidate");
    c.deeplinkUrl = link;
    return c;
  }
  // Only links opened by the button itself; those opened by the bridge are in opener->opened.
  QStringList browser() const { return log.filter(QRegularExpression("^browser ")); }

  browser_extension::BrowserExtensionManager manager;
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  // Declared after the manager and the opener it is built from, so it is also destroyed before
  // them.
  bloc::BrowserExtensionBloc bridge{&manager, std::make_shared<launcher::UrlLauncher>(opener)};
  QWebSocket client{kOrigin};
  std::vector<QJsonObject> received;
  const QString link = QStringLiteral("https://crm.example.test/record/42");
};

// The CrmButton object exists in both cases; without a link it simply holds no button.
TEST_F(CrmButtonTest, ShownOnlyWithADeepLink) {
  open(contact("CRM"));
  EXPECT_EQ(screen->crmButton()->button(), nullptr);
  open(crm(link));
  ASSERT_NE(screen->crmButton()->button(), nullptr);
  EXPECT_EQ(screen->crmButton()->button()->text(), "Open in CRM");
}

TEST_F(CrmButtonTest, TheExtensionGetsTheContactAndConfirmsSoNoBrowserOpens) {
  connectExtension();
  open(crm(link), true, &bridge);
  QTest::mouseClick(screen->crmButton()->button(), Qt::LeftButton);
  ASSERT_TRUE(spin([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0].value("actionType").toString(), "OPEN_BULLHORN_CONTACT_IN_CRM");
  const QJsonObject data = received[0].value("data").toObject();
  EXPECT_EQ(data.value("deeplinkUrl").toString(), link);
  EXPECT_EQ(data.value("entityName").toString(), "Candidate");
  EXPECT_EQ(data.value("firstName").toString(), "Ann");
  EXPECT_EQ(data.value("lastName").toString(), "Lee");
  // The default of true makes a missing or wrongly typed openNote fail the check; only an explicit
  // false passes.
  EXPECT_FALSE(data.value("openNote").toBool(true));
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}$").match(data.value("entityColor").toString()).hasMatch())
      << data.value("entityColor").toString().toStdString();
  EXPECT_TRUE(log.contains("track Click Open In CRM"));
  client.sendTextMessage(QStringLiteral(R"({"data":{"actionType":"BULLHORN_IS_ACTIVE"}})"));
  // Lets the confirmation arrive before the clock moves. Otherwise the 3 s could run out first and
  // the browser would open.
  spin([] { return false; });
  clock.advance(3s);
  spin([] { return false; });
  // Both ways to a browser must stay unused: the bridge's launcher and the button's own port.
  EXPECT_TRUE(opener->opened.isEmpty());
  EXPECT_TRUE(browser().isEmpty());
}

TEST_F(CrmButtonTest, SilentExtensionTheBrowserOpensOnceAfterThreeSeconds) {
  connectExtension();
  open(crm(link), true, &bridge);
  // The second press shows that the wait starts afresh each time. The received messages are not
  // cleared, so the count expected is 1 and then 2.
  for (int press = 0; press < 2; ++press) {
    opener->opened.clear();
    screen->crmButton()->press();
    spin([&] { return int(received.size()) == press + 1; });
    // Stops one millisecond short of 3 s, so the two steps together pin the limit at exactly 3000
    // ms.
    clock.advance(2999ms);
    spin([] { return false; });
    EXPECT_TRUE(opener->opened.isEmpty()) << press;
    clock.advance(1ms);
    ASSERT_TRUE(spin([&] { return !opener->opened.isEmpty(); })) << press;
    // Keeps running after the first opening, so that a second one would appear in the comparison
    // below.
    spin([] { return false; });
    EXPECT_EQ(opener->opened, QStringList{link}) << press;
    EXPECT_TRUE(browser().isEmpty()) << "the message went out: the button opens nothing itself";
  }
}

// With no bridge there is nobody to confirm, yet the button waits the same 3 s and then opens the
// link through its own port instead of the launcher.
TEST_F(CrmButtonTest, WithoutABridgeTheButtonOpensTheLinkAfterThreeSeconds) {
  open(crm(link));
  screen->crmButton()->press();
  clock.advance(2999ms);
  EXPECT_TRUE(browser().isEmpty());
  clock.advance(1ms);
  EXPECT_EQ(browser(), QStringList{"browser " + link});
}

// Uses a separate Node process as the client instead of the in-process socket, so the message has
// to cross a process boundary and be read by another WebSocket implementation.
TEST_F(CrmButtonTest, TheExtensionPeerGetsTheActionAndStaysSilentSoTheBrowserOpens) {
  bridge.add(bloc::BrowserExtensionInitEvent{});
  QProcess peer;
  peer.start(QStringLiteral("node"), {QStringLiteral(KQ_TEST_PEERS_DIR "/extension/extension.js"), QStringLiteral("--url"),
                                      QStringLiteral("ws://127.0.0.1:%1/").arg(manager.serverPort()),
                                      QStringLiteral("--origin"), kOrigin, QStringLiteral("--wait"), QStringLiteral("8000")});
  // Node starts in real time.
  for (int i = 0; i < 500 && manager.connectionCount() != 1; ++i) QTest::qWait(20);
  ASSERT_EQ(manager.connectionCount(), 1) << peer.readAllStandardError().toStdString();
  open(crm(link), true, &bridge);
  screen->crmButton()->press();
  QString said;
  // This waits in real time while the virtual clock stands still, so a slow process cannot use up
  // the 3 s. Output is collected because it may arrive in pieces.
  for (int i = 0; i < 250 && !said.contains("OPEN_BULLHORN_CONTACT_IN_CRM"); ++i) {
    QTest::qWait(20);
    said += QString::fromUtf8(peer.readAllStandardOutput());
  }
  ASSERT_TRUE(said.contains("OPEN_BULLHORN_CONTACT_IN_CRM")) << said.toStdString();
  // The output is read as one message per line, and the line with the action is parsed as JSON.
  const QString frame = said.split(u'\n').filter("OPEN_BULLHORN_CONTACT_IN_CRM").first();
  const QJsonObject data = QJsonDocument::fromJson(frame.toUtf8()).object().value("data").toObject();
  EXPECT_EQ(data.value("deeplinkUrl").toString(), link);
  EXPECT_EQ(data.value("entityName").toString(), "Candidate");
  clock.advance(2999ms);
  spin([] { return false; });
  EXPECT_TRUE(opener->opened.isEmpty());
  clock.advance(1ms);
  ASSERT_TRUE(spin([&] { return !opener->opened.isEmpty(); }));
  EXPECT_EQ(opener->opened, QStringList{link});
  // The process must have ended before its QProcess object goes out of scope; the wait for that is
  // limited to 2 s.
  peer.kill();
  peer.waitForFinished(2000);
}

TEST_F(CrmButtonTest, LinksThatAreNotWebPagesAreNeitherSentNorOpened) {
  connectExtension();
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "mailto:a@b.test", "https://", "crm.test/x"}) {
    open(crm(QString::fromLatin1(bad)), true, &bridge);
    ASSERT_NE(screen->crmButton()->button(), nullptr) << bad;
    screen->crmButton()->press();
    // Passes the full 3 s, because a link that was not sent could still be opened by the delayed
    // fallback.
    clock.advance(3s);
    spin([] { return false; });
    EXPECT_TRUE(received.empty()) << bad;
    EXPECT_TRUE(opener->opened.isEmpty()) << bad;
    EXPECT_TRUE(browser().isEmpty()) << bad;
  }
}

}  // namespace
}  // namespace contacts
