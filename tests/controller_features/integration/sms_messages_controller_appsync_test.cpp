// The conversation controller against the GraphQL test server on the virtual clock:
// pages with their day separators, the delayed read marking and the application-wide
// count, the debounced search and stale answers, sending, failed bubbles and retries,
// reactions, read marks, copying and deleting, and pushed SMS over the real
// smsCreated subscription.

#include "../../services/support/service_fixture.h"
#include "controller_features/controller_registry.h"
#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "controller_features/sms_ui_sink.h"
#include "core/time/virtual_clock.h"
#include "managers/subscription/service_openers.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/media_player/media_player.h"

#include <QDateTime>

namespace messages {
namespace {

using legacy_models::QlThread;
using legacy_models::QlThreadChat;
using services::testing::await;
using services::testing::ServiceAppSync;
using Kind = SmsDisplayItem::Kind;

// Records what the controllers ask of the user interface. The two pop counters are separate so
// that a test can tell leaving the conversation from popping the root.
struct RecordingSink : controller_features::SmsUiSink {
  QStringList toasts;
  QStringList clipboard;
  int pops = 0;
  int conversationPops = 0;
  void showToast(const QString& t, const QString&) override { toasts << t; }
  void navigateToMessageDetails() override {}
  void popRoot() override { ++pops; }
  void popConversation() override { ++conversationPops; }
  void copyToClipboard(const QString& t) override { clipboard << t; }
};

// The default name is a bare number, which the controller's title shows as +1 (415) 555-2000 as
// long as no contact name is known.
QlThread threadOf(const QString& id, const QString& name = QStringLiteral("+14155552000")) {
  QlThread t;
  t.id = id;
  t.name = name;
  return t;
}

// Every item that is not a bubble counts as a day separator, so separators and bubbles together
// make up the whole list.
int separators(const std::vector<SmsDisplayItem>& items) {
  return int(std::count_if(items.begin(), items.end(), [](const SmsDisplayItem& i) { return !i.isBubble(); }));
}
int bubbles(const std::vector<SmsDisplayItem>& items) { return int(items.size()) - separators(items); }

// Runs the real controller against the test server. The ports read the fixture's members when they
// are called, so a test can change the user, the application count, the window state or the
// dialog's answer half-way through. Server answers take real time, while the controller's delays
// pass only when a test moves the virtual clock.
class SmsMessagesAppSync : public ServiceAppSync {
 protected:
  void SetUp() override {
    ServiceAppSync::SetUp();
    controller_features::setSmsUiSink(&sink);
    userRecord.id = QStringLiteral("u1");
    userRecord.firstName = QStringLiteral("Jane");
    userRecord.lastName = QStringLiteral("Doe");
    // Returns a fresh copy at each call, so a name changed by a test is used by the next send.
    ports.user = [this] { return std::optional<auth::User>(userRecord); };
    ports.allowNewEntityForUnknownNumber = [] { return true; };
    ports.appUnreadCount = [this] { return appCount; };
    ports.sendAppUnreadCount = [this](int n) { sentCounts << n; };
    ports.isRootMounted = [] { return true; };
    ports.isWindowActive = [this] { return windowActive; };
    // The text is recorded before the answer is given, so confirmTexts counts refused dialogs too.
    ports.confirm = [this](QString text, QString, QString) -> QCoro::Task<bool> {
      confirmTexts << text;
      co_return answer;
    };
    ports.track = [](const QString&) {};
    ports.screen = [](const QString&) {};
  }
  // Controllers go first, while the sink, the ports and the service they use still exist. The
  // global sink pointer is then cleared because it points at a member of this fixture.
  void TearDown() override {
    registry.reset();
    controller_features::setSmsUiSink(nullptr);
    ServiceAppSync::TearDown();
  }

  // Replaces the registered controller, so a reference from an earlier call must not be used after
  // the next one. The ports are passed as a copy and serve every controller a test makes.
  SmsMessagesController& make() {
    auto& reg = controller_features::ControllerRegistry::instance();
    reg.remove<SmsMessagesController>();
    return *reg.put(std::make_unique<SmsMessagesController>(ports));
  }
  // Turns the event loop (and fires what is due now on the virtual clock) until done.
  bool pump(const std::function<bool()>& done, int ms = 15000) {
    // The limit is in real milliseconds. flush() fires timers that are already due but does not
    // move the virtual time, so a delay still running stays pending however long this waits.
    return services::testing::waitFor(
        [&] {
          clock.flush();
          return done();
        },
        ms);
  }
  // The condition is never true, so this waits the full real time and ignores the result. Tests
  // use it before checking that something did not happen, to give an unwanted request time to
  // reach the server.
  void settle(int ms = 150) {
    pump([] { return false; }, ms);
  }
  // Opens the thread and returns once initMessages has finished. The unread list may arrive later,
  // so tests that need it wait for unreadChats themselves.
  void open(SmsMessagesController& c, const QString& id) {
    bool done = false;
    // The lambda captures nothing and takes everything as parameters: those are kept in the
    // coroutine's frame, while captures would be lost with the temporary lambda at the first
    // suspension.
    core::spawn([](SmsMessagesController* c, QString id, bool* done) -> QCoro::Task<> {
      co_await c->initMessages(threadOf(id));
      *done = true;
    }(&c, id, &done));
    ASSERT_TRUE(pump([&] { return done; }));
  }
  // Drives a task to its end and drops its result. The task is moved into the coroutine's
  // parameter, so it lives as long as the coroutine awaiting it.
  template <class T>
  void run(QCoro::Task<T> task) {
    bool done = false;
    core::spawn([](QCoro::Task<T> t, bool* done) -> QCoro::Task<> {
      co_await std::move(t);
      *done = true;
    }(std::move(task), &done));
    ASSERT_TRUE(pump([&] { return done; }));
  }
  // The number grows over the whole test, so tests note it beforehand and compare the difference.
  size_t calls(const char* field) { return server->calls(field).size(); }

