// The conversation screen offscreen on the virtual clock: the counter and the
// 160-character warning, the send button one frame after the text, the unread badge,
// the search, the selection modes, the unread view, the message overlay and the
// bubble's colours, tail, time and highlight.

#include "controller_features/messages/sms_messages/widgets/message_bubble.h"
#include "controller_features/messages/sms_messages/widgets/message_options_overlay.h"
#include "controller_features/messages/sms_messages/widgets/message_selection_widget.h"
#include "controller_features/messages/sms_messages/widgets/search_result_count_widget.h"
#include "controller_features/messages/sms_messages/widgets/sms_chat_list_model.h"
#include "controller_features/messages/sms_messages/widgets/sms_messages.h"
#include "components/icon_tap.h"
#include "components/root_host.h"
#include "controller_features/sms_ui_sink.h"
#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "scripted_chat_client.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace messages::testing {
namespace {

// Receives what the controller sends to the surrounding app, so a test can read toasts, copied
// text and the number of times the screen was left. The toast's second argument is dropped.
struct Sink : controller_features::SmsUiSink {
  QStringList toasts;
  QStringList clipboard;
  int pops = 0;
  void showToast(const QString& t, const QString&) override { toasts << t; }
  void navigateToMessageDetails() override {}
  void popRoot() override { ++pops; }
  void copyToClipboard(const QString& t) override { clipboard << t; }
};

// Puts the real controller and page on top of a scripted client and a virtual clock. A test calls
// open() first, then acts through the page, and calls flush() before it checks, since the page
// updates through queued work. Delays pass when the test advances the clock.
class SmsMessagesScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_features::setSmsUiSink(&sink);
    user.id = QStringLiteral("u1");
    user.firstName = QStringLiteral("Jane");
    // Read from the fixture at each call. The ports must be filled before open(), which hands them
    // to the controller.
    ports.user = [this] { return std::optional<auth::User>(user); };
    ports.track = [this](const QString& e) { tracked << e; };
  }
  void TearDown() override {
    // The order matters: the page holds a pointer to the controller, so it goes before the
    // registry that owns the controller. The sink is unset last, so that it is still in place
    // while both are torn down.
    page.reset();
    registry.reset();
    controller_features::setSmsUiSink(nullptr);
  }
  // Opens the screen on a conversation of `n` messages, the last `unread` of them unread.
  void open(int n = 6, int unread = 0, bool markRead = false) {
    const QDateTime start = QDateTime::currentDateTime().addDays(-2);
    for (int i = 0; i < n; ++i) {
      // Spreads the messages evenly over two days. With six of them the step is 172800 / 6 = 28800
      // s, or 8 hours, so the conversation spans more than one calendar day.
      const QDateTime at = start.addSecs(qint64(i) * 2 * 86400 / std::max(1, n));
      // The last flag marks the message as read: open(6, 2) gives m0 to m3 as read and m4 and m5
      // as unread. Items are appended, so a second open() in one test needs the list emptied
      // first.
      client.items.push_back(chatJson(QStringLiteral("m%1").arg(i), QStringLiteral("Message number %1").arg(i), at,
                                      i % 3 == 0, i < n - unread));
    }
    c = controller_features::ControllerRegistry::instance().put(std::make_unique<SmsMessagesController>(ports));
    legacy_models::QlThread t;
    t.id = QStringLiteral("t1");
    t.name = QStringLiteral("+14155552000");
    t.contactMapping.contactName = QStringLiteral("Avery Hughes");
    if (!markRead) c->isUnreadOnly = true;  // keeps the unread ones unread while the test looks
    core::spawn(c->initMessages(t));
    page = std::make_unique<SmsMessages>(c);
    page->resize(400, 700);
    RootHost::install(page.get());
    page->show();
    flush();
    if (!markRead) c->isUnreadOnly = false;
    // The flag was written directly to the controller, so its listeners are told here before the
    // page is checked.
    c->notify();
    flush();
  }
  void flush() {
    // Clock work can post Qt events and Qt events can schedule clock work, so the two are drained
    // in turn, five rounds deep, instead of once each.
    for (int i = 0; i < 5; ++i) {
      clock.flush();
      QApplication::processEvents();
    }
  }
  // Replaces the whole text in one step, so going from 159 to 160 characters is a single change to
  // the input.
  void type(const QString& text) {
    page->input()->setPlainText(text);
    flush();
  }
  // The result is in the coordinates of the list's viewport, so mouse events must be sent to the
  // viewport and not to the list.
  QPoint centreOf(int row) { return page->list()->visualRect(page->model()->index(row)).center(); }
  int lastBubbleRow() {
    for (int r = page->model()->rowCount() - 1; r >= 0; --r) {
      // The model also holds rows that are not message bubbles, so the last row cannot simply be
      // taken. Gives -1 when there is no bubble.
      if (page->model()->itemAt(r)->isBubble()) return r;
    }
    return -1;
  }

  // Starts at the present time, milliseconds times 1000 giving microseconds, so the dates that
  // open() takes from the system agree with the virtual clock.
  core::time::VirtualClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
  core::time::ScopedClock scoped{clock};
  // Held by pointer so that TearDown can destroy it at a chosen moment, before the fixture's other
  // members go.
  std::unique_ptr<controller_features::ScopedControllerRegistry> registry =
      std::make_unique<controller_features::ScopedControllerRegistry>();
  ScriptedChatClient client;
  Sink sink;
  auth::User user;
  SmsMessagesController::Ports ports;
  QStringList tracked;
  SmsMessagesController* c = nullptr;
  std::unique_ptr<SmsMessages> page;
};

