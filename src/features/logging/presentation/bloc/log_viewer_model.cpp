/*
 * Holds a log's text in stages: fileText_ is the file as last taken, currentContent_ what the
 * filter leaves of it, chunks_ that text cut for display, and matchPositions_ offsets into
 * currentContent_. Reads, searches and saves run on the thread pool, and their results are taken
 * over after the await. Each coroutine that awaits in order to change the model keeps a copy of
 * alive_ and tests it before touching a member again, since the model may be gone by then. start()
 * has to come first: refreshing, reloading, searching and saving return at once while shown_ is
 * false.
 */
#include "features/logging/presentation/bloc/log_viewer_model.h"

#include "core/coro/lifetime.h"
#include "core/coro/on_pool.h"
#include "core/time/date_time.h"
#include "features/logging/data/services/log_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

namespace logging {

using namespace std::chrono_literals;

namespace {
const QString kArrowRight = QStringLiteral("→");
const QString kArrowLeft = QStringLiteral("←");
const QString kSeparator = QStringLiteral("-----");
// The arrow may stand anywhere in the line, as a timestamp can come before it.
bool isMessageStart(const QString& line) { return line.contains(kArrowRight) || line.contains(kArrowLeft); }
bool holdsAny(const QString& line, const QStringList& tags) {
  for (const QString& t : tags)
    if (line.contains(t, Qt::CaseSensitive)) return true;
  return false;
}
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
}  // namespace

const ViewerTraits& ViewerTraits::of(ViewerKind kind) {
  // Static, so the reference a model keeps in traits_ stays valid for the model's whole life.
  static const ViewerTraits sip{ViewerKind::Sip, QStringLiteral("improved_log_viewer"), QStringLiteral("SIP-LOG "),
                                {QStringLiteral("INVITE"), QStringLiteral("REGISTER"), QStringLiteral("DTMF"),
                                 QStringLiteral("REFER")},
                                QStringLiteral("sip_log_")};
  static const ViewerTraits app{ViewerKind::App, QStringLiteral("improved_app_log_viewer"), QStringLiteral("APP LOG - "),
                                {QStringLiteral("RegistrationManager"), QStringLiteral("SocketTransport"),
                                 QStringLiteral("AppBloc"), QStringLiteral("CallBloc"), QStringLiteral("CallManager")},
                                QStringLiteral("app_log_")};
  return kind == ViewerKind::Sip ? sip : app;
}

LogViewerModel::LogViewerModel(ViewerKind kind, QString initialContent, QString filePath, LogViewerPorts ports,
                               QObject* parent)
    : QObject(parent), traits_(ViewerTraits::of(kind)), filePath_(std::move(filePath)), ports_(std::move(ports)) {
  fileText_ = std::move(initialContent);
  currentContent_ = fileText_;
  chunks_ = makeChunks(currentContent_);
  // makeChunks gives at least one chunk even for empty text, so this index is never negative.
  currentChunkIndex_ = static_cast<int>(chunks_.chunks.size()) - 1;
}

// The flag is shared with suspended coroutines through their own copies of the pointer, so they
// can still read it after the model is gone.
LogViewerModel::~LogViewerModel() {
  *alive_ = false;
  stop();
}

QString LogViewerModel::title() const { return traits_.titlePrefix + QFileInfo(filePath_).fileName(); }

void LogViewerModel::start() {
  shown_ = true;
  updateTextChunks(fileText_);
  setRefreshPeriod(kRefreshMs);
  Q_EMIT scrollToBottomRequested(true);
}

// Cancels timers only. A read or search already on the pool runs to its end, and its text or
// matches are dropped if shown_ is still false when it comes back.
void LogViewerModel::stop() {
  shown_ = false;
  refreshTimer_.cancel();
  searchDebounce_.cancel();
  scrollDelay_.cancel();
}

void LogViewerModel::setRefreshPeriod(int ms) {
  // Remembered so that refreshLogContent() can tell whether the slow period is already set and
  // does not restart the timer at every further failure.
  refreshPeriodMs_ = ms;
  refreshTimer_ = core::time::repeating(core::time::Millis(ms), this, [this] {
    if (shown_) core::spawn(refreshLogContent());
  });
}

// ---------------------------------------------------------------- the rules

Chunks LogViewerModel::makeChunks(const QString& text) {
  // Gathers whole lines until the next one would pass the limit. A line is never split, so one
  // longer than kChunkChars becomes a chunk of its own. Each chunk equals the stretch of text that
  // begins at its start offset, which jumpToCurrentMatch() relies on.
  Chunks out;
  if (text.isEmpty()) {
    out.chunks << QString();
    out.starts.push_back(0);
    return out;
  }
  QString acc;
  qsizetype accStart = 0;
  qsizetype pos = 0;  // offset of the current line in text
  // Runs one step past the last character, so that a final line without a newline is handled like
  // the others.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\n') continue;
    const QStringView line = QStringView(text).mid(pos, i - pos);
    // The 1 is the newline that would join the line on. Lines of 30,000 and 19,999 characters make
    // exactly 50,000 and stay together; a third line of 10 then closes that chunk and starts the
    // next at offset 50,001.
    if (!acc.isEmpty() && acc.size() + 1 + line.size() > kChunkChars) {
      out.chunks << acc;
      out.starts.push_back(accStart);
      acc.clear();
    }
    if (acc.isEmpty()) {
      // An empty line cannot start a chunk; the chunk's start is where its first line is.
      if (!line.isEmpty()) {
        // For "\n\nabc" the chunk is "abc" and its start is 2.
        acc = line.toString();
        accStart = pos;
      }
    } else {
      acc += u'\n';
      acc += line;
    }
    pos = i + 1;
  }
  if (!acc.isEmpty()) {
    out.chunks << acc;
    out.starts.push_back(accStart);
  }
  // Text made of newlines alone leaves nothing gathered; one empty chunk keeps the list usable for
  // currentChunkIndex_.
  if (out.chunks.isEmpty()) {
    out.chunks << QString();
    out.starts.push_back(0);
  }
  return out;
}