  // Starts at the real present, with milliseconds times 1000 giving microseconds, so that "today"
  // in the controller is the actual day and a sent message can open a new day after older ones.
  core::time::VirtualClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
  core::time::ScopedClock scopedClock{clock};
  // Held by pointer so that it can be ended early. Members are destroyed in reverse order, so
  // without the reset in TearDown the sink and the ports would go before the controllers that use
  // them.
  std::unique_ptr<controller_features::ScopedControllerRegistry> registry =
      std::make_unique<controller_features::ScopedControllerRegistry>();
  RecordingSink sink;
  auth::User userRecord;
  SmsMessagesController::Ports ports;
  int appCount = 0;
  // Keeps each count sent, so a test can also see that one was sent once or not at all.
  QList<int> sentCounts;
  bool windowActive = true;
  bool answer = true;
  QStringList confirmTexts;
};

TEST_F(SmsMessagesAppSync, PagesShowNewestFirstAndTheBeginningGetsItsSeparator) {
  SmsMessagesController& c = make();
  open(c, QStringLiteral("sms-thread-long"));
  EXPECT_FALSE(c.isLoading);
  ASSERT_EQ(c.threadChats.size(), 100u);
  // threadChats runs from oldest to newest and chatWidgets() from newest to oldest, so the same
  // message is the back of one and the front of the other.
  EXPECT_EQ(c.threadChats.back().message, QStringLiteral("See you at the depot"));
  // The cursor for the next older page comes from the oldest message loaded.
  EXPECT_EQ(c.paginationCursor, c.threadChats.front().paginationId);
  const auto& items = c.chatWidgets();
  ASSERT_TRUE(items[0].isBubble());
  EXPECT_EQ(items[0].chat.message, QStringLiteral("See you at the depot"));
  EXPECT_EQ(bubbles(items), 100);
  // A full page: no separator above the oldest loaded message.
  EXPECT_TRUE(items.back().isBubble());
  // Every other day change has its separator, and each bubble knows whose it is.
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    if (!items[i].isBubble() || !items[i + 1].isBubble()) continue;
    EXPECT_TRUE(SmsMessagesController::sameDay(items[i].chat.messageDate, items[i + 1].chat.messageDate));
  }
  for (const auto& i : items) {
    if (!i.isBubble()) continue;
    EXPECT_EQ(i.isMine, i.chat.userId == QStringLiteral("u1"));
  }

