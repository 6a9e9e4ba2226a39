// The log viewer page over its model: the title, the bar's controls per mode, the match
// counter and highlights, the quick-add chips, the scroll button and the messages.
// Screenshots of both viewers (plain, searching, filtering) go to build/screenshots/logging/.
#include "features/logging/presentation/pages/log_viewer_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "components/app_fonts.h"
#include "core/time/virtual_clock.h"

#include <QScrollBar>

namespace logging {
namespace {

// Pending events run first so that the picture shows the latest state. KQ_SCREENSHOT_DIR overrides
// the target folder, and the result of saving is ignored, so a folder that cannot be written fails
// no test.
void save(QWidget* w, const QString& name) {
  QApplication::processEvents();
  const QString dir = qEnvironmentVariable(
      "KQ_SCREENSHOT_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/logging"));
  QDir().mkpath(dir);
  w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// Allows up to 500 waits of 10 ms, about five seconds, with the event loop running in between. The
// condition is asked once more at the end, even after a success, so it must have no side effects.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
  return done();
}

// Three messages of 5, 3 and 3 lines, each closed by a dashed line, with no newline at the end, so
// splitting gives exactly 11 lines. INVITE occurs three times; the search and filter counts below
// depend on this.
const QString kSip = QStringLiteral(
    " 2026-12-18 09:00:00.000001,  → INVITE sip:600@127.0.0.1 SIP/2.0\n"
    " 2026-12-18 09:00:00.000002,  Via: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bK123\n"
    " 2026-12-18 09:00:00.000003,  From: <sip:alice@127.0.0.1>;tag=abc\n"
    " 2026-12-18 09:00:00.000004,  CSeq: 2 INVITE\n"
    " 2026-12-18 09:00:00.000005,  -----\n"
    " 2026-12-18 09:00:00.100001,  ← SIP/2.0 200 OK\n"
    " 2026-12-18 09:00:00.100002,  CSeq: 2 INVITE\n"
    " 2026-12-18 09:00:00.100003,  -----\n"
    " 2026-12-18 09:00:01.000001,  → REGISTER sip:127.0.0.1 SIP/2.0\n"
    " 2026-12-18 09:00:01.000002,  CSeq: 3 REGISTER\n"
    " 2026-12-18 09:00:01.000003,  -----");
// Five lines, two of them with CallBloc and one with AppBloc, and none with both. The match and
// filter counts below rest on that.
const QString kApp = QStringLiteral(
    " 2026-12-18 09:00:00.000001, AppBloc: started\n"
    " 2026-12-18 09:00:00.100000, CallBloc: OnCallEvent outgoing 600\n"
    " 2026-12-18 09:00:00.200000, CallManager: call 1 connecting\n"
    " 2026-12-18 09:00:01.000000, RegistrationManager: registered\n"
    " 2026-12-18 09:00:02.000000, CallBloc: OnCallEvent ended");

class LogViewerPageTest : public ::testing::Test {
 protected:
  LogViewerPageTest() { AppFonts::load(); }
  // Writes the text to a file and also hands it to the model directly. The file name matters too,
  // because the title is made from it.
  std::unique_ptr<LogViewerPage> open(ViewerKind kind, const QString& text) {
    const QString path = dir.filePath(kind == ViewerKind::Sip ? QStringLiteral("SIP_2026_12_18_09") : QStringLiteral("APP_2026_12_18_09"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    f.close();
    LogViewerPorts ports;
    ports.setClipboard = [this](const QString& t) { clipboard = t; };
    ports.downloadsFolder = [this] { return dir.path(); };
    // The model needs its ports before the page exists, so the message port captures a shared slot
    // that is filled once the page is built. Until then the slot is null and messages are dropped.
    auto page = std::make_shared<LogViewerPage*>(nullptr);
    ports.showMessage = [page](const QString& t, bool e, int ms) {
      if (*page) (*page)->showMessage(t, e, ms);
    };
    auto p = std::make_unique<LogViewerPage>(new LogViewerModel(kind, text, path, ports));
    *page = p.get();
    p->resize(800, 600);
    p->show();
    QApplication::processEvents();
    return p;
  }
  // Finds a button by its object name and gives null when there is none. Check the result first
  // where a button may be absent, as with the chip of a tag.
  QToolButton* tool(QWidget* w, const char* name) { return w->findChild<QToolButton*>(QString::fromLatin1(name)); }
  QTemporaryDir dir;
  QString clipboard;
};

TEST_F(LogViewerPageTest, SipViewerPlainSearchAndFilter) {
  auto p = open(ViewerKind::Sip, kSip);
  EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("title"))->toolTip(), QStringLiteral("SIP-LOG SIP_2026_12_18_09"));
  // Message lines keep their timestamps; the other lines show indented without them.
  const QStringList shown = p->shownText().split(u'\n');
  // Stops the test on a wrong count, because the checks below index into the list.
  ASSERT_EQ(shown.size(), 11);
  EXPECT_EQ(shown[0], kSip.split(u'\n')[0]);
  // Thirty spaces match the width of the removed prefix: a leading space, 10 for the date, a
  // space, 15 for the time, a comma and two spaces. The text therefore stays in the column it had.
  EXPECT_EQ(shown[1], QString(30, u' ') + QStringLiteral("Via: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bK123"));
  EXPECT_EQ(shown[4], QString(30, u' ') + QStringLiteral("-----"));
  EXPECT_FALSE(p->findChild<QWidget*>(QStringLiteral("searchBar"))->isVisible());
  EXPECT_FALSE(tool(p.get(), "scrollToBottom")->isVisible());
  save(p.get(), QStringLiteral("sip_viewer_plain"));