std::vector<qsizetype> LogViewerModel::findMatches(const QString& text, const QString& query, bool caseSensitive) {
  std::vector<qsizetype> out;
  // An empty query would match at every position without moving on, and the loop below would not
  // end.
  if (query.isEmpty() || text.isEmpty()) return out;
  const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = text.indexOf(query, from, cs);
    if (at < 0) break;
    out.push_back(at);
    // Steps over the whole match: "aa" in "aaaa" is found at 0 and 2, not at 1.
    from = at + query.size();
  }
  return out;
}

QString LogViewerModel::filterText(ViewerKind kind, const QString& text, const QStringList& tags) {
  if (tags.isEmpty()) return text;
  const QStringList lines = text.split(u'\n');
  QStringList kept;
  // Carries the verdict on a message from its arrow line to the lines below it, up to the next
  // arrow. With the tag INVITE, "→ INVITE" keeps its header lines, while "← 200 OK" drops its own.
  // Lines before the first arrow are dropped, apart from separators.
  bool messagePasses = false;
  for (const QString& line : lines) {
    if (kind == ViewerKind::App) {
      if (holdsAny(line, tags)) kept << line;
      continue;
    }
    if (isMessageStart(line)) messagePasses = holdsAny(line, tags);
    if (messagePasses || line.trimmed().startsWith(kSeparator)) kept << line;
  }
  return kept.join(u'\n');
}

