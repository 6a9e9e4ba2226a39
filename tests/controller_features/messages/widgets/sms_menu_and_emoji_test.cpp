// The conversation menu's choices over small fakes of the contacts feature's openers,
// and the emoji panel: recent emoji, categories, skin tones, search and its debounce.

#include "controller_features/controller_registry.h"
#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "controller_features/messages/sms_messages/widgets/emoji_picker.h"
#include "controller_features/messages/sms_messages/widgets/sms_conversation_menu.h"
#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "features/dial/presentation/widgets/dial_ports.h"

#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace messages {
namespace {

using legacy_models::QlContact;
using O = SmsPopupMenuOption;

// Stands in for the contact form: it notes the number it was opened with and finishes at once with
// `answer`. The coroutine has no suspension point, so a test can check the outcome right after
// core::spawn, without running an event loop.
class FakeForm final : public dial::ContactFormOpener {
 public:
  QStringList opened;
  std::optional<entities::Contact> answer;
  QCoro::Task<std::optional<entities::Contact>> open(QString phoneNumber) override {
    opened << phoneNumber;
    co_return answer;
  }
};

class FakeAddToExisting final : public call_activity::AddToExistingContactOpener {
 public:
  QStringList numbers;
  // The widget belongs to the given parent until the fixture's showSheet deletes it, so a test
  // sees the call through `numbers` and not through a visible sheet.
  QWidget* content(const QString& calleePhone, QWidget* parent) override {
    numbers << calleePhone;
    return new QWidget(parent);
  }
};

class FakeCrm final : public dial::CrmEntitySheetOpener {
 public:
  int opened = 0;
  QWidget* content(QWidget* parent) override {
    ++opened;
    return new QWidget(parent);
  }
};

// Holds the ports the menu acts through. A test calls openThread() first, then menu(), then spawns
// choose() and reads the recording fields. The port lambdas capture the fixture, so a field
// changed after the menu was built still affects the next choice.
class ConversationMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.resize(400, 700);
    // The screen has to be visible, because a call is dropped when it is hidden.
    screen.show();
    // Ownership moves into the registry here; `c` is a borrowed pointer and must not be deleted or
    // used once the registry is gone.
    c = controller_features::ControllerRegistry::instance().put(std::make_unique<SmsMessagesController>(SmsMessagesController::Ports{}));
    ports.makeCall = [this](const Json& participant) {
      // Thrown before the number is noted, so a failed call leaves `called` untouched.
      if (callThrows) throw std::runtime_error("no call state holder");
      called << QString::fromStdString(participant.value("number", std::string()));
    };
    ports.popConversation = [this] { ++pops; };
    ports.navigateToKeypad = [this] { ++keypads; };
    ports.pushRoute = [this](const QString& route, const Json& extra) { pushed.emplace_back(route, extra); };
    ports.toast = [this](const QString& t, const QString&) { toasts << t; };
    ports.track = [this](const QString& e, const QString& s) { tracked << e + QLatin1Char('/') + s; };
    // The three opener ports are getters: they return whatever pointer the fixture holds when they
    // are called, which is null until a test assigns a fake.
    ports.contactForm = [this] { return formPort; };
    ports.addToExisting = [this] { return addPort; };
    ports.crmSheet = [this] { return crmPort; };
    ports.chooseSaveWay = [this](QWidget*) -> QCoro::Task<SaveContactChoice> { co_return saveChoice; };
    ports.showSheet = [this](QWidget* content, QWidget*, const QString& title, double fraction) {
      // Title and height fraction are joined into one string, so a sheet without a title at three
      // quarters height reads "@0.75".
      sheets << title + QStringLiteral("@") + QString::number(fraction);
      // The port takes over the content. Nothing displays it here, so it is deleted on the spot,
      // which also removes it from its parent.
      delete content;
    };
  }
  // Replaces the controller's whole thread. An empty contactId and contactName give a conversation
  // with no saved contact behind it.
  void openThread(const QString& name, const QString& contactId, const QString& contactName) {
    legacy_models::QlThread t;
    t.id = QStringLiteral("ch1");
    t.name = name;
    t.contactMapping = {contactId, contactName};
    c->thread = t;
  }
  std::unique_ptr<SmsConversationMenu> menu() {
    auto m = std::make_unique<SmsConversationMenu>(c, &screen, ports);
    // Replaces the contact lookup with one that notes the id and answers with the fixture's
    // `contact`. While `contact` is unset the answer is nullopt, which is how a test plays a
    // contact that could not be read.
    m->queryContact = [this](QString id) -> QCoro::Task<std::optional<QlContact>> {
      queried << id;
      co_return contact;
    };
    return m;
  }

  // Declared first and therefore destroyed last, so the controller's registry outlives the ports
  // and fakes below it.
  controller_features::ScopedControllerRegistry registry;
  QWidget screen;
  SmsMessagesController* c = nullptr;
  SmsConversationMenuPorts ports;
  std::optional<QlContact> contact;
  bool callThrows = false;
  QStringList called, toasts, tracked, queried, sheets;
  int pops = 0, keypads = 0;
  std::vector<std::pair<QString, Json>> pushed;
  FakeForm form;
  FakeAddToExisting add;
  FakeCrm crm;
  dial::ContactFormOpener* formPort = nullptr;
  call_activity::AddToExistingContactOpener* addPort = nullptr;
  dial::CrmEntitySheetOpener* crmPort = nullptr;
  SaveContactChoice saveChoice = SaveContactChoice::cancel;
};