  // Opening loaded 100 messages; these three calls add 100, 100 and 40. The offset ends at 300,
  // where the fourth page starts.
  for (int page = 2; page <= 4; ++page) run(c.loadPreviousThreadChats(QStringLiteral("sms-thread-long")));
  // 340 messages in all ("created the channel._" is left out): the last page had 40.
  EXPECT_EQ(c.threadChats.size(), 340u);
  EXPECT_EQ(c.pageOffset, 300);
  EXPECT_EQ(bubbles(c.chatWidgets()), 340);
  // The last page was not full, so the beginning of the conversation is reached and the oldest day
  // gets its separator.
  EXPECT_FALSE(c.chatWidgets().back().isBubble());  // the conversation's first day
  EXPECT_TRUE(SmsMessagesController::sameDay(c.chatWidgets().back().messageDate, c.threadChats.front().messageDate));
  EXPECT_EQ(c.threadChats.front().message, QStringLiteral("Running 10 minutes late (#1)"));
  // A rebuild (as after a failed send) still holds both pages.
  c.createWidgetList();
  EXPECT_EQ(bubbles(c.chatWidgets()), 340);
  EXPECT_EQ(c.getThreadTitle(), QStringLiteral("+1 (415) 555-2000"));
  // A contact name takes the place of the formatted number in the title.
  c.thread->contactMapping.contactName = QStringLiteral("Ann Lee");
  EXPECT_EQ(c.getThreadTitle(), QStringLiteral("Ann Lee"));
}

TEST_F(SmsMessagesAppSync, ReadingMarksTwoSecondsAfterTheUnreadListAndSendsTheCountLessWhatItMarked) {
  appCount = 7;
  SmsMessagesController& c = make();
  const size_t before = calls("updateUnreadCount");
  open(c, QStringLiteral("sms-thread-long"));
  // The delay counts from the arrival of the unread list, so the clock must not be moved before it
  // is there.
  ASSERT_TRUE(pump([&] { return c.unreadChats.size() == 5u; }));
  settle();
  // 1990 ms and then 10 ms make exactly 2000; the real wait in between would let a marking sent
  // too early show up in the count.
  clock.advance(std::chrono::milliseconds(1990));
  settle();
  EXPECT_EQ(calls("updateUnreadCount"), before) << "not before 2 s";
  clock.advance(std::chrono::milliseconds(10));
  ASSERT_TRUE(pump([&] { return !sentCounts.isEmpty(); }));
  EXPECT_EQ(calls("updateUnreadCount"), before + 1);
  EXPECT_EQ(server->received("updateUnreadCount")["input"]["channelId"], "sms-thread-long");
  EXPECT_TRUE(c.unreadChats.empty());
  EXPECT_EQ(sentCounts, QList<int>{2});  // 7 less the 5 it marked, not 0
  // The mark has to reach both lists, since each display item carries a chat of its own.
  for (const auto& chat : c.threadChats) EXPECT_TRUE(chat.isRead) << chat.message.toStdString();
  for (const auto& i : c.chatWidgets()) EXPECT_TRUE(!i.isBubble() || i.chat.isRead);

  // Fewer in the application count than marked here: floored at 0.
  appCount = 3;
  sentCounts.clear();
  // The test server still lists five unread messages for this thread, so a new controller marks
  // them again; 3 less 5 would be -2.
  SmsMessagesController& again = make();
  open(again, QStringLiteral("sms-thread-long"));
  ASSERT_TRUE(pump([&] { return again.unreadChats.size() == 5u; }));
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(pump([&] { return !sentCounts.isEmpty(); }));
  EXPECT_EQ(sentCounts, QList<int>{0});

  // Without unread messages nothing is sent.
  sentCounts.clear();
  const size_t marks = calls("updateUnreadCount");
  SmsMessagesController& none = make();
  open(none, QStringLiteral("sms-thread-ACME"));
  settle(300);
  clock.advance(std::chrono::seconds(3));
  settle(300);
  EXPECT_EQ(calls("updateUnreadCount"), marks);
  EXPECT_TRUE(sentCounts.isEmpty());
}

TEST_F(SmsMessagesAppSync, NothingIsMarkedReadWhileTheWindowOrTheConversationIsHidden) {
  SmsMessagesController& c = make();
  const size_t before = calls("updateUnreadCount");
  // Set before opening, so the window is already inactive when the two seconds run out.
  windowActive = false;
  open(c, QStringLiteral("sms-thread-long"));
  ASSERT_TRUE(pump([&] { return c.unreadChats.size() == 5u; }));
  // Well past the two seconds: the elapsed delay must neither send anything nor drop the unread
  // list.
  clock.advance(std::chrono::seconds(5));
  settle(300);
  EXPECT_EQ(calls("updateUnreadCount"), before);
  EXPECT_EQ(c.unreadChats.size(), 5u);
  // The window comes back while the screen is hidden: still nothing.
  windowActive = true;
  c.setConversationShown(false);
  settle(200);
  EXPECT_EQ(calls("updateUnreadCount"), before);
  // Shown again: marked at once.
  c.setConversationShown(true);
  // The clock is not moved here, so the marking cannot be waiting for another two seconds.
  ASSERT_TRUE(pump([&] { return c.unreadChats.empty(); }));
  EXPECT_EQ(calls("updateUnreadCount"), before + 1);

  // The unread view and a message marked unread keep the marking off.
  SmsMessagesController& view = make();
  open(view, QStringLiteral("sms-thread-long"));
  ASSERT_TRUE(pump([&] { return view.unreadChats.size() == 5u; }));
  // Set only after the list has arrived, while the delay is running, so the view is checked when
  // the delay ends and not when it starts.
  view.isUnreadOnly = true;
  clock.advance(std::chrono::seconds(2));
  settle(300);
  EXPECT_EQ(calls("updateUnreadCount"), before + 1);
  run(view.resetUnreadView());  // the chip: leaves the view and marks at once
  EXPECT_FALSE(view.isUnreadOnly);
  EXPECT_TRUE(view.unreadChats.empty());
  EXPECT_EQ(calls("updateUnreadCount"), before + 2);
}

// A message that arrives in the open conversation is read only when someone can see
// it: shown, it is marked read on the service and leaves the MESSAGES count at once;
// behind a minimised window or another page it stays unread until the conversation is
// on screen again, and then the count comes down.
TEST_F(SmsMessagesAppSync, ALiveSmsIsReadOnlyWhenTheConversationIsOnScreen) {
  // hide runs after the conversation is open and before the message arrives; show runs once the
  // test has seen that nothing was marked.
  struct Case {
    const char* name;
    std::function<void(SmsMessagesController&)> hide;
    std::function<void(SmsMessagesController&)> show;  // empty: shown all along
  };
  const std::vector<Case> cases = {
      {"shown", [](SmsMessagesController&) {}, {}},
      {"window minimised",
       [this](SmsMessagesController& c) {
         windowActive = false;
         c.setConversationShown(false);  // what the screen reports for a minimised window
       },
       [this](SmsMessagesController& c) {
         windowActive = true;
         c.setConversationShown(true);
       }},
      {"another page on top", [](SmsMessagesController& c) { c.setConversationShown(false); },
       [](SmsMessagesController& c) { c.setConversationShown(true); }},
  };
  // Gives each row its own message id, live-1 to live-3, so that none is taken for a message
  // already shown.
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    windowActive = true;
    SmsMessagesController& c = make();
    open(c, QStringLiteral("sms-thread-ACME"));  // nothing unread in it
    settle(300);
    ASSERT_TRUE(c.unreadChats.empty());
    k.hide(c);
    // Counted after opening and hiding, so that only what the arriving message causes is measured.
    const size_t reads = calls("updateReadStatus");
    const size_t marks = calls("updateUnreadCount");
    appCount = 1;  // the MESSAGES badge took the message as it arrived
    sentCounts.clear();
    legacy_models::QlSms sms;
    sms.messageId = QStringLiteral("live-%1").arg(++n);
    sms.conversationId = QStringLiteral("sms-thread-ACME");
    sms.direction = legacy_models::ESmsDirection::eInbound;
    sms.message = QStringLiteral("Are you there?");
    sms.messageFrom = QStringLiteral("+14155550123");
    // Handed straight to the controller, without a subscription, so that the state of the screen
    // is the only thing that varies.
    c.onAddMessageToThreadChats(sms);
    settle(300);
    ASSERT_EQ(c.chatWidgets()[0].chat.messageId, sms.messageId);
    if (k.show) {
      EXPECT_EQ(calls("updateReadStatus"), reads) << "marked read while nobody could see it";
      EXPECT_EQ(calls("updateUnreadCount"), marks);
      EXPECT_TRUE(sentCounts.isEmpty());
      EXPECT_FALSE(c.chatWidgets()[0].chat.isRead);
      ASSERT_EQ(c.unreadChats.size(), 1u);
      k.show(c);
      ASSERT_TRUE(pump([&] { return c.unreadChats.empty(); }));
      // Two requests are in play: a message seen on arrival is marked by its id through
      // updateReadStatus, while one that waited is marked with the whole channel through
      // updateUnreadCount when the conversation is shown.
      EXPECT_EQ(calls("updateUnreadCount"), marks + 1);
      EXPECT_EQ(server->received("updateUnreadCount")["input"]["channelId"], "sms-thread-ACME");
    } else {
      ASSERT_TRUE(pump([&] { return calls("updateReadStatus") == reads + 1; }));
      EXPECT_EQ(server->received("updateReadStatus")["input"]["messageIds"], Json::array({sms.messageId.toStdString()}));
    }
    EXPECT_TRUE(c.chatWidgets()[0].chat.isRead);
    ASSERT_TRUE(pump([&] { return !sentCounts.isEmpty(); }));
    // Both ways take one message off the count of 1, and the result is sent exactly once.
    EXPECT_EQ(sentCounts, QList<int>{0});
  }
}