TEST_F(SmsMessagesScreen, TheCounterCountsUnitsAndSegmentsAndTheWarningShowsOncePerCrossing) {
  open();
  EXPECT_EQ(page->counterText(), QStringLiteral("0 / 0"));
  type(QString(159, u'a'));
  EXPECT_EQ(page->counterText(), QStringLiteral("159 / 1"));
  EXPECT_FALSE(page->warning());
  type(QString(160, u'a'));
  EXPECT_EQ(page->counterText(), QStringLiteral("160 / 1"));
  // Kept to compare identity: at 161 characters the very same widget must still be there, not a
  // new one that looks alike.
  QWidget* first = page->warning();
  ASSERT_TRUE(first);
  type(QString(161, u'a'));
  EXPECT_EQ(page->counterText(), QStringLiteral("161 / 2"));
  EXPECT_EQ(page->warning(), first) << "no second warning above 160";
  // 3999 ms is the last moment the warning may show; one more makes it 4 s.
  clock.advance(std::chrono::milliseconds(3999));
  EXPECT_TRUE(page->warning());
  clock.advance(std::chrono::milliseconds(1));
  flush();
  EXPECT_FALSE(page->warning()) << "gone after 4 s";
  // Dropping below 160 arms the warning again, so the next line counts as a new crossing.
  type(QString(159, u'a'));
  type(QString(160, u'a'));
  ASSERT_TRUE(page->warning()) << "crossing 160 again shows it again";
  // Closed early: the timer later finds nothing to remove.
  auto* close = page->warning()->findChild<QWidget*>(QStringLiteral("warningClose"));
  ASSERT_TRUE(close);
  QTest::mouseClick(close, Qt::LeftButton);
  flush();
  EXPECT_FALSE(page->warning());
  // Goes past the 4 s at which the closed warning's own timer would fire.
  clock.advance(std::chrono::seconds(5));
  flush();
  EXPECT_FALSE(page->warning());
  // UTF-16 units and the segments of 3GPP: 80 euro signs are 80 units in one message.
  type(QString::fromUtf8("€").repeated(80));
  EXPECT_EQ(page->counterText(), QStringLiteral("80 / 1"));
  // Each emoji is two UTF-16 units, so 36 of them count 72. Such text goes out as 16-bit
  // characters, 70 to a single message, so 72 needs two segments.
  type(QString::fromUtf8("😀").repeated(36));
  EXPECT_EQ(page->counterText(), QStringLiteral("72 / 2"));
}