QString LogViewerModel::formatLine(ViewerKind kind, const QString& line) {
  static const QRegularExpression stamp(QStringLiteral("^\\s*\\d{4}-\\d{2}-\\d{2}\\s+\\d{2}:\\d{2}:\\d{2}\\.\\d+,\\s*"));
  if (kind == ViewerKind::App) {
    static const QRegularExpression opens(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d+"));
    // A line that opens with its own timestamp stays as it is rather than showing two.
    if (opens.match(line).hasMatch()) return line;
    return u' ' + line;
  }
  static const QString filler(30, u' ');
  if (isMessageStart(line)) return line;
  const QString t = line.trimmed();
  if (t.startsWith(kSeparator) || t.isEmpty()) return line;
  QString r = line;
  // The pattern is anchored, so a match starts at 0. Without one, capturedStart() is -1 and the
  // length 0, and the call removes nothing at the end of the line.
  r.remove(stamp.match(line).capturedStart() == 0 ? 0 : line.size(), stamp.match(line).capturedLength());
  r = r.trimmed();
  // Differs from t only when a timestamp was cut: "2024-05-01 10:00:00.123, Via: x" gives 30
  // spaces and "Via: x".
  if (!r.isEmpty() && r != t) return filler + r;
  const qsizetype comma = line.indexOf(u',');
  // Reached when no timestamp was cut or nothing followed it. A comma in last place does not
  // count, as the cut would leave only the filler.
  if (comma >= 0 && comma < line.size() - 1) return filler + line.mid(comma + 1).trimmed();
  return filler + t;
}

QString LogViewerModel::formatLogText(ViewerKind kind, const QString& text) {
  if (text.isEmpty()) return text;
  QStringList lines = text.split(u'\n');
  // Gives one line for each line, so a line number counted in the raw text also holds in the
  // formatted text.
  for (QString& l : lines) l = formatLine(kind, l);
  return lines.join(u'\n');
}

std::optional<QString> LogViewerModel::readLogFile(const QString& path) {
  const QFileInfo fi(path);
  // A missing file is not an error: the callers keep the text they have, and the refresh does not
  // count it as a failure.
  if (path.isEmpty() || !fi.exists()) return std::nullopt;
  if (fi.isDir()) throw std::runtime_error(("not a file: " + path).toStdString());
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
  const QByteArray bytes = f.readAll();
  // readAll() cannot report an error itself; unchecked, a read that broke off would pass for a
  // shorter log.
  if (f.error() != QFileDevice::NoError) throw std::runtime_error(f.errorString().toStdString());
  return QString::fromUtf8(bytes);
}

// ---------------------------------------------------------------- operations

void LogViewerModel::updateTextChunks(const QString& text) {
  chunks_ = makeChunks(text);
  currentChunkIndex_ = static_cast<int>(chunks_.chunks.size()) - 1;
}

QCoro::Task<LogViewerModel::ReadResult> LogViewerModel::readOffLoop(std::optional<QString> previous) {
  // The worker gets the path by value and calls static methods only, so it stays valid if the
  // model is destroyed during the read.
  const QString path = filePath_;
  auto read = [path, previous = std::move(previous)] {
    ReadResult r;
    try {
      r.text = readLogFile(path);
      if (r.text) {
        // With equal text no chunks are made, so such a result must not go to takeText(). Without
        // a previous text, as in reloadContent(), the chunks are always made.
        r.same = previous && *previous == *r.text;
        if (!r.same) r.chunks = makeChunks(*r.text);
      }
    } catch (const std::exception& e) {
      r.error = errorText(e);
    }
    return r;
  };
  auto reading = core::onPool<ReadResult>(QThreadPool::globalInstance(), std::move(read));
  ReadResult result = co_await std::move(reading);
  co_return result;
}

void LogViewerModel::takeText(ReadResult&& read) {
  // The text shown before goes on a worker: giving back the memory of a log of hundreds
  // of MB held the loop for as long as reading it.
  struct Old {
    QString text, content;
    Chunks chunks;
  };
  // The three members are left moved-from here and filled again below without an await between, so
  // nothing else on this thread sees them in that state.
  auto old = std::make_shared<Old>(Old{std::move(fileText_), std::move(currentContent_), std::move(chunks_)});
  QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
  // Callers have checked that read.text holds a value.
  fileText_ = std::move(*read.text);
  currentContent_ = fileText_;
  chunks_ = std::move(read.chunks);
  currentChunkIndex_ = static_cast<int>(chunks_.chunks.size()) - 1;
}

void LogViewerModel::afterNewText() {
  // New text makes old matches and filtered content out of date. A query is run again; the tags
  // are applied only when there is no query.
  if (!searchQuery_.isEmpty()) {
    core::spawn(runSearch(searchQuery_));
  } else if (!filterTags_.isEmpty()) {
    applyFilter();
  }
  // The pause leaves time for the new text to be laid out before the scroll. With auto-scroll off,
  // scrollPending_ stays set.
  scrollDelay_ = core::time::singleShot(core::time::Millis(kScrollDelayMs), this, [this] {
    if (autoScroll_ && scrollPending_ && shown_) {
      scrollPending_ = false;
      Q_EMIT scrollToBottomRequested(false);
    }
  });
}

QCoro::Task<> LogViewerModel::refreshLogContent() {
  // A timer tick that meets a read still under way is dropped rather than queued, and a running
  // search keeps a new refresh from changing the text beneath it.
  if (isRefreshing_ || isSearching_ || !shown_) co_return;
  auto alive = alive_;
  isRefreshing_ = true;
  // An unchanged file (same size and time) is not read again.
  const QFileInfo fi(filePath_);
  const bool isFile = fi.exists() && fi.isFile();
  const qint64 size = isFile ? fi.size() : -1;
  const qint64 modified = isFile ? fi.lastModified().toMSecsSinceEpoch() : -1;
  if (isFile && size == lastSize_ && modified == lastModifiedMs_) {
    isRefreshing_ = false;
    co_return;
  }
  // QString shares its data, so this copies no characters, and the worker's text stays intact even
  // if a reload replaces fileText_ meanwhile.
  std::optional<QString> previous = fileText_;
  ReadResult read = co_await readOffLoop(std::move(previous));
  if (!*alive) co_return;
  if (!read.error.isEmpty()) {
    ++refreshFailureCount_;
    console(QStringLiteral("Error refreshing log content: ") + read.error);
    // The sixth failure with no new text in between slows the timer. Only start() sets the short
    // period again.
    if (refreshFailureCount_ > kMaxFailuresBeforeSlowing && refreshPeriodMs_ != kSlowRefreshMs && shown_) {
      setRefreshPeriod(kSlowRefreshMs);
      console(QStringLiteral("Too many refresh failures, slowing down refresh rate"));
    }
  } else if (read.text) {
    // These were taken before the read. If the file grew meanwhile they no longer match it, and
    // the next tick reads again. A failed read does not store them, so it is tried again too.
    lastSize_ = size;
    lastModifiedMs_ = modified;
    if (!read.same) {
      if (shown_) {
        takeText(std::move(read));
        scrollPending_ = true;
        Q_EMIT changed();
        afterNewText();
      }
      refreshFailureCount_ = 0;
    }
  }
  isRefreshing_ = false;
}

QCoro::Task<> LogViewerModel::reloadContent() {
  if (!shown_) co_return;
  auto alive = alive_;
  // Passes no previous text, so the content is taken over even when unchanged. The stored size and
  // time are left alone; a later tick may read the file once more and find it the same.
  ReadResult read = co_await readOffLoop();
  if (!*alive) co_return;
  if (!read.error.isEmpty()) {
    if (ports_.showMessage) ports_.showMessage(QStringLiteral("Error reloading content: ") + read.error, true, 2000);
    co_return;
  }
  if (!shown_ || !read.text) co_return;
  takeText(std::move(read));
  scrollPending_ = true;
  if (!searchQuery_.isEmpty()) {
    // These offsets belong to the old text and go before changed() is emitted; afterNewText()
    // starts the search that fills them again.
    matchPositions_.clear();
    currentMatchIndex_ = -1;
  }
  Q_EMIT changed();
  afterNewText();
  if (ports_.showMessage) ports_.showMessage(QStringLiteral("Log content reloaded"), false, 1000);
}

void LogViewerModel::applyFilter() {
  // Starts from the whole file text, not from the last filtered result, so removing a tag brings
  // its lines back.
  currentContent_ = filterText(traits_.kind, fileText_, filterTags_);
  updateTextChunks(currentContent_);
  matchPositions_.clear();
  currentMatchIndex_ = -1;
  Q_EMIT changed();
}

void LogViewerModel::addFilterTag(const QString& tag) {
  const QString t = tag.trimmed();
  // Duplicates are compared with case, as the filter itself does: "INVITE" and "invite" are two
  // tags.
  if (t.isEmpty() || filterTags_.contains(t)) return;
  filterTags_ << t;
  applyFilter();
}

void LogViewerModel::removeFilterTag(const QString& tag) {
  filterTags_.removeAll(tag);
  applyFilter();
}

void LogViewerModel::search(const QString& text) {
  searchQuery_ = text.trimmed();
  // Each keystroke drops the search still waiting, so only the last query within the pause is run.
  // Clearing the query takes effect at once.
  searchDebounce_.cancel();
  if (!searchQuery_.isEmpty()) {
    const QString query = searchQuery_;
    searchDebounce_ = core::time::singleShot(core::time::Millis(kSearchDebounceMs), this, [this, query] {
      if (shown_) core::spawn(runSearch(query));
    });
  } else {
    matchPositions_.clear();
    currentMatchIndex_ = -1;
  }
  Q_EMIT changed();
}

// The query is taken by value because the coroutine outlives the call, and searchQuery_ may change
// while it waits.
QCoro::Task<> LogViewerModel::runSearch(QString query) {
  if (!shown_ || query.isEmpty()) co_return;
  auto alive = alive_;
  isSearching_ = true;
  Q_EMIT changed();
  if (currentContent_.isEmpty()) {
    matchPositions_.clear();
    currentMatchIndex_ = -1;
    isSearching_ = false;
    Q_EMIT changed();
    co_return;
  }
  // The worker searches this snapshot with the case setting as it was at the start, and touches no
  // member.
  const QString text = currentContent_;
  const bool cs = caseSensitive_;
  // Off the window's loop: a search of a large log never stalls it.
  auto find = [text, query, cs] { return findMatches(text, query, cs); };
  auto finding = core::onPool<std::vector<qsizetype>>(QThreadPool::globalInstance(), std::move(find));
  std::vector<qsizetype> found = co_await std::move(finding);
  if (!*alive) co_return;
  console(QStringLiteral("Found %1 matches for \"%2\"").arg(found.size()).arg(query));
  if (!shown_) co_return;
  matchPositions_ = std::move(found);
  currentMatchIndex_ = matchPositions_.empty() ? -1 : 0;
  isSearching_ = false;
  Q_EMIT changed();
  if (!matchPositions_.empty()) jumpToCurrentMatch();
}

void LogViewerModel::nextMatch() {
  const int n = static_cast<int>(matchPositions_.size());
  if (n == 0) return;
  // Wraps around: with 3 matches, index 2 goes to 0.
  currentMatchIndex_ = (currentMatchIndex_ + 1) % n;
  Q_EMIT changed();
  jumpToCurrentMatch();
}

void LogViewerModel::previousMatch() {
  const int n = static_cast<int>(matchPositions_.size());
  if (n == 0) return;
  // Adding n first keeps the value from going negative, since % keeps the sign in C++: from 0 with
  // 3 matches, (0 - 1 + 3) % 3 is 2.
  currentMatchIndex_ = (currentMatchIndex_ - 1 + n) % n;
  Q_EMIT changed();
  jumpToCurrentMatch();
}

void LogViewerModel::jumpToCurrentMatch() {
  if (!shown_ || matchPositions_.empty() || currentMatchIndex_ < 0 ||
      currentMatchIndex_ >= static_cast<int>(matchPositions_.size()))
    return;
  const qsizetype p = matchPositions_[currentMatchIndex_];
  if (p < 0 || p >= currentContent_.size()) return;
  // Each chunk knows where it starts, so dropped empty lines never shift the mapping.
  int chunk = 0;
  for (int i = 0; i < chunks_.chunks.size(); ++i) {
    const qsizetype s = chunks_.starts[i];
    // The end is inclusive to cover the newline dropped between two chunks. The next chunk starts
    // at least one past it, so no offset fits two chunks. If none fits, the first chunk is used.
    if (p >= s && p <= s + chunks_.chunks[i].size()) {
      chunk = i;
      break;
    }
  }
  currentChunkIndex_ = chunk;
  const qsizetype s = chunks_.starts[chunk];
  // Counts from 0 within the chunk: with a start of 50,001 and two newlines before the match, the
  // line is 2.
  currentMatchLine_ = static_cast<int>(QStringView(currentContent_).mid(s, p - s).count(u'\n'));
  Q_EMIT changed();
  Q_EMIT jumpRequested(currentMatchLine_);
}

QCoro::Task<> LogViewerModel::downloadLog() {
  if (!shown_) co_return;
  auto alive = alive_;
  auto fail = [this](const QString& error) {
    if (ports_.showMessage) ports_.showMessage(QStringLiteral("Error saving log: ") + error, true, 3000);
  };
  QString folder;
  try {
    // A port that is unset or throws leaves the folder empty and ends in the same message as a
    // missing folder.
    folder = ports_.downloadsFolder ? ports_.downloadsFolder() : QString();
  } catch (const std::exception& e) {
    console(QStringLiteral("Error determining downloads path: ") + errorText(e));
  }
  if (folder.isEmpty() || !QDir(folder).exists()) {
    fail(QStringLiteral("Exception: Couldn't determine downloads directory"));
    co_return;
  }
  const core::DateTime now = core::DateTime::now();
  const QString stamp = fileTimeStamp(now);
  // Only the base name of the viewed file: the copy always lands in Downloads.
  const QString name = traits_.savePrefix + stamp + u'_' + QFileInfo(filePath_).fileName() + QStringLiteral(".txt");
  const QString path = QDir(folder).filePath(name);
  // Saves the text as filtered now, without the display formatting. The worker has its own bytes,
  // so later changes to the model do not reach the file.
  const QByteArray bytes = currentContent_.toUtf8();
  auto save = [path, bytes] {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return f.errorString();
    // Writes are buffered, so a full disk may show only at the flush. An empty string stands for
    // success.
    if (f.write(bytes) != bytes.size() || !f.flush()) return f.errorString();
    return QString();
  };
  auto saving = core::onPool<QString>(QThreadPool::globalInstance(), std::move(save));
  const QString error = co_await std::move(saving);
  // Comes before fail() and ports_, which both use the model. The file itself is written even if
  // the model is gone.
  if (!*alive) co_return;
  if (!error.isEmpty()) {
    fail(error);
    co_return;
  }
  if (shown_ && ports_.showMessage) ports_.showMessage(QStringLiteral("Log saved to: ") + name, false, 2000);
}

void LogViewerModel::copySelectedText(const QString& selection) {
  if (!shown_ || selection.isEmpty()) return;
  // An exception from either port is only logged and does not reach the caller.
  try {
    if (ports_.setClipboard) ports_.setClipboard(selection);
    if (ports_.showMessage) ports_.showMessage(QStringLiteral("Text copied to clipboard"), false, 1000);
  } catch (const std::exception& e) {
    console(QStringLiteral("Error copying text: ") + errorText(e));
  }
}

// ---------------------------------------------------------------- control actions

void LogViewerModel::toggleBar() {
  showSearch_ = !showSearch_;
  if (!showSearch_) {
    searchQuery_.clear();
    // Also cancels a search still waiting and clears the matches. The filter tags stay, unlike in
    // closeBar().
    search(QString());
  }
  Q_EMIT changed();
}

void LogViewerModel::chooseSearchMode() {
  filterMode_ = false;
  filterTags_.clear();
  // With the tags gone this brings the whole file text back; the query is kept, but its matches
  // are cleared.
  applyFilter();
}

void LogViewerModel::chooseFilterMode() {
  filterMode_ = true;
  searchQuery_.clear();
  search(QString());
}

void LogViewerModel::closeBar() {
  showSearch_ = false;
  searchQuery_.clear();
  filterTags_.clear();
  search(QString());
  // Reads filterTags_, so it has to follow the clearing above to restore the unfiltered text.
  applyFilter();
}

void LogViewerModel::toggleCaseSensitive() {
  caseSensitive_ = !caseSensitive_;
  Q_EMIT changed();
  // Runs without the typing pause, as the present matches were found under the other setting.
  if (!searchQuery_.isEmpty()) core::spawn(runSearch(searchQuery_));
}

void LogViewerModel::setAutoScroll(bool on) {
  autoScroll_ = on;
  Q_EMIT changed();
  // Catches up at once instead of waiting for the next new text.
  if (on) Q_EMIT scrollToBottomRequested(false);
}

void LogViewerModel::scrollToEnd() { Q_EMIT scrollToBottomRequested(false); }

}  // namespace logging