TEST_F(SmsMessagesAppSync, TheUnreadViewListsUnreadMessagesOldestFirstWithTheirDays) {
  SmsMessagesController& c = make();
  c.isUnreadOnly = true;  // no marking while the test looks
  open(c, QStringLiteral("sms-thread-long"));
  ASSERT_TRUE(pump([&] { return c.unreadChats.size() == 5u; }));
  c.createUnreadChatWidgetList();
  const auto& v = c.unreadChatWidgets;
  // Five bubbles and at least one day separator; the first item is the separator that heads the
  // oldest day.
  ASSERT_GE(v.size(), 6u);
  EXPECT_FALSE(v.front().isBubble());
  EXPECT_EQ(bubbles(v), 5);
  EXPECT_EQ(v.back().chat.message, QStringLiteral("See you at the depot"));  // oldest first: newest last
  // Empty: the view is not entered and the list stays.
  SmsMessagesController& e = make();
  e.createUnreadChatWidgetList();
  EXPECT_TRUE(e.unreadChatWidgets.empty());
}

TEST_F(SmsMessagesAppSync, SearchWaitsTwoSecondsOfQuietAndTheNewestRequestWins) {
  SmsMessagesController& c = make();
  // Keeps the delayed read marking out of the way, since this test moves the clock past two
  // seconds several times.
  c.isUnreadOnly = true;
  open(c, QStringLiteral("sms-thread-long"));
  settle();  // the unread list's request
  c.isSearchMode = true;
  const size_t before = calls("threadMessages");
  // With "par" typed at 0 ms and "parcel" at 1000 ms, the request is due at 3000 ms: the clock
  // stands at 2999 after the next step but one and reaches 3000 with the last millisecond. "par"
  // is never searched.
  c.setSearchKeyword(QStringLiteral("par"));
  clock.advance(std::chrono::milliseconds(1000));
  c.setSearchKeyword(QStringLiteral("parcel"));
  // The old messages are dropped and loading starts as soon as the keyword changes, not when the
  // request goes out.
  EXPECT_TRUE(c.isLoading);
  EXPECT_TRUE(c.threadChats.empty());
  settle();
  clock.advance(std::chrono::milliseconds(1999));
  settle();
  EXPECT_EQ(calls("threadMessages"), before) << "2 s after the last change, not before";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(pump([&] { return !c.isLoading; }));
  EXPECT_EQ(calls("threadMessages"), before + 1);
  EXPECT_EQ(server->received("threadMessages")["input"]["search"], "parcel");
  // A search asks for all its matches, so it carries no page limit.
  EXPECT_FALSE(server->received("threadMessages")["input"].contains("limit"));
  ASSERT_FALSE(c.threadChats.empty());
  for (const auto& chat : c.threadChats) EXPECT_TRUE(chat.message.contains(QStringLiteral("parcel")));
  const size_t shown = c.chatWidgets().size();

  // No result: the list keeps what it showed, threadChats stays empty.
  c.setSearchKeyword(QStringLiteral("no such words"));
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(pump([&] { return !c.isLoading; }));
  EXPECT_TRUE(c.threadChats.empty());
  EXPECT_EQ(c.chatWidgets().size(), shown);

  // A slow older page is overtaken by a search issued after it: the search stays.
  c.setSearchKeyword(QString());
  // An empty keyword goes through the same two-second wait and brings back the first page of 100.
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(pump([&] { return !c.isLoading && c.threadChats.size() == 100u; }));
  server->setNextAnswers("threadMessages", Json::array({Json{{"delay", 1200}}}));
  bool pageDone = false;
  // Spawned instead of run to its end, because the search has to be issued while the older page is
  // still on its way.
  core::spawn([](SmsMessagesController* c, bool* done) -> QCoro::Task<> {
    co_await c->loadPreviousThreadChats(QStringLiteral("sms-thread-long"));
    *done = true;
  }(&c, &pageDone));
  settle(100);
  c.setSearchKeyword(QStringLiteral("depot"));
  clock.advance(std::chrono::seconds(2));
  // Waiting for pageDone as well makes sure that the late page has come back before the list is
  // checked; had it been taken in, there would be more than the one match.
  ASSERT_TRUE(pump([&] { return pageDone && !c.isLoading; }));
  settle(300);
  ASSERT_EQ(c.threadChats.size(), 1u);
  EXPECT_EQ(c.threadChats[0].message, QStringLiteral("See you at the depot"));
}