TEST_F(SmsMessagesScreen, SendIsEnabledOneFrameAfterTheTextAndEnterSends) {
  open();
  EXPECT_FALSE(page->isSendEnabled());
  page->input()->setPlainText(QStringLiteral("H"));
  // Handles the Qt events but does not flush the virtual clock, which is where the frame that
  // enables the button waits.
  QApplication::processEvents();
  EXPECT_FALSE(page->isSendEnabled()) << "not before the frame";
  flush();
  EXPECT_TRUE(page->isSendEnabled());
  page->input()->setPlainText(QStringLiteral("Hello there"));
  flush();
  const int rows = page->model()->rowCount();
  page->input()->setFocus();
  QTest::keyClick(page->input(), Qt::Key_Return);
  flush();
  EXPECT_TRUE(page->input()->toPlainText().isEmpty());
  // A lower bound, because the list can also gain rows that are not bubbles; the checks below pin
  // down the last row itself.
  ASSERT_GE(page->model()->rowCount(), rows + 1);
  ASSERT_EQ(size_t(page->model()->rowCount()), c->chatWidgets().size());
  ASSERT_TRUE(page->model()->itemAt(page->model()->rowCount() - 1));
  EXPECT_EQ(page->model()->itemAt(page->model()->rowCount() - 1)->chat.message, QStringLiteral("Hello there"));
  EXPECT_TRUE(tracked.contains(QStringLiteral("Click OnSendMessage")));
  // The scroll to the end happens shortly after sending, so a little virtual time has to pass
  // before the bar is read.
  clock.advance(std::chrono::milliseconds(60));
  flush();
  QScrollBar* bar = page->list()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum()) << "the newest message is in view";
  flush();
  EXPECT_FALSE(page->isSendEnabled()) << "an empty field sends nothing";
  // Return on the now empty field must not reach the client, so the count of sent messages stays
  // at one.
  QTest::keyClick(page->input(), Qt::Key_Return);
  flush();
  EXPECT_EQ(client.sent, 1);
}

TEST_F(SmsMessagesScreen, TheBadgeShowsUnreadUpTo99) {
  struct Case {
    int unread;
    QString text;
  };
  // 99 is the last count shown as it is and 100 the first to become "99+". The empty text stands
  // for no badge at all.
  for (const Case& k : {Case{0, QString()}, Case{99, QStringLiteral("99")}, Case{100, QStringLiteral("99+")}}) {
    // The old page points to the previous controller, so it has to go before open() puts a new one
    // in the registry.
    page.reset();
    client.items = Json::array();
    open(120, k.unread);
    if (k.text.isEmpty()) {
      EXPECT_FALSE(page->badge());
    } else {
      ASSERT_TRUE(page->badge()) << k.unread;
      EXPECT_EQ(page->badge()->accessibleName(), QStringLiteral("unreadCount ") + k.text);
    }
  }
  EXPECT_EQ(SmsMessages::badgeText(100), QStringLiteral("99+"));
}

TEST_F(SmsMessagesScreen, SearchKeepsTheConversationUntilTextThenShowsResultsAfterTwoSeconds) {
  open();
  page->openSearch();
  flush();
  EXPECT_TRUE(page->searchField()->isVisible());
  EXPECT_TRUE(page->inputArea()->isVisible()) << "an empty search keeps the input";
  EXPECT_EQ(page->area(), SmsMessages::Area::list);
  // Typed key by key, so the search sees a series of changes and must wait 2 s from the last one.
  QTest::keyClicks(page->searchField(), QStringLiteral("number 4"));
  flush();
  // Typing hides the input and shows the loading view right away, long before the search itself
  // runs.
  EXPECT_FALSE(page->inputArea()->isVisible());
  EXPECT_EQ(page->area(), SmsMessages::Area::loading);
  clock.advance(std::chrono::milliseconds(1999));
  flush();
  EXPECT_EQ(page->area(), SmsMessages::Area::loading);
  clock.advance(std::chrono::milliseconds(1));
  flush();
  EXPECT_EQ(page->area(), SmsMessages::Area::list);
  ASSERT_TRUE(page->resultCount()->isVisible());
  // The six messages end in 0 to 5, so "number 4" matches exactly one.
  EXPECT_EQ(page->resultCount()->text(), QStringLiteral("Showing 1 results"));
  // Added to the text already there: the search is now for "number 4zzz", which no message
  // contains.
  QTest::keyClicks(page->searchField(), QStringLiteral("zzz"));
  clock.advance(std::chrono::seconds(2));
  flush();
  EXPECT_EQ(page->area(), SmsMessages::Area::noResult);
  page->back();  // leaves search mode
  // Lets enough time pass for a late search to run, and shows that it does not bring the results
  // back.
  clock.advance(std::chrono::seconds(2));
  flush();
  EXPECT_FALSE(c->isSearchMode);
  EXPECT_EQ(page->area(), SmsMessages::Area::list);
  EXPECT_TRUE(page->inputArea()->isVisible());
}