TEST_F(ConversationMenu, CallTheContactsFirstNumberOrTheThreadsNumber) {
  openThread(QStringLiteral("+14155550101"), QStringLiteral("c1"), QStringLiteral("Ada"));
  QlContact ada;
  ada.id = QStringLiteral("c1");
  ada.numbers = {QStringLiteral("+14155550999"), QStringLiteral("+14155550998")};
  contact = ada;
  // The menu is a temporary that dies at the end of this statement; the fakes answer without
  // suspending, so nothing they do is left to run later.
  core::spawn(menu()->choose(O::makeCall));
  EXPECT_EQ(queried, QStringList{QStringLiteral("c1")});
  // The contact's first number, ending in 0999, wins over both its second number and the thread's
  // own, ending in 0101.
  EXPECT_EQ(called, QStringList{QStringLiteral("+14155550999")});
  EXPECT_EQ(pops, 1);
  EXPECT_EQ(keypads, 1);
  EXPECT_EQ(tracked, QStringList{QStringLiteral("callInitiated/messageContactMenu")});

  // Without a contact the number comes from the thread's name field, so the leftover `contact`
  // from the first half must not be dialled.
  openThread(QStringLiteral("+14155550102"), QString(), QString());
  core::spawn(menu()->choose(O::makeCall));
  EXPECT_EQ(called.last(), QStringLiteral("+14155550102"));
}

TEST_F(ConversationMenu, CallDoesNothingForAContactWithoutNumbersOrUnreadOrAHiddenScreen) {
  openThread(QStringLiteral("+14155550101"), QStringLiteral("c1"), QStringLiteral("Ada"));
  // A contact that was found but has no numbers; the reset below then covers the one that was not
  // found. In neither case does the menu fall back to the thread's number.
  contact = QlContact{};
  core::spawn(menu()->choose(O::makeCall));
  contact.reset();
  core::spawn(menu()->choose(O::makeCall));
  EXPECT_TRUE(called.isEmpty());
  EXPECT_EQ(pops, 0);
  QlContact ada;
  ada.numbers = {QStringLiteral("+14155550999")};
  contact = ada;
  // The contact has a number by now, so the hidden screen is the one thing left that can stop the
  // call.
  screen.hide();
  core::spawn(menu()->choose(O::makeCall));
  EXPECT_TRUE(called.isEmpty());
}

TEST_F(ConversationMenu, AFailingCallIsPrintedAndTheScreenStays) {
  openThread(QStringLiteral("+14155550101"), QString(), QString());
  callThrows = true;
  // The exception has to be caught inside the choice. Leaving the conversation and showing the
  // keypad come after a successful call, so both counters stay at zero.
  core::spawn(menu()->choose(O::makeCall));
  EXPECT_EQ(pops, 0);
  EXPECT_EQ(keypads, 0);
}