TEST_F(SmsMessagesAppSync, SendingAddsTheReplyWithItsDayAndAFailedSendKeepsItsBubble) {
  SmsMessagesController& c = make();
  // A thread whose newest message is two days old.
  open(c, QStringLiteral("sms-thread-100"));
  ASSERT_EQ(c.threadChats.size(), 1u);
  // The lengths below are relative to this, so they hold whatever separators the thread opens
  // with.
  const size_t shown = c.chatWidgets().size();
  run(c.sendMessageInChannel(QStringLiteral("first today")));
  EXPECT_EQ(server->received("sendChannelMessage")["input"]["text"], "first today");
  // The list grows by two: the new bubble at index 0 and today's separator behind it at index 1,
  // as the newest item comes first.
  ASSERT_EQ(c.chatWidgets().size(), shown + 2);
  EXPECT_TRUE(c.chatWidgets()[0].isBubble());
  EXPECT_TRUE(c.chatWidgets()[0].isMine);
  EXPECT_FALSE(c.chatWidgets()[0].avatarInitials);
  EXPECT_EQ(c.chatWidgets()[1].kind, Kind::DateSeparator);
  EXPECT_EQ(c.threadChats.size(), 2u);
  run(c.sendMessageInChannel(QStringLiteral("second today")));
  EXPECT_EQ(c.chatWidgets().size(), shown + 3);  // the same day: no separator

  // The failure applies to the next send only; the one after it is answered normally again.
  server->setNext("sendChannelMessage", "error");
  run(c.sendMessageInChannel(QStringLiteral("lost")));
  // Copied, because the rebuild and the retries below change the list this item comes from.
  const SmsDisplayItem failed = c.chatWidgets()[0];
  EXPECT_TRUE(failed.isFailed);
  EXPECT_TRUE(failed.isMine);
  EXPECT_EQ(failed.chat.message, QStringLiteral("lost"));
  // The key is the length of the list once the bubble is in it, written as text.
  EXPECT_EQ(failed.key, QString::number(c.chatWidgets().size()));
  // One loaded and two sent messages: the failed one lives only as a bubble and is not counted
  // among the chats.
  EXPECT_EQ(c.threadChats.size(), 3u);
  EXPECT_TRUE(sink.toasts.isEmpty());  // no toast in an open thread
  c.createWidgetList();
  ASSERT_GE(c.chatWidgets().size(), 2u);
  EXPECT_EQ(c.chatWidgets()[1].key, failed.key);  // kept, right after the newest item

  // A failed retry changes nothing; a good one removes exactly that bubble.
  server->setNext("sendChannelMessage", "error");
  // The key says which bubble to remove if the retry succeeds; the message itself would not tell
  // two failed sends with the same text apart.
  run(c.handleMessageOptionClick(MessageSelectionOption::tryAgain, failed.chat, failed.key));
  EXPECT_EQ(c.chatWidgets()[1].key, failed.key);
  run(c.handleMessageOptionClick(MessageSelectionOption::tryAgain, failed.chat, failed.key));
  EXPECT_EQ(server->received("sendChannelMessage")["input"]["text"], "lost");
  EXPECT_EQ(std::count_if(c.chatWidgets().begin(), c.chatWidgets().end(),
                          [](const SmsDisplayItem& i) { return i.isFailed; }),
            0);
  // The retried text comes back as an ordinary sent bubble at the front and only now joins
  // threadChats, which makes four.
  EXPECT_EQ(c.chatWidgets()[0].chat.message, QStringLiteral("lost"));
  EXPECT_FALSE(c.chatWidgets()[0].isFailed);
  EXPECT_EQ(c.threadChats.size(), 4u);
}

TEST_F(SmsMessagesAppSync, FailedBubbleKeysStayUniqueWhenTheListShrinks) {
  SmsMessagesController& c = make();
  open(c, QStringLiteral("sms-thread-101"));
  run(c.sendMessageInChannel(QStringLiteral("kept")));  // today's day stays the newest after the deletion
  run(c.sendMessageInChannel(QStringLiteral("to delete")));
  server->setNext("sendChannelMessage", "error");
  run(c.sendMessageInChannel(QStringLiteral("lost one")));
  // If the list has n items with this bubble in it, the key is n. Deleting one message leaves n -
  // 1, and the next failure makes it n again, so the length alone would give the same key twice.
  const QString first = c.chatWidgets()[0].key;
  // Deleting the sent message shortens the list by one: length + 1 is the first key again.
  c.handleMessageOptionClick(MessageSelectionOption::delete_, c.chatWidgets()[1].chat);
  c.handleMsgTap(c.chatWidgets()[1].chat);
  run(c.handleMsgDelete());
  server->setNext("sendChannelMessage", "error");
  run(c.sendMessageInChannel(QStringLiteral("lost two")));
  const QString second = c.chatWidgets()[0].key;
  EXPECT_NE(first, second);
  const SmsDisplayItem* firstBubble = nullptr;
  for (const auto& i : c.chatWidgets()) {
    if (i.isFailed && i.key == first) firstBubble = &i;
  }
  ASSERT_TRUE(firstBubble);
  // With a shared key this retry would take both failed bubbles away; the checks below want the
  // second one still there.
  run(c.trySendingMessageAgain(firstBubble->chat, first));
  int left = 0;
  for (const auto& i : c.chatWidgets()) left += i.isFailed ? 1 : 0;
  EXPECT_EQ(left, 1) << "the retry removed only its own bubble";
  EXPECT_TRUE(std::any_of(c.chatWidgets().begin(), c.chatWidgets().end(),
                          [&](const SmsDisplayItem& i) { return i.isFailed && i.key == second; }));
}