TEST_F(SmsMessagesScreen, CopyShowsCancelAndTheBarOnlyOnceABubbleIsTapped) {
  open();
  const int row = lastBubbleRow();
  QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, centreOf(row));
  flush();
  ASSERT_TRUE(page->overlay());
  // Choosing the entry also closes the overlay and replaces the input with the copy mode.
  ASSERT_TRUE(page->overlay()->click(QStringLiteral("Copy Message")));
  flush();
  EXPECT_TRUE(c->isCopyMode);
  EXPECT_FALSE(page->overlay());
  EXPECT_EQ(page->appBarActions(), QStringList{QStringLiteral("Cancel")});
  EXPECT_FALSE(page->inputArea()->isVisible());
  EXPECT_FALSE(page->selectionBar()->isVisible());
  // In copy mode a left click selects the bubble, and the bar appears with the first selection.
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, centreOf(row));
  flush();
  ASSERT_TRUE(page->selectionBar()->isVisible());
  EXPECT_EQ(page->selectionBar()->text(), QStringLiteral("1 selected"));
  // A right click in a selection mode opens nothing.
  QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, centreOf(row));
  flush();
  EXPECT_FALSE(page->overlay());
  // The bar's button copies the selected text and ends the mode, which brings the input back.
  page->selectionBar()->action()->click();
  flush();
  EXPECT_EQ(sink.clipboard, QStringList{page->model()->itemAt(row)->chat.message});
  EXPECT_FALSE(c->isCopyMode);
  EXPECT_TRUE(page->inputArea()->isVisible());
}

TEST_F(SmsMessagesScreen, TheOverlayFollowsTheBubbleAndOffersWhatTheMessageAllows) {
  open(6, 2);
  SmsChatListModel* m = page->model();
  int received = -1;
  int receivedUnread = -1;
  int mine = -1;
  for (int r = 0; r < m->rowCount(); ++r) {
    const SmsDisplayItem* i = m->itemAt(r);
    if (!i->isBubble()) continue;
    // Own messages are sorted out first, since their read state does not matter here. Each
    // variable ends up with the last row of its kind.
    if (i->isMine) mine = r;
    else if (i->chat.isRead) received = r;
    else receivedUnread = r;
  }
  ASSERT_GE(received, 0);
  ASSERT_GE(receivedUnread, 0);
  ASSERT_GE(mine, 0);
  const QStringList reactions{QStringLiteral("White Heavy Check Mark"), QStringLiteral("Eyes"),
                              QStringLiteral("Raising Hands"), QStringLiteral("Add emoji")};
  QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, centreOf(receivedUnread));
  flush();
  ASSERT_TRUE(page->overlay());
  const QStringList unreadEntries =
      reactions + QStringList{QStringLiteral("Copy Message"), QStringLiteral("Mark Read"), QStringLiteral("Delete")};
  EXPECT_EQ(page->overlay()->entries(), unreadEntries);
  // The bubble's colour follows the read state: green-tinted while unread, and the pale grey of a
  // read one after Mark Read below.
  EXPECT_EQ(MessageBubble::bubbleColor(*m->itemAt(receivedUnread), false), QColor(0xD9, 0xF2, 0xEB));
  ASSERT_TRUE(page->overlay()->click(QStringLiteral("Mark Read")));
  flush();
  EXPECT_EQ(MessageBubble::bubbleColor(*m->itemAt(receivedUnread), false), QColor(0xF8, 0xF9, 0xFC));
  QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, centreOf(receivedUnread));
  flush();
  ASSERT_TRUE(page->overlay());
  EXPECT_TRUE(page->overlay()->entries().contains(QStringLiteral("Mark Unread")));
  // A second bubble takes the overlay; an own message has no read marks.
  const quint64 before = page->overlay()->bubble();
  QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, centreOf(mine));
  flush();
  ASSERT_TRUE(page->overlay());
  // The overlay knows its bubble by id, so a different id shows that it moved to the other message
  // and was not merely left open.
  EXPECT_NE(page->overlay()->bubble(), before);
  const QStringList mineEntries = reactions + QStringList{QStringLiteral("Copy Message"), QStringLiteral("Delete")};
  EXPECT_EQ(page->overlay()->entries(), mineEntries);
  EXPECT_EQ(MessageBubble::bubbleColor(*m->itemAt(mine), false), QColor(0xF1, 0xED, 0xFF));
  // With the emoji panel open, a right click closes it and opens the overlay.
  c->controlEmojiPanel();
  flush();
  EXPECT_TRUE(page->emojiPanel()->isVisible());
  EXPECT_FALSE(page->overlay());
  QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, centreOf(received));
  flush();
  EXPECT_FALSE(c->isEmojiPanelOpen);
  EXPECT_TRUE(page->overlay());
  // A reaction from the bar closes the overlay and sends the reaction.
  ASSERT_TRUE(page->overlay()->click(QStringLiteral("Eyes")));
  flush();
  EXPECT_FALSE(page->overlay());
  // The reaction travels as an ordinary message at the end of the list, quoting the text it
  // answers. "Jane" is the first name from the user port.
  EXPECT_TRUE(page->model()->itemAt(page->model()->rowCount() - 1)->chat.message.startsWith(
      QString::fromUtf8("Jane sent 👀 to \"")));
  QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, centreOf(received));
  flush();
  ASSERT_TRUE(page->overlay());
  // A tap outside closes it.
  QTest::mouseClick(page.get(), Qt::LeftButton, {}, QPoint(5, 75));
  flush();
  EXPECT_FALSE(page->overlay());
}

