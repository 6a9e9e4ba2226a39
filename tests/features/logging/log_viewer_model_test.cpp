// The log viewer's model: chunks and their start offsets, the two filter rules, the
// search and its navigation, the line formatting, and on the virtual clock the periodic
// reads, their failures, the delayed scroll, reload, save of a filtered view and copy.
#include "features/logging/presentation/bloc/log_viewer_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "log_test_files.h"
#include "loggers/log_output.h"
#include "../../utils/qstring_printer.h"

namespace logging {
namespace {

using namespace std::chrono_literals;
using kqtest::waitUntil;

// Tests the text work behind the log viewer first through static functions (chunking, filtering,
// matching and formatting) and then through a live model that follows a file. In the live tests a
// virtual clock fires the timers while waitUntil() runs the real event loop for reads and searches
// that finish off it. A test therefore advances the clock first and then waits for the model to
// become idle. The fixture's ports record messages, clipboard text and scroll requests instead of
// showing them, and those records are what the tests compare.
QString lines(int count, int width, QChar c = u'x') {
  QStringList out;
  for (int i = 0; i < count; ++i) out << QString(width, c);
  return out.join(u'\n');
}

// Text is cut at line breaks into chunks of up to 50,000 characters, and each start is an offset
// in the original text. A line with its break takes 100 characters in the second case, so 500
// lines make 49,999 without the last break and a 501st would not fit: 1,200 lines give 500, 500
// and 200. A longer single line is never split, and leading empty lines are skipped, which is why
// the fifth case starts at 3.
TEST(LogViewerChunksTest, ChunksKeepTheirStartsInTheShownText) {
  struct Case {
    QString text;
    int chunks;
    std::vector<qsizetype> starts;
  } cases[] = {
      {QString(), 1, {0}},
      {lines(1200, 99), 3, {0, 500 * 100, 1000 * 100}},  // 120,000 characters in lines of 100
      {QString(60'000, u'a'), 1, {0}},
      {QStringLiteral("short\n") + QString(60'000, u'b') + QStringLiteral("\nend"), 3, {0, 6, 60'007}},
      {QStringLiteral("\n\n\nfirst\nsecond"), 1, {3}},
      {QStringLiteral("\n\n"), 1, {0}},
  };
  for (const auto& c : cases) {
    const Chunks ch = LogViewerModel::makeChunks(c.text);
    ASSERT_EQ(ch.chunks.size(), c.chunks) << c.text.left(20).toStdString();
    EXPECT_EQ(ch.starts, c.starts);
    for (int i = 0; i < ch.chunks.size(); ++i) {
      // The limit is 50,000 characters, except for a chunk without a line break: that is one long
      // line, which may have any length.
      EXPECT_LE(ch.chunks[i].size(), std::max<qsizetype>(50'000, ch.chunks[i].indexOf(u'\n') < 0 ? ch.chunks[i].size() : 0));
      // The rule that searching relies on: a chunk is exactly the slice of the text that begins at
      // its start, so offsets convert by subtraction.
      EXPECT_EQ(c.text.mid(ch.starts[i], ch.chunks[i].size()), ch.chunks[i]) << "chunk " << i;
    }
  }
  // An empty line goes into a chunk that has begun, but never starts one.
  const Chunks one = LogViewerModel::makeChunks(QString(49'999, u'a') + QStringLiteral("\n\nnext"));
  ASSERT_EQ(one.chunks.size(), 2);
  // The empty line still fits, as 49,999 characters and one break make exactly 50,000. Its own
  // break at offset 50,000 belongs to neither chunk, so "next" starts at 50,001.
  EXPECT_EQ(one.chunks[0], QString(49'999, u'a') + u'\n');
  EXPECT_EQ(one.chunks[1], QStringLiteral("next"));
  EXPECT_EQ(one.starts[1], 50'001);
  const Chunks two = LogViewerModel::makeChunks(QString(49'999, u'a') + QStringLiteral("\nzz\n\nnext"));
  ASSERT_EQ(two.chunks.size(), 2);
  // Adding "zz" would make 49,999 + 1 + 2 = 50,002 characters, so it opens a new chunk, and the
  // empty line after it is kept inside.
  EXPECT_EQ(two.chunks[1], QStringLiteral("zz\n\nnext"));
  EXPECT_EQ(two.starts[1], 50'000);
}

// Three messages, each running from an arrow line to its separator, after a line that belongs to
// none. The second has INVITE only in its CSeq line, which makes it the test for where the filter
// looks.
const QString kSipLog = QStringLiteral(
    "stray line before any message\n"
    " 2026-12-18 09:00:00.000001,  → INVITE sip:600@example SIP/2.0\n"
    " 2026-12-18 09:00:00.000002,  Via: SIP/2.0/WSS example\n"
    " 2026-12-18 09:00:00.000003,  -----\n"
    " 2026-12-18 09:00:00.100001,  ← SIP/2.0 200 OK\n"
    " 2026-12-18 09:00:00.100002,  CSeq: 1 INVITE\n"
    " 2026-12-18 09:00:00.100003,  -----\n"
    " 2026-12-18 09:00:01.000001,  → REGISTER sip:example SIP/2.0\n"
    " 2026-12-18 09:00:01.000002,  -----");

TEST(LogViewerFilterTest, SipByMessageAppByLine) {
  // Only the first message passes: a tag is sought in the arrow line, and then the whole message
  // is kept up to its separator. The 200 OK is dropped although its CSeq line contains INVITE.
  EXPECT_EQ(LogViewerModel::filterText(ViewerKind::Sip, kSipLog, {QStringLiteral("INVITE")}),
            QStringLiteral(" 2026-12-18 09:00:00.000001,  → INVITE sip:600@example SIP/2.0\n"
                           " 2026-12-18 09:00:00.000002,  Via: SIP/2.0/WSS example\n"
                           " 2026-12-18 09:00:00.000003,  -----"));
  // A bare separator line passes on its own.
  EXPECT_EQ(LogViewerModel::filterText(ViewerKind::Sip, QStringLiteral("a\n-----\nb"), {QStringLiteral("x")}),
            QStringLiteral("-----"));
  const QString app = QStringLiteral(" t, CallBloc: a\n t, AppBloc: b\n t, UserBloc: c\n t, callbloc: d");
  // One matching tag is enough for a line, and case counts: "callbloc" is left out.
  EXPECT_EQ(LogViewerModel::filterText(ViewerKind::App, app, {QStringLiteral("CallBloc"), QStringLiteral("AppBloc")}),
            QStringLiteral(" t, CallBloc: a\n t, AppBloc: b"));
  EXPECT_EQ(LogViewerModel::filterText(ViewerKind::App, app, {}), app);
}

// After a match the search goes on behind it, so "aa" in "aaaa" is found at 0 and 2 but not at 1.
// With two "İ" in front, a lower-cased copy would put the needle at 5, while the original text has
// it at 3.
TEST(LogViewerSearchTest, MatchesDoNotOverlapAndKeepOriginalOffsets) {
  using V = std::vector<qsizetype>;
  EXPECT_EQ(LogViewerModel::findMatches(QStringLiteral("aaaa"), QStringLiteral("aa"), true), (V{0, 2}));
  EXPECT_EQ(LogViewerModel::findMatches(QStringLiteral("an INVITE"), QStringLiteral("invite"), false), (V{3}));
  EXPECT_EQ(LogViewerModel::findMatches(QStringLiteral("an INVITE"), QStringLiteral("invite"), true), V{});
  // Lower-casing "İ" gives two code units; the offset is still the original text's.
  EXPECT_EQ(LogViewerModel::findMatches(QStringLiteral("İİ needle"), QStringLiteral("NEEDLE"), false), (V{3}));
  EXPECT_EQ(LogViewerModel::findMatches(QString(), QStringLiteral("x"), false), V{});
}

TEST(LogViewerFormatTest, SipAndAppLines) {
  // As wide as the time prefix: one space, 26 characters of date and time, a comma and two spaces
  // make 30. Continuation lines thus stand under the text of their arrow line.
  const QString filler(30, u' ');
  // In a SIP log the arrow line stays as it is, while other lines lose what is before the comma,
  // are trimmed and get the filler; a bare separator or an empty line is left alone. An APP line
  // just gains one leading space.
  struct Case {
    ViewerKind kind;
    QString in, out;
  } cases[] = {
      {ViewerKind::Sip, QStringLiteral(" 2026-12-18 09:00:00.000001,  → INVITE sip:600@x SIP/2.0"),
       QStringLiteral(" 2026-12-18 09:00:00.000001,  → INVITE sip:600@x SIP/2.0")},
      {ViewerKind::Sip, QStringLiteral(" 2026-12-18 09:00:00.000003,  -----"), filler + QStringLiteral("-----")},
      {ViewerKind::Sip, QStringLiteral("-----"), QStringLiteral("-----")},
      {ViewerKind::Sip, QString(), QString()},
      {ViewerKind::Sip, QStringLiteral(" 2026-12-18 09:00:00.000002,  Via: SIP/2.0/WSS a;branch=z9"),
       filler + QStringLiteral("Via: SIP/2.0/WSS a;branch=z9")},
      {ViewerKind::Sip, QStringLiteral("prefix, after the comma "), filler + QStringLiteral("after the comma")},
      {ViewerKind::Sip, QStringLiteral("  no comma "), filler + QStringLiteral("no comma")},
      {ViewerKind::App, QStringLiteral(" 2026-12-18 09:00:00.000001, AppBloc: start"),
       QStringLiteral("  2026-12-18 09:00:00.000001, AppBloc: start")},
      {ViewerKind::App, QStringLiteral("continued line"), QStringLiteral(" continued line")},
  };
  for (const auto& c : cases) EXPECT_EQ(LogViewerModel::formatLine(c.kind, c.in), c.out) << c.in.toStdString();
  EXPECT_EQ(LogViewerModel::formatLogText(ViewerKind::App, QStringLiteral("a\nb")), QStringLiteral(" a\n b"));
}

class LogViewerModelTest : public ::testing::Test {
 protected:
  // The virtual clock is put in place before a model can exist, so the model's timers run on it
  // from the start.
  LogViewerModelTest() : scoped(clock) {
    path = dir.filePath(QStringLiteral("SIP_2026_12_18_09"));
    downloads = dir.filePath(QStringLiteral("Downloads"));
    QDir().mkpath(downloads);
    ports.setClipboard = [this](const QString& t) { clipboard = t; };
    ports.downloadsFolder = [this] { return downloads; };
    // Each message is kept as text|colour|duration, so that one string comparison covers all
    // three.
    ports.showMessage = [this](const QString& t, bool error, int ms) {
      messages << QStringLiteral("%1|%2|%3").arg(t).arg(error ? QStringLiteral("red") : QStringLiteral("plain")).arg(ms);
    };
  }
  void write(const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }
  // The signal is connected before start(), because start() itself asks for the first scroll and
  // that request would otherwise be missed.
  std::unique_ptr<LogViewerModel> model(ViewerKind kind, const QString& initial) {
    auto m = std::make_unique<LogViewerModel>(kind, initial, path, ports);
    QObject::connect(m.get(), &LogViewerModel::scrollToBottomRequested, [this](bool immediate) {
      scrolls.push_back(immediate);
    });
    m->start();
    return m;
  }
  // One tick: the timer fires, then the read off the loop finishes.
  void tick(LogViewerModel& m, int ms = 1000) {
    clock.advance(std::chrono::milliseconds(ms));
    // Moving the virtual clock does not complete the file read, which takes real time; the event
    // loop has to run until the model is no longer refreshing.
    ASSERT_TRUE(waitUntil([&] { return !m.isRefreshing(); }));
  }

  // Declared before scoped so that it is destroyed after it, and is still there when the clock is
  // put back.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped;
  QTemporaryDir dir;
  QString path, downloads;
  LogViewerPorts ports;
  QString clipboard;
  QStringList messages;
  std::vector<bool> scrolls;
};

TEST_F(LogViewerModelTest, FollowsTheFileAndScrollsAfterNewText) {
  write(QStringLiteral("one"));
  auto m = model(ViewerKind::Sip, QStringLiteral("one"));
  // Opening the view asks for an immediate scroll (true); the later one caused by new text comes
  // as false.
  EXPECT_EQ(scrolls, std::vector<bool>{true});
  tick(*m);
  EXPECT_EQ(m->currentContent(), QStringLiteral("one"));
  write(QStringLiteral("one\ntwo"));
  tick(*m);
  EXPECT_EQ(m->currentContent(), QStringLiteral("one\ntwo"));
  EXPECT_TRUE(m->scrollPending());
  // New text only arms the scroll. The request itself goes out 100 ms later, which is why the
  // count has not moved yet.
  EXPECT_EQ(scrolls.size(), 1u);
  clock.advance(100ms);
  EXPECT_EQ(scrolls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(m->scrollPending());

  // Auto-scroll off: new text does not move the view; switching it on does.
  m->setAutoScroll(false);
  write(QStringLiteral("one\ntwo\nthree"));
  tick(*m);
  clock.advance(100ms);
  EXPECT_EQ(scrolls.size(), 2u);
  m->setAutoScroll(true);
  // Switching it on scrolls at once, with no advance of the clock.
  EXPECT_EQ(scrolls.size(), 3u);

  // A filter in force is applied to new text.
  m->addFilterTag(QStringLiteral("two"));
  // The file does contain "two", but no line has an arrow, so the SIP filter finds no message to
  // keep.
  EXPECT_EQ(m->currentContent(), QString());  // no message line holds it
  m->removeFilterTag(QStringLiteral("two"));
  // Removing the last tag brings the whole text back, so filtering must not alter the text the
  // model holds.
  EXPECT_EQ(m->currentContent(), QStringLiteral("one\ntwo\nthree"));
}

TEST_F(LogViewerModelTest, SixFailuresSlowTheReadsAndChangedTextResetsTheCount) {
  QDir().mkpath(path);  // a folder where the file should be: it exists but cannot be read
  auto m = model(ViewerKind::App, QStringLiteral("start"));
  for (int i = 1; i <= 5; ++i) {
    tick(*m);
    EXPECT_EQ(m->refreshFailureCount(), i);
    // Five failures still leave the period at one second; the sixth is the one that lengthens it.
    EXPECT_EQ(m->refreshPeriodMs(), 1000);
  }
  tick(*m);
  EXPECT_EQ(m->refreshFailureCount(), 6);
  EXPECT_EQ(m->refreshPeriodMs(), 5000);
  // Nothing more in the next 4.9 s.
  clock.advance(4900ms);
  EXPECT_EQ(m->refreshFailureCount(), 6);
  // 4,900 + 100 ms completes the five-second period, so exactly one more read happens.
  tick(*m, 100);
  EXPECT_EQ(m->refreshFailureCount(), 7);

  QDir(path).removeRecursively();
  write(QStringLiteral("start"));  // unchanged text: the count stays
  tick(*m, 5000);
  EXPECT_EQ(m->refreshFailureCount(), 7);
  write(QStringLiteral("start\nmore"));
  tick(*m, 5000);
  EXPECT_EQ(m->refreshFailureCount(), 0);
  EXPECT_EQ(m->refreshPeriodMs(), 5000);  // never back to 1 s
  EXPECT_EQ(m->currentContent(), QStringLiteral("start\nmore"));
}

TEST_F(LogViewerModelTest, SearchWaitsForThePauseAndNavigatesWithWrapAround) {
  const QString text = QStringLiteral("INVITE a\nx\nINVITE b\ny\ninvite c");
  write(text);
  auto m = model(ViewerKind::Sip, text);
  std::vector<int> jumps;
  QObject::connect(m.get(), &LogViewerModel::jumpRequested, [&jumps](int line) { jumps.push_back(line); });
  m->search(QStringLiteral("  INVITE "));
  EXPECT_EQ(m->searchQuery(), QStringLiteral("INVITE"));
  // The search starts 300 ms after the query was set: nothing at 299, and the next millisecond
  // sets it off.
  clock.advance(299ms);
  EXPECT_TRUE(m->matchPositions().empty());
  clock.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return !m->isSearching(); }));
  // "INVITE a" and its break take 9 characters and "x" with its break 2, so the second match is at
  // 11 and the third at 11 + 9 + 2 = 22. The lower-case one counts because case is ignored by
  // default.
  EXPECT_EQ(m->matchPositions(), (std::vector<qsizetype>{0, 11, 22}));
  EXPECT_EQ(m->currentMatchIndex(), 0);
  m->nextMatch();
  m->nextMatch();
  EXPECT_EQ(m->currentMatchIndex(), 2);
  EXPECT_EQ(m->currentMatchLine(), 4);
  m->nextMatch();
  EXPECT_EQ(m->currentMatchIndex(), 0);
  m->previousMatch();
  EXPECT_EQ(m->currentMatchIndex(), 2);
  // The first jump comes from the search finishing; then two steps forward, the wrap to the first
  // match, and the wrap back to the last.
  EXPECT_EQ(jumps, (std::vector<int>{0, 2, 4, 0, 4}));

  m->toggleCaseSensitive();
  // The clock is not advanced here, so a change of case sensitivity searches again without the
  // pause. The lower-case match falls away, leaving two.
  ASSERT_TRUE(waitUntil([&] { return !m->isSearching() && m->matchPositions().size() == 2; }));

  // Filter mode drops the query and its matches; search mode drops the tags.
  m->chooseFilterMode();
  EXPECT_TRUE(m->searchQuery().isEmpty());
  EXPECT_TRUE(m->matchPositions().empty());
  EXPECT_EQ(m->currentMatchIndex(), -1);
  m->nextMatch();
  // With no matches, stepping must leave the index at -1 instead of wrapping to a position that
  // does not exist.
  EXPECT_EQ(m->currentMatchIndex(), -1);
  m->addFilterTag(QStringLiteral("  "));
  m->addFilterTag(QStringLiteral(" REGISTER "));
  m->addFilterTag(QStringLiteral("REGISTER"));
  // Tags are trimmed, and a blank tag or one already in the list is ignored.
  EXPECT_EQ(m->filterTags(), QStringList{QStringLiteral("REGISTER")});
  m->chooseSearchMode();
  EXPECT_TRUE(m->filterTags().isEmpty());
  EXPECT_EQ(m->currentContent(), text);
}

TEST_F(LogViewerModelTest, SearchOverAnEmptyTextEndsWithoutMatches) {
  auto m = model(ViewerKind::App, QString());
  // An empty text still gives one empty chunk, so code that reads the first chunk has something to
  // read.
  EXPECT_EQ(m->textChunks(), QStringList{QString()});
  m->search(QStringLiteral("x"));
  clock.advance(300ms);
  ASSERT_TRUE(waitUntil([&] { return !m->isSearching(); }));
  EXPECT_TRUE(m->matchPositions().empty());
  EXPECT_EQ(m->currentMatchIndex(), -1);
}

TEST_F(LogViewerModelTest, JumpFindsTheChunkThroughItsStart) {
  // Empty lines at the second chunk's start are dropped; the match still maps to its line.
  const QString text = QString(49'999, u'a') + QStringLiteral("\n\n\nfind me\nnext");
  auto m = model(ViewerKind::App, text);
  m->search(QStringLiteral("find"));
  clock.advance(300ms);
  ASSERT_TRUE(waitUntil([&] { return !m->isSearching(); }));
  // Line breaks stand at 49,999, 50,000 and 50,001, so "find" is at 50,002. The first empty line
  // fills up the first chunk, the second is dropped, and the second chunk starts exactly at the
  // match; a start added up from chunk lengths would be wrong here.
  ASSERT_EQ(m->matchPositions(), (std::vector<qsizetype>{50'002}));
  EXPECT_EQ(m->currentChunkIndex(), 1);
  EXPECT_EQ(m->textChunks()[1].mid(m->matchPositions()[0] - m->chunkStart(1), 4), QStringLiteral("find"));
  EXPECT_EQ(m->currentMatchLine(), 0);
}

TEST_F(LogViewerModelTest, ReloadSaveAndCopy) {
  write(kSipLog);
  auto m = model(ViewerKind::Sip, QStringLiteral("old"));
  core::spawn(m->reloadContent());
  // spawn() only sets the reload going, so its message serves as the sign that it is done.
  ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(messages.last(), QStringLiteral("Log content reloaded|plain|1000"));
  EXPECT_EQ(m->currentContent(), kSipLog);
  core::spawn(m->reloadContent());
  ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));  // also when nothing changed

  m->addFilterTag(QStringLiteral("REGISTER"));
  core::spawn(m->downloadLog());
  ASSERT_TRUE(waitUntil([&] { return messages.size() == 3; }));
  ASSERT_TRUE(messages.last().startsWith(QStringLiteral("Log saved to: sip_log_"))) << messages.last().toStdString();
  const QStringList saved = QDir(downloads).entryList(QDir::Files);
  ASSERT_EQ(saved.size(), 1);
  EXPECT_TRUE(saved[0].startsWith(QStringLiteral("sip_log_")));
  EXPECT_TRUE(saved[0].endsWith(QStringLiteral("_SIP_2026_12_18_09.txt")));
  QFile f(QDir(downloads).filePath(saved[0]));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // What is saved is the filtered view, not the file: only the REGISTER message remains.
  EXPECT_EQ(QString::fromUtf8(f.readAll()), m->currentContent());
  EXPECT_FALSE(m->currentContent().contains(QStringLiteral("INVITE")));

  // The port reads this member on each call, so the next save finds no folder to write to.
  downloads.clear();
  core::spawn(m->downloadLog());
  ASSERT_TRUE(waitUntil([&] { return messages.size() == 4; }));
  EXPECT_EQ(messages.last(), QStringLiteral("Error saving log: Exception: Couldn't determine downloads directory|red|3000"));

  m->copySelectedText(QString());
  // An empty selection does nothing: no message is added, and the count stays at 4.
  EXPECT_EQ(messages.size(), 4);
  m->copySelectedText(QStringLiteral("INVITE"));
  EXPECT_EQ(clipboard, QStringLiteral("INVITE"));
  EXPECT_EQ(messages.last(), QStringLiteral("Text copied to clipboard|plain|1000"));

  QFile::remove(path);
  core::spawn(m->reloadContent());
  // A condition that never holds simply runs the event loop for 200 ms, time enough for an
  // unwanted message to show up. The five are the four before plus the one for the copy, so
  // reloading a missing file stays silent.
  waitUntil([] { return false; }, 200);
  EXPECT_EQ(messages.size(), 5);
}

}  // namespace
}  // namespace logging