TEST_F(SmsMessagesAppSync, AReactionIsSentAsAMessageNamedByTheSender) {
  struct Case {
    // A first name is used alone, so Jane Doe appears as "Jane". With no first name the text
    // begins with a space and the last name.
    QString first, last, expected;
  };
  const Case cases[] = {
      {QStringLiteral("Jane"), QStringLiteral("Doe"), QString::fromUtf8("Jane sent 👍 to \"Hello\"")},
      {QString(), QStringLiteral("Doe"), QString::fromUtf8(" Doe sent 👍 to \"Hello\"")},
  };
  for (const Case& k : cases) {
    userRecord.firstName = k.first;
    userRecord.lastName = k.last;
    SmsMessagesController& c = make();
    open(c, QStringLiteral("sms-thread-102"));
    QlThreadChat target;
    target.message = QStringLiteral("Hello");
    // The emoji is sent as an ordinary message that quotes the target's text, so a target with
    // nothing but a message is enough here.
    c.reactionTarget = target;
    c.isEmojiPanelOpen = true;
    run(c.handleEmojiClick(QString::fromUtf8("👍")));
    EXPECT_EQ(core::qstr(server->received("sendChannelMessage")["input"]["text"]), k.expected);
    // Target and panel are both reset after sending, so the next emoji does not go to the same
    // message by mistake.
    EXPECT_FALSE(c.reactionTarget);
    EXPECT_FALSE(c.isEmojiPanelOpen);
    EXPECT_EQ(c.chatWidgets()[0].chat.message, k.expected);
  }
  // Without a target nothing is sent.
  SmsMessagesController& c = make();
  open(c, QStringLiteral("sms-thread-102"));
  const size_t sends = calls("sendChannelMessage");
  run(c.handleEmojiClick(QString::fromUtf8("👍")));
  EXPECT_EQ(calls("sendChannelMessage"), sends);
}

TEST_F(SmsMessagesAppSync, MarkingUnreadStopsTheAutomaticMarkingAndMarkingReadUndoesIt) {
  SmsMessagesController& c = make();
  open(c, QStringLiteral("sms-thread-103"));
  settle();
  // A copy, so the same message can be passed again after its read state in the list has changed.
  const QlThreadChat m = c.threadChats.back();
  run(c.handleMessageOptionClick(MessageSelectionOption::markUnread, m));
  EXPECT_EQ(server->received("updateReadStatus")["input"]["isRead"], false);
  EXPECT_EQ(core::qstr(server->received("updateReadStatus")["input"]["messageIds"][0]), m.messageId);
  EXPECT_FALSE(c.autoMarkRead);
  ASSERT_EQ(c.unreadChats.size(), 1u);
  EXPECT_FALSE(c.chatWidgets()[0].chat.isRead);
  const size_t marks = calls("updateUnreadCount");
  // Called directly in place of the delayed marking: while autoMarkRead is off it must send
  // nothing and leave the unread list alone, or the user's own mark would be undone.
  run(c.updateThreadUnreadCount(0));
  EXPECT_EQ(calls("updateUnreadCount"), marks);
  EXPECT_EQ(c.unreadChats.size(), 1u);
  run(c.handleMessageOptionClick(MessageSelectionOption::markRead, m));
  EXPECT_EQ(server->received("updateReadStatus")["input"]["isRead"], true);
  EXPECT_TRUE(c.unreadChats.empty());
  EXPECT_TRUE(c.chatWidgets()[0].chat.isRead);
}

TEST_F(SmsMessagesAppSync, CopyingPutsTheSelectionOnTheClipboardInSelectionOrder) {
  SmsMessagesController& c = make();
  open(c, QStringLiteral("sms-thread-long"));
  // The option only turns copy mode on. The message it was opened from is not selected yet;
  // otherwise the first tap below would take it out again.
  run(c.handleMessageOptionClick(MessageSelectionOption::copy, c.threadChats.back()));
  EXPECT_TRUE(c.isCopyMode);
  EXPECT_FALSE(c.isDeleteMode);
  const auto& t = c.threadChats;
  // Tapped as newest, third newest, second newest, an order that fits neither sort by date, so the
  // text below shows that the order of the taps is kept.
  for (size_t i : {t.size() - 1, t.size() - 3, t.size() - 2}) c.handleMsgTap(t[i]);
  c.handleMsgTap(t[t.size() - 5]);
  c.handleMsgTap(t[t.size() - 5]);  // a second tap takes it out again
  ASSERT_EQ(c.selectedMessages.size(), 3u);
  run(c.handleMsgCopy());
  ASSERT_EQ(sink.clipboard.size(), 1);
  EXPECT_EQ(sink.clipboard[0], t[t.size() - 1].message + u'\n' + t[t.size() - 3].message + u'\n' + t[t.size() - 2].message);
  EXPECT_EQ(sink.toasts, QStringList{QStringLiteral("3 Messages copied to clipboard")});
  EXPECT_FALSE(c.isCopyMode);
  EXPECT_TRUE(c.selectedMessages.empty());
}