TEST_F(SmsMessagesScreen, TheUnreadViewListsOnlyUnreadAndBackReturnsToTheConversation) {
  open(6, 3);
  page->showUnreadMessages();
  flush();
  EXPECT_EQ(page->area(), SmsMessages::Area::unread);
  int bubbles = 0;
  // Rows that are not bubbles are skipped, so the sum is the number of messages: m3, m4 and m5 of
  // the six.
  for (int r = 0; r < page->model()->rowCount(); ++r) bubbles += page->model()->itemAt(r)->isBubble() ? 1 : 0;
  EXPECT_EQ(bubbles, 3);
  EXPECT_FALSE(page->inputArea()->isVisible());
  EXPECT_EQ(page->appBarActions(), (QStringList{QStringLiteral("unreadReset"), QStringLiteral("conversationMenu")}));
  // No overlay in the unread view.
  QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, centreOf(lastBubbleRow()));
  flush();
  EXPECT_FALSE(page->overlay());
  // Back has two levels: in the unread view it returns to the conversation, and the sink's popRoot
  // must not be called.
  page->back();
  flush();
  EXPECT_EQ(page->area(), SmsMessages::Area::list);
  EXPECT_EQ(sink.pops, 0) << "back left the unread view, not the screen";
  EXPECT_TRUE(page->inputArea()->isVisible());
}

TEST_F(SmsMessagesScreen, MessagesArePlainTextAndALongOneWraps) {
  open(1);
  const QString tagged = QStringLiteral("<b>x</b>");
  QTextLayout layout;
  // The tags must come through as eight literal characters; read as rich text, the layout would
  // hold just "x".
  MessageBubble::layoutText(&layout, tagged, 200, {}, false);
  EXPECT_EQ(layout.text(), tagged);
  EXPECT_EQ(layout.lineCount(), 1);
  // Ten thousand characters without a blank still wrap, in many lines of the box's width.
  SmsDisplayItem item;
  // Without a blank there is no word boundary to break at, so the lines have to be cut inside the
  // word.
  item.chat.message = QString(10000, u'w');
  item.chat.messageTime = core::DateTime::local(2024, 3, 5, 14, 5);
  QTextLayout long_;
  const auto g = MessageBubble::layout(item, 400, {}, &long_);
  EXPECT_GT(long_.lineCount(), 100);
  // The extra pixel allows for rounding between the fractional line widths and the bubble's box.
  for (int i = 0; i < long_.lineCount(); ++i) EXPECT_LE(long_.lineAt(i).naturalTextWidth(), g.text.width() + 1);
  // A right-to-left mark in the text leaves the time line where it is.
  SmsDisplayItem rtl = item;
  // U+200F is strongly right-to-left, so a direction guessed from the text would flip the
  // paragraph and move the time to the other side.
  rtl.chat.message = QString(QChar(0x200F)) + QStringLiteral("hello");
  QTextLayout a;
  QTextLayout b;
  item.chat.message = QStringLiteral("hello");
  EXPECT_EQ(MessageBubble::layout(rtl, 400, {}, &a).timeRect.left(), MessageBubble::layout(item, 400, {}, &b).timeRect.left());
}