TEST_F(ConversationMenu, ContactInfoPushesTheContactsDetails) {
  openThread(QStringLiteral("+14155550101"), QStringLiteral("c1"), QStringLiteral("Ada"));
  QlContact ada;
  ada.id = QStringLiteral("c1");
  ada.firstName = QStringLiteral("Ada");
  contact = ada;
  core::spawn(menu()->choose(O::contactInfo));
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].first, QStringLiteral("/contacts/contacts-details"));
  EXPECT_EQ(pushed[0].second["contact-details"], ada.toJSON());
  // With no contact to show, the second choice must not push a route, and the count stays at one.
  contact.reset();
  core::spawn(menu()->choose(O::contactInfo));
  EXPECT_EQ(pushed.size(), 1u);
}

TEST_F(ConversationMenu, SaveWaysReachTheOpenersReadWhenChosen) {
  openThread(QStringLiteral("12345"), QString(), QString());  // titled "(Ext: 12345)"-like
  // No opener yet: the choice logs and nothing opens.
  saveChoice = SaveContactChoice::createNew;
  auto m = menu();  // built before the openers arrive
  core::spawn(m->choose(O::saveKestrelioContact));
  EXPECT_TRUE(form.opened.isEmpty());
  formPort = &form;
  addPort = &add;
  crmPort = &crm;
  // An engaged answer means the form saved a contact and earns the toast; an empty one means the
  // user left the form.
  form.answer = entities::Contact{};
  core::spawn(m->choose(O::saveKestrelioContact));
  EXPECT_EQ(form.opened, QStringList{QStringLiteral("12345")});
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Contact created successfully")});
  form.answer.reset();
  core::spawn(m->choose(O::saveKestrelioContact));
  EXPECT_EQ(toasts.size(), 1);  // left without saving: no toast

  saveChoice = SaveContactChoice::addToExisting;
  core::spawn(m->choose(O::saveKestrelioContact));
  EXPECT_EQ(add.numbers, QStringList{QStringLiteral("12345")});  // the number, never the title
  EXPECT_EQ(sheets, QStringList{QStringLiteral("@0.75")});

  saveChoice = SaveContactChoice::cancel;
  core::spawn(m->choose(O::saveKestrelioContact));
  // Two openings come from the two choices made after the fake form was set; the first choice had
  // no opener, and cancel adds none.
  EXPECT_EQ(form.opened.size(), 2);
  EXPECT_EQ(add.numbers.size(), 1);

  // saveChoice is still cancel here, yet the sheet opens: the CRM entry does not ask how to save.
  core::spawn(m->choose(O::saveCRMContact));
  EXPECT_EQ(crm.opened, 1);
  EXPECT_EQ(sheets.last(), QStringLiteral("ADD CONTACT IN CRM@0.5"));
}

TEST_F(ConversationMenu, SearchAndUnreadReachTheScreen) {
  openThread(QStringLiteral("+14155550101"), QString(), QString());
  auto m = menu();
  int searches = 0;
  m->onSearch = [&] { ++searches; };
  core::spawn(m->choose(O::search));
  EXPECT_EQ(searches, 1);
  // A menu without an onSearch handler falls back to switching the controller itself into search
  // mode.
  auto bare = menu();
  core::spawn(bare->choose(O::search));
  EXPECT_TRUE(c->isSearchMode);
}

// --- the emoji panel ---

class EmojiPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    picker.resize(400, 350);
    picker.show();
  }
  // Declared before the picker, which is built from it and is destroyed first.
  EmojiRecents recents;
  EmojiPicker picker{EmojiSet::standard(), recents};
};