TEST_F(SmsMessagesAppSync, DeletingRemovesTheMessagesAndALastBubbleTakesItsDaySeparator) {
  SmsMessagesController& c = make();
  open(c, QStringLiteral("sms-thread-104"));  // one message, days ago
  run(c.sendMessageInChannel(QStringLiteral("today one")));
  run(c.sendMessageInChannel(QStringLiteral("today two")));
  // One separator for the old message's day and one for today.
  ASSERT_EQ(separators(c.chatWidgets()), 2);
  // Copies, since the deletions below shorten threadChats while these messages are still needed.
  const QlThreadChat old = c.threadChats.front();
  const QlThreadChat todayOne = c.threadChats[1];

  // "No" deletes nothing; a failed request keeps the selection.
  c.handleMessageOptionClick(MessageSelectionOption::delete_, todayOne);
  c.handleMsgTap(todayOne);
  answer = false;
  run(c.handleMsgDelete());
  EXPECT_EQ(c.threadChats.size(), 3u);
  answer = true;
  // This time the dialog is answered with yes and the request fails: messages, selection and
  // delete mode stay, so the user can try again.
  server->setNext("deleteMessages", "error");
  run(c.handleMsgDelete());
  EXPECT_EQ(c.threadChats.size(), 3u);
  EXPECT_EQ(c.selectedMessages.size(), 1u);
  EXPECT_TRUE(c.isDeleteMode);
  // The confirmation does not carry over to the next attempt, which is why the dialog appears
  // again below.
  EXPECT_FALSE(c.isDeleteConfirmed);
  answer = false;  // a new attempt asks again
  run(c.handleMsgDelete());
  EXPECT_EQ(c.threadChats.size(), 3u);
  // Asked three times so far: refused, accepted with a failing request, and refused again.
  EXPECT_EQ(confirmTexts.size(), 3);
  EXPECT_EQ(confirmTexts[0], QStringLiteral("Are you sure you want to delete the selected messages?"));

  // One of two of today's: the separator stays.
  answer = true;
  run(c.handleMsgDelete());
  EXPECT_EQ(server->received("deleteMessages")["input"]["messageIds"], Json::array({todayOne.messageId.toStdString()}));
  EXPECT_EQ(c.threadChats.size(), 2u);
  EXPECT_EQ(separators(c.chatWidgets()), 2);
  EXPECT_EQ(sink.toasts.last(), QStringLiteral("1 Messages Deleted!"));
  EXPECT_FALSE(c.isDeleteMode);
  // With only the first page loaded, one deletion takes the offset below zero, so it has to be a
  // signed number.
  EXPECT_EQ(c.pageOffset, -1);
  // The only message of its day: its separator goes too.
  c.handleMessageOptionClick(MessageSelectionOption::delete_, old);
  // Nothing else was written on that day, so of the two separators only today's is left, with
  // "today two" as its one bubble.
  c.handleMsgTap(old);
  run(c.handleMsgDelete());
  EXPECT_EQ(separators(c.chatWidgets()), 1);
  EXPECT_EQ(bubbles(c.chatWidgets()), 1);
}

TEST_F(SmsMessagesAppSync, DeletingTheConversationReloadsTheThreadsAndPopsOnlyTheConversation) {
  SmsMessagesController& c = make();
  open(c, QStringLiteral("sms-thread-105"));
  answer = false;
  // A refusal must leave the user in the conversation.
  run(c.showDeleteConversationDialog());
  EXPECT_EQ(sink.conversationPops, 0);
  answer = true;
  run(c.showDeleteConversationDialog());
  // The dialog names the conversation by its title, so the thread's bare number appears formatted.
  EXPECT_EQ(confirmTexts.last(), QStringLiteral("Are you sure you want to delete conversation with\n+1 (415) 555-2000"));
  EXPECT_EQ(server->received("deleteThread")["channelId"], "sms-thread-105");
  // Only the conversation is left; popping the root would take the user out of more than that.
  EXPECT_EQ(sink.conversationPops, 1);
  EXPECT_EQ(sink.pops, 0);
}

TEST_F(SmsMessagesAppSync, OpeningReplacesTheRegisteredControllerAndGoingBackCreatesNone) {
  auto& reg = controller_features::ControllerRegistry::instance();
  SmsThreadsController& threads = *SmsThreadsController::to();
  threads.routeToSmsWithThread(threadOf(QStringLiteral("sms-thread-ACME"), QStringLiteral("ACME")));
  // A QPointer turns null when its object is destroyed, which is how the test sees that the first
  // controller is really gone.
  QPointer<SmsMessagesController> first = reg.find<SmsMessagesController>();
  ASSERT_TRUE(first);
  threads.routeToSmsWithThread(threadOf(QStringLiteral("sms-thread-106")));
  SmsMessagesController* second = reg.find<SmsMessagesController>();
  EXPECT_FALSE(first) << "the earlier controller is replaced, not kept";
  // Checked with ASSERT because the lines below dereference both pointers.
  ASSERT_TRUE(second && second->thread);
  EXPECT_EQ(second->thread->id, QStringLiteral("sms-thread-106"));
  ASSERT_TRUE(pump([&] { return !second->isLoading; }));
  EXPECT_EQ(second->threadChats.size(), 1u);

  // With no controller registered and no thread selected, going back must neither create a
  // controller nor pop anything.
  reg.remove<SmsMessagesController>();
  threads.selectedThread.reset();
  threads.goBackIfOnThread();
  EXPECT_FALSE(reg.isRegistered<SmsMessagesController>());
  EXPECT_EQ(sink.conversationPops, 0);
  // With a thread selected the same call does pop the conversation, still without touching the
  // root.
  threads.selectedThread = threadOf(QStringLiteral("sms-thread-106"));
  threads.goBackIfOnThread();
  EXPECT_EQ(sink.conversationPops, 1);
  EXPECT_EQ(sink.pops, 0);
}