TEST(MessageBubble, ColoursTailTimeAndHighlight) {
  SmsDisplayItem i;
  i.chat.isRead = false;
  EXPECT_EQ(MessageBubble::bubbleColor(i, true), QColor(0xD9, 0xF2, 0xEB)) << "unread wins over selected";
  i.chat.isRead = true;
  // Read and selected: the selection colour appears only once the unread colour no longer applies.
  EXPECT_EQ(MessageBubble::bubbleColor(i, true), QColor(0xFA, 0xEC, 0xD8));
  EXPECT_EQ(MessageBubble::bubbleColor(i, false), QColor(0xF8, 0xF9, 0xFC));
  i.isMine = true;
  EXPECT_EQ(MessageBubble::bubbleColor(i, false), QColor(0xF1, 0xED, 0xFF));

  // The tail's points as the table draws them.
  const QPainterPath mine = MessageBubbleCustomPainter::path(true);
  EXPECT_EQ(mine.elementAt(0), QPointF(-25, -18));
  EXPECT_EQ(mine.currentPosition(), QPointF(-25, -18)) << "closed";
  const QRectF mb = mine.boundingRect();
  // From x -45 to -15 and y -18 to -8. The point (-18, -15) tested below lies inside this box but
  // outside the fill, which is what tells the arc's direction apart.
  EXPECT_EQ(mb, QRectF(-45, -18, 30, 10));
  EXPECT_TRUE(mine.contains(QPointF(-30, -12)));
  EXPECT_FALSE(mine.contains(QPointF(-18, -15))) << "the counter-clockwise arc bulges down and left";
  const QPainterPath received = MessageBubbleCustomPainter::path(false);
  // The received tail mirrors the own one with x' = 43 - x: the start -25 becomes 68, and the test
  // points -30 and -18 become 73 and 61. The y values stay the same.
  EXPECT_EQ(received.elementAt(0), QPointF(68, -18));
  EXPECT_EQ(received.boundingRect(), QRectF(58, -18, 30, 10));
  EXPECT_TRUE(received.contains(QPointF(73, -12)));
  EXPECT_FALSE(received.contains(QPointF(61, -15))) << "the clockwise arc bulges down and right";

  // Midnight's hour is shown as 12, not 0, and 14 becomes 02: two digits with a lower-case suffix.
  EXPECT_EQ(MessageBubble::time(core::DateTime::local(2024, 3, 5, 0, 30)), QStringLiteral("12:30 am"));
  EXPECT_EQ(MessageBubble::time(core::DateTime::local(2024, 3, 5, 14, 5)), QStringLiteral("02:05 pm"));

  struct Case {
    QString message, keyword;
    qsizetype start, length;
  };
  // The last two cases guard against searching a lower-cased copy. There each "İ" takes two units,
  // so "stan" would be found at 2 and 5, while in the text as written it starts at 1 and 3.
  const Case cases[] = {
      {QStringLiteral("Hello there, hello"), QStringLiteral("hello"), 0, 5},  // the first, in another case
      {QStringLiteral("say HELLO"), QStringLiteral("hello"), 4, 5},
      {QStringLiteral("nothing"), QStringLiteral("zz"), -1, 0},
      // Lower-casing "İ" gives two units; the span is found in the text as written.
      {QString::fromUtf8("İstanbul trip to stan"), QStringLiteral("stan"), 1, 4},
      {QString::fromUtf8("İİ stan"), QStringLiteral("stan"), 3, 4},
  };
  for (const Case& k : cases) {
    const auto [start, length] = MessageBubble::highlightSpan(k.message, k.keyword);
    EXPECT_EQ(start, k.start) << k.message.toStdString();
    // With -1 there is no span, so the length is not checked.
    if (start >= 0) {
      EXPECT_EQ(length, k.length);
      // Cuts the span out of the original text, which proves that start and length fit it and not
      // a converted copy.
      EXPECT_EQ(k.message.mid(start, length).compare(k.keyword, Qt::CaseInsensitive), 0);
    }
  }
}

}  // namespace
}  // namespace messages::testing