  tool(p.get(), "barButton")->click();
  EXPECT_TRUE(p->findChild<QWidget*>(QStringLiteral("searchBar"))->isVisible());
  EXPECT_EQ(tool(p.get(), "barButton")->toolTip(), QStringLiteral("Hide search"));
  EXPECT_EQ(p->input()->placeholderText(), QStringLiteral("Search in logs..."));
  // With no search text there is no match to move to, so the button is disabled until matches
  // arrive.
  EXPECT_FALSE(tool(p.get(), "next")->isEnabled());
  QTest::keyClicks(p->input(), QStringLiteral("invite"));
  // The lower-case text finds the upper-case INVITE in two CSeq lines and one request line, as
  // case is ignored by default.
  ASSERT_TRUE(waitFor([&] { return p->model()->matchPositions().size() == 3; }));
  auto* counter = p->findChild<QLabel*>(QStringLiteral("counter"));
  // Waited for separately, since the label may follow the model's result a little later.
  ASSERT_TRUE(waitFor([&] { return counter->text() == QStringLiteral("1/3"); }));
  EXPECT_TRUE(tool(p.get(), "next")->isEnabled());
  // Moving wraps at both ends: back from 1 goes to 3, then forward goes to 1 and on to 2.
  tool(p.get(), "previous")->click();
  EXPECT_EQ(counter->text(), QStringLiteral("3/3"));
  tool(p.get(), "next")->click();
  tool(p.get(), "next")->click();
  EXPECT_EQ(counter->text(), QStringLiteral("2/3"));
  // The lines holding a match show as written, with every match highlighted.
  EXPECT_EQ(p->textArea()->extraSelections().size(), 3);
  for (const auto& sel : p->textArea()->extraSelections())
    EXPECT_EQ(sel.cursor.selectedText().toLower(), QStringLiteral("invite"));
  EXPECT_EQ(p->shownText().split(u'\n')[3], kSip.split(u'\n')[3]);
  EXPECT_EQ(tool(p.get(), "case")->toolTip(), QStringLiteral("Case sensitive OFF"));
  save(p.get(), QStringLiteral("sip_viewer_search"));

  tool(p.get(), "filterMode")->click();
  EXPECT_EQ(p->input()->placeholderText(), QStringLiteral("Add filter tag..."));
  EXPECT_FALSE(counter->isVisible());
  EXPECT_TRUE(p->textArea()->extraSelections().isEmpty());
  // The chip adds its tag and is then disabled, so the same tag cannot be added twice from here.
  // Chips of other tags stay usable.
  tool(p.get(), "quick_REGISTER")->click();
  EXPECT_FALSE(tool(p.get(), "quick_REGISTER")->isEnabled());
  EXPECT_TRUE(tool(p.get(), "quick_INVITE")->isEnabled());
  EXPECT_NE(tool(p.get(), "tag_REGISTER"), nullptr);
  // The filter keeps whole messages: REGISTER is in two lines only, yet the closing dashed line of
  // that message stays too, which makes three.
  EXPECT_EQ(p->model()->currentContent().split(u'\n').size(), 3);
  save(p.get(), QStringLiteral("sip_viewer_filter"));
  // Clicking a tag removes it. With no tags left the full text is back and the quick chip is
  // enabled again.
  tool(p.get(), "tag_REGISTER")->click();
  EXPECT_TRUE(tool(p.get(), "quick_REGISTER")->isEnabled());
  EXPECT_EQ(p->model()->currentContent(), kSip);