TEST_F(SmsMessagesAppSync, PushedInboundSmsJoinTheOpenConversationOnceAndItsThreadRow) {
  services::ServiceClient& program = *client;
  managers::SubscriptionManager::Ports mports;
  // The real openers are used, so the messages below travel through an actual subscription to the
  // test server.
  mports.openers = managers::serviceOpeners();
  mports.isLoggedIn = [] { return services::ServiceClient::isLoggedIn(); };
  mports.userId = [&program] { return program.userId(); };
  mports.createPlayer = [] { return std::unique_ptr<media::MediaPlayer>(); };
  managers::SubscriptionManager manager(std::move(mports));
  // The instance points at a local object, so it has to be cleared before this test returns.
  managers::SubscriptionManager::setInstance(&manager);
  int pushed = 0;
  // Counts what comes out of the manager's message stream, which is the sign that the subscription
  // is up and delivering.
  QObject::connect(&manager, &managers::SubscriptionManager::messageStream, [&](const auto&) { ++pushed; });
  await(manager.initializeSubscriptions());

  SmsThreadsController& threads = *SmsThreadsController::to();
  await(threads.initThreads());
  SmsMessagesController& c = make();
  const QString id = QStringLiteral("sms-thread-60");  // in the first page of threads
  open(c, id);
  const size_t shown = c.chatWidgets().size();
  auto sms = [](const QString& mid, const QString& conversation, const char* direction, const char* text,
                const char* time) {
    // The date is the first ten characters of the current UTC time, yyyy-MM-dd, and the time of
    // day is passed separately, so all messages fall on today.
    return Json{{"userId", "u1"}, {"messageId", mid.toStdString()}, {"conversationId", conversation.toStdString()},
                {"direction", direction}, {"message", text}, {"messageFrom", "+14155550123"},
                {"contactId", nullptr}, {"contactName", nullptr},
                {"date", core::DateTime::nowUtc().toIso8601String().left(10).toStdString()}, {"time", time}};
  };
  int probes = 0;
  ASSERT_TRUE(services::testing::waitFor([&] {
    // A message published before the subscription is up may reach nobody, so probes are repeated
    // until one comes through. They name a conversation that is not open and therefore leave its
    // list alone.
    server->publish("smsCreated", sms(QStringLiteral("probe%1").arg(++probes), QStringLiteral("nowhere"), "INBOUND",
                                      "p", "10:00:00.000Z"));
    // The feed's own timers (connection, start) run on the virtual clock: move it on.
    return services::testing::waitFor([&] {
      clock.advance(std::chrono::milliseconds(100));
      return pushed > 0;
    }, 500);
  }, 30000));
  // The feed spaces its notifications in time: the clock moves while the test waits.
  auto moving = [&](const std::function<bool()>& done, int ms = 15000) {
    return services::testing::waitFor([&] {
      // Each turn of the wait moves the virtual clock by 50 ms, so timers in the feed and the
      // controller run out while real answers are awaited.
      clock.advance(std::chrono::milliseconds(50));
      return done();
    }, ms);
  };
  // Noted before the first publish, so exactly one more read request must follow however often the
  // message is sent.
  const size_t reads = calls("updateReadStatus");
  // Sent again until it is shown: the feed may be reconnecting, and a message that
  // arrives twice must be shown once.
  ASSERT_TRUE(services::testing::waitFor([&] {
    server->publish("smsCreated", sms(QStringLiteral("push-1"), id, "INBOUND", "<b>hello</b>", "10:11:12.000Z"));
    return moving([&] { return c.chatWidgets().size() == shown + 1; }, 1500);
  }, 30000)) << "pushed " << pushed;
  // Markup in a message is kept as plain characters, not stripped or turned into formatting.
  EXPECT_EQ(c.chatWidgets()[0].chat.message, QStringLiteral("<b>hello</b>"));
  EXPECT_FALSE(c.chatWidgets()[0].isMine);
  EXPECT_TRUE(c.unreadChats.empty());
  ASSERT_TRUE(moving([&] { return calls("updateReadStatus") == reads + 1; }));
  EXPECT_EQ(server->received("updateReadStatus")["input"]["messageIds"], Json::array({"push-1"}));
  // The thread row took it too.
  ASSERT_TRUE(moving([&] { return !threads.threads().empty() && threads.threads()[0].id == id; }));
  EXPECT_EQ(threads.threads()[0].lastMessage, QStringLiteral("<b>hello</b>"));

  // The same message again (another time), an outbound one and another thread's: nothing.
  server->publish("smsCreated", sms(QStringLiteral("push-1"), id, "INBOUND", "<b>hello</b>", "10:11:13.000Z"));
  server->publish("smsCreated", sms(QStringLiteral("push-2"), id, "OUTBOUND", "mine", "10:11:14.000Z"));
  server->publish("smsCreated", sms(QStringLiteral("push-3"), QStringLiteral("sms-thread-61"), "INBOUND", "other",
                                    "10:11:15.000Z"));
  // push-4 serves as a marker: it is published after the three that must be ignored, so once it is
  // shown they have had their chance to appear.
  ASSERT_TRUE(services::testing::waitFor([&] {
    server->publish("smsCreated", sms(QStringLiteral("push-4"), id, "INBOUND", "after", "10:11:16.000Z"));
    return moving([&] { return c.chatWidgets().size() == shown + 2; }, 1500);
  }, 30000));
  // Waits a little longer for stragglers; the total may then hold only push-1 and push-4 on top of
  // what was shown at the start.
  moving([] { return false; }, 400);
  EXPECT_EQ(c.chatWidgets().size(), shown + 2);
  EXPECT_EQ(c.chatWidgets()[0].chat.message, QStringLiteral("after"));

  // The controllers go before the manager that feeds them is shut down, and the instance pointer
  // is cleared last, while the manager still exists.
  registry.reset();
  await(manager.dispose());
  managers::SubscriptionManager::setInstance(nullptr);
}

}  // namespace
}  // namespace messages