TEST_F(EmojiPanel, RecentsFirstEmptyShowsNoRecentsThenFillsNewestFirst) {
  EXPECT_EQ(picker.category(), 0);
  EXPECT_TRUE(picker.noRecents()->isVisible());
  EXPECT_EQ(picker.noRecents()->text(), QStringLiteral("No Recents"));
  QSignalSpy chosen(&picker, &EmojiPicker::emojiChosen);
  // Picker category 0 is the recents, so category n shows categories()[n - 1]: 1 here is the set's
  // first group.
  picker.showCategory(1);
  EXPECT_FALSE(picker.noRecents()->isVisible());
  EXPECT_EQ(picker.grid()->emoji().size(), qsizetype(EmojiSet::standard().categories()[0].emoji.size()));
  // Ten cells share the width by integer division, so a grid 400 wide has cells of 40.
  EXPECT_EQ(picker.grid()->cellSize(), picker.grid()->width() / 10);
  EXPECT_LE(picker.grid()->emojiSize(), 28);
  // Cell indexes start at zero, so this clicks the second emoji. The choice is both signalled and
  // put into the recents.
  QTest::mouseClick(picker.grid(), Qt::LeftButton, {}, picker.grid()->cellRect(1).center());
  ASSERT_EQ(chosen.count(), 1);
  const QString second = EmojiSet::standard().categories()[0].emoji[1].emoji;
  EXPECT_EQ(chosen.at(0).at(0).toString(), second);
  picker.showCategory(0);
  EXPECT_FALSE(picker.noRecents()->isVisible());
  EXPECT_EQ(picker.grid()->emoji(), QStringList{second});
}

TEST_F(EmojiPanel, SkinTonesOfferedOnARightClick) {
  const auto& cats = EmojiSet::standard().categories();
  const auto& people = cats[1].emoji;
  int withSkins = -1;
  // The loop condition ends the search at the first emoji that has skin tones.
  for (size_t i = 0; i < people.size() && withSkins < 0; ++i)
    if (!people[i].skinTones.isEmpty()) withSkins = int(i);
  ASSERT_GE(withSkins, 0);
  // Shifted by one for the recents: cats[1] is picker category 2. The index found above is valid
  // only in this category.
  picker.showCategory(2);
  picker.showSkinTones(withSkins);
  ASSERT_TRUE(picker.skinStrip());
  EXPECT_TRUE(picker.skinStrip()->isVisible());
  // One button for the plain emoji plus one for each tone.
  EXPECT_EQ(picker.skinStrip()->findChildren<QPushButton*>().size(), 1 + people[size_t(withSkins)].skinTones.size());
}

TEST_F(EmojiPanel, SearchOnlyWhileComposingAndDebouncedTwoSeconds) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  EmojiRecents r;
  // Built after the clock is scoped, so the search delay runs on virtual time and the fixture's
  // own picker is left out of it.
  EmojiPicker p(EmojiSet::standard(), r);
  QStringList events;
  p.track = [&](const QString& e) { events << e; };
  p.show();
  p.setReacting(true);
  EXPECT_FALSE(p.searchButton()->isVisible());
  // Hiding the button is not enough: while reacting, the call itself must be refused too.
  p.openSearch();
  EXPECT_FALSE(p.isSearchOpen());
  p.setReacting(false);
  EXPECT_TRUE(p.searchButton()->isVisible());
  p.openSearch();
  ASSERT_TRUE(p.isSearchOpen());
  QTest::keyClicks(p.searchView()->field(), QStringLiteral("thumbs"));
  clock.advance(std::chrono::milliseconds(1900));
  // This change restarts the wait. After the next step 1900 + 1999 = 3899 ms have passed since the
  // first word, and still nothing may have been searched.
  QTest::keyClicks(p.searchView()->field(), QStringLiteral(" up"));
  // 2 s after the last change, not after the first.
  clock.advance(std::chrono::milliseconds(1999));
  EXPECT_TRUE(events.isEmpty());
  EXPECT_TRUE(p.searchView()->grid()->emoji().isEmpty());
  // The last millisecond completes 2000 since the second change, and one search runs for the full
  // text, so a single event is tracked.
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(events, QStringList{QStringLiteral("Search Emoji")});
  EXPECT_TRUE(p.searchView()->grid()->emoji().contains(QStringLiteral("👍")));
  p.closeSearch();
  EXPECT_FALSE(p.isSearchOpen());
}

}  // namespace
}  // namespace messages