  // Copy and the messages at the bottom.
  p->textArea()->selectAll();
  tool(p.get(), "copy")->click();
  // What is copied is the text as displayed, with its indentation, and not the raw log.
  EXPECT_EQ(clipboard, p->shownText());
  EXPECT_EQ(p->message(), QStringLiteral("Text copied to clipboard"));
}

TEST_F(LogViewerPageTest, AppViewerPlainSearchAndFilterAndTheScrollButton) {
  auto p = open(ViewerKind::App, kApp);
  EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("title"))->toolTip(), QStringLiteral("APP LOG - APP_2026_12_18_09"));
  // Here the timestamp stays, and the line gets one more leading space than the single one in the
  // log.
  EXPECT_EQ(p->shownText().split(u'\n')[0], QStringLiteral("  2026-12-18 09:00:00.000001, AppBloc: started"));
  save(p.get(), QStringLiteral("app_viewer_plain"));

  tool(p.get(), "barButton")->click();
  QTest::keyClicks(p->input(), QStringLiteral("CallBloc"));
  ASSERT_TRUE(waitFor([&] { return p->model()->matchPositions().size() == 2; }));
  QApplication::processEvents();
  save(p.get(), QStringLiteral("app_viewer_search"));

  tool(p.get(), "filterMode")->click();
  // The spaces around the tag are trimmed before it is added, as the tag list below shows.
  QTest::keyClicks(p->input(), QStringLiteral("  AppBloc "));
  QTest::keyClick(p->input(), Qt::Key_Return);
  EXPECT_TRUE(p->input()->text().isEmpty());
  tool(p.get(), "quick_CallBloc")->click();
  EXPECT_EQ(p->model()->filterTags(), (QStringList{QStringLiteral("AppBloc"), QStringLiteral("CallBloc")}));
  // Tags are alternatives: one AppBloc line and two CallBloc lines make three. If a line had to
  // hold both tags, none would remain.
  EXPECT_EQ(p->model()->currentContent().split(u'\n').size(), 3);
  save(p.get(), QStringLiteral("app_viewer_filter"));

  p->model()->setAutoScroll(false);
  EXPECT_TRUE(tool(p.get(), "scrollToBottom")->isVisible());
  p->model()->setAutoScroll(true);
  EXPECT_FALSE(tool(p.get(), "scrollToBottom")->isVisible());
}

// The scroll to the end takes 200 ms and the jump to a match 300 ms, both easing out:
// on the way the text area is neither where it was nor already there.
TEST_F(LogViewerPageTest, TheScrollToTheEndAndTheJumpToAMatchAreAnimated) {
  // Starts at the present time in microseconds, hence the factor of 1000. Both clock objects are
  // declared before the page, so they are still there when the page is destroyed.
  core::time::VirtualClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
  core::time::ScopedClock scoped{clock};
  QString text;
  for (int i = 0; i < 3000; ++i)
    text += QStringLiteral(" 2026-12-18 09:00:00.%1, CallManager: line %2%3\n")
                .arg(i, 6, 10, QLatin1Char('0'))
                .arg(i)
                .arg(i == 1500 ? QStringLiteral(" needle") : QString());
  auto p = open(ViewerKind::App, text);
  // Each turn moves the virtual clock by 50 ms and runs the event loop for 5 real ms, so 400 turns
  // cover 20 virtual seconds in about two real ones.
  const auto moving = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      clock.advance(std::chrono::milliseconds(50));
      QTest::qWait(5);
    }
    return done();
  };
  QScrollBar* bar = p->textArea()->verticalScrollBar();
  // The maximum must be above zero as well: before the text is laid out, value and maximum could
  // both be 0 and the wait would end too early.
  ASSERT_TRUE(moving([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
  const int end = bar->maximum();
  p->model()->setAutoScroll(false);
  // Moves the clock, lets the page react and returns the scroll position. Passing 0 reads the
  // position just after a call, with no time gone by.
  const auto at = [&](int ms) {
    clock.advance(std::chrono::milliseconds(ms));
    QApplication::processEvents();
    return bar->value();
  };

  bar->setValue(0);
  p->model()->scrollToEnd();
  EXPECT_LT(at(0), end / 10) << "at once";
  const int halfway = at(100);
  // A scroll at constant speed would be near the middle after 100 of its 200 ms; being clearly
  // past it shows the fast start.
  EXPECT_GT(halfway, end / 2) << "easing out: past the middle at half time";
  EXPECT_LT(halfway, end);
  EXPECT_EQ(at(100), end) << "there after 200 ms";

  tool(p.get(), "barButton")->click();
  QTest::keyClicks(p->input(), QStringLiteral("needle"));
  ASSERT_TRUE(moving([&] { return p->model()->matchPositions().size() == 1; }));
  // The condition is never true, so all 400 turns run and any animation still under way has ended
  // before the position is read.
  moving([] { return false; });  // the search's own jump is over
  // The place where the search came to rest serves as the expected target, so no scroll position
  // has to be worked out from line heights.
  const int match = bar->value();
  const int last = bar->maximum();  // the chunk with the match
  // The jump needs room on both sides: with the match at either end of the range, the comparisons
  // below could not tell moving from standing still.
  ASSERT_GT(match, 0);
  ASSERT_LT(match, last);
  bar->setValue(last);
  p->model()->jumpToCurrentMatch();
  // This jump goes upwards, so the start is the larger value. With a match at 1000 and an end at
  // 2000, the bar must still be above 1900 before any time has passed.
  EXPECT_GT(at(0), match + (last - match) * 9 / 10) << "at once";
  const int between = at(150);
  EXPECT_LT(between, last);
  EXPECT_GT(between, match);
  EXPECT_EQ(at(150), match) << "there after 300 ms";
}

}  // namespace
}  // namespace logging
