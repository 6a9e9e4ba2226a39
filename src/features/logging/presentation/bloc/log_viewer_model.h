#pragma once
// The state of a log viewer window: follows one log file (a read every second, every five
// after repeated failures), shows it as chunks of at most 50,000 characters with the last
// on screen, filters it by tags (the SIP viewer by message, the APP viewer by line),
// searches it with a 300 ms pause and moves between matches, and reloads, saves and copies
// on request. One model serves both viewers; their differences are in ViewerTraits.
// Lengths and offsets count UTF-16 code units.

#include "core/time/clock.h"
#include "features/logging/domain/enums/log_viewer_kind.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace logging {

struct ViewerTraits {
  ViewerKind kind;
  QString type;         // the window type of the arguments
  QString titlePrefix;  // "SIP-LOG " / "APP LOG - "
  QStringList quickFilterTags;
  QString savePrefix;  // "sip_log_" / "app_log_"
  static const ViewerTraits& of(ViewerKind kind);
};

struct LogViewerPorts {
  // Puts plain text on the clipboard.
  std::function<void(const QString&)> setClipboard;
  // The Downloads folder; empty when there is none.
  std::function<QString()> downloadsFolder;
  // A message at the bottom of the window for ms milliseconds, red when `error`.
  std::function<void(const QString& text, bool error, int ms)> showMessage;
};

// The shown text cut into chunks, each with its start offset in that text.
struct Chunks {
  QStringList chunks;
  std::vector<qsizetype> starts;
};

class LogViewerModel : public QObject {
  Q_OBJECT
 public:
  static constexpr int kChunkChars = 50'000;
  static constexpr int kRefreshMs = 1000;
  static constexpr int kSlowRefreshMs = 5000;
  static constexpr int kMaxFailuresBeforeSlowing = 5;
  static constexpr int kSearchDebounceMs = 300;
  static constexpr int kScrollDelayMs = 100;

  LogViewerModel(ViewerKind kind, QString initialContent, QString filePath, LogViewerPorts ports,
                 QObject* parent = nullptr);
  ~LogViewerModel() override;

  // Start step: the initial text, the periodic read, the first scroll to the end.
  void start();
  // End step: timers stop; nothing that finishes later changes anything.
  void stop();

  // --- fields
  const ViewerTraits& traits() const { return traits_; }
  const QString& filePath() const { return filePath_; }
  QString title() const;
  const QString& fileText() const { return fileText_; }
  const QString& currentContent() const { return currentContent_; }
  const QStringList& textChunks() const { return chunks_.chunks; }
  qsizetype chunkStart(int index) const { return chunks_.starts.at(index); }
  int currentChunkIndex() const { return currentChunkIndex_; }
  bool autoScroll() const { return autoScroll_; }
  bool scrollPending() const { return scrollPending_; }
  bool isRefreshing() const { return isRefreshing_; }
  int refreshFailureCount() const { return refreshFailureCount_; }
  int refreshPeriodMs() const { return refreshPeriodMs_; }
  bool showSearch() const { return showSearch_; }
  bool filterMode() const { return filterMode_; }
  const QString& searchQuery() const { return searchQuery_; }
  bool caseSensitive() const { return caseSensitive_; }
  bool isSearching() const { return isSearching_; }
  const std::vector<qsizetype>& matchPositions() const { return matchPositions_; }
  int currentMatchIndex() const { return currentMatchIndex_; }
  const QStringList& filterTags() const { return filterTags_; }
  const QStringList& quickFilterTags() const { return traits_.quickFilterTags; }
  // The chunk on screen and the line of the selected match in it (for the jump).
  int currentMatchLine() const { return currentMatchLine_; }

  // --- operations
  QCoro::Task<> refreshLogContent();
  QCoro::Task<> reloadContent();
  void updateTextChunks(const QString& text);
  void applyFilter();
  void addFilterTag(const QString& tag);
  void removeFilterTag(const QString& tag);
  void search(const QString& text);
  QCoro::Task<> runSearch(QString query);
  void nextMatch();
  void previousMatch();
  void jumpToCurrentMatch();
  QCoro::Task<> downloadLog();
  void copySelectedText(const QString& selection);

  // --- control actions
  void toggleBar();
  void chooseSearchMode();
  void chooseFilterMode();
  void closeBar();
  void toggleCaseSensitive();
  void setAutoScroll(bool on);
  void scrollToEnd();

  // --- the rules, without a model
  static Chunks makeChunks(const QString& text);
  // Non-overlapping matches; without case sensitivity on the original text, so offsets
  // hold where lower-casing would change a length.
  static std::vector<qsizetype> findMatches(const QString& text, const QString& query, bool caseSensitive);
  static QString filterText(ViewerKind kind, const QString& text, const QStringList& tags);
  static QString formatLogText(ViewerKind kind, const QString& text);
  static QString formatLine(ViewerKind kind, const QString& line);
  // The file read whole and decoded as UTF-8 (malformed bytes as U+FFFD); none when
  // there is no file; throws when it exists but cannot be read.
  static std::optional<QString> readLogFile(const QString& path);

 Q_SIGNALS:
  void changed();
  // Scroll the text area to its end (at once, or animated).
  void scrollToBottomRequested(bool immediate);
  // Put the line of the selected match on screen.
  void jumpRequested(int line);

 private:
  void setRefreshPeriod(int ms);
  void afterNewText();
  // The file's text, none when there is no file, or the error of a failed read; read off
  // the window's loop, and no exception crosses an await. With the text it had before,
  // the comparison and the new text's chunks are made there too: a large log held the
  // loop for as long as both take.
  struct ReadResult {
    std::optional<QString> text;
    QString error;
    bool same = false;  // the text equals the one given
    Chunks chunks;      // of the text, when it differs
  };
  QCoro::Task<ReadResult> readOffLoop(std::optional<QString> previous = std::nullopt);
  // The new file text on screen, with its chunks made off the loop.
  void takeText(ReadResult&& read);

  const ViewerTraits& traits_;
  QString filePath_;
  LogViewerPorts ports_;
  bool shown_ = false;
  QString fileText_;
  QString currentContent_;
  Chunks chunks_;
  int currentChunkIndex_ = 0;
  bool autoScroll_ = true;
  bool scrollPending_ = false;
  bool isRefreshing_ = false;
  int refreshFailureCount_ = 0;
  int refreshPeriodMs_ = kRefreshMs;
  bool showSearch_ = false;
  bool filterMode_ = false;
  QString searchQuery_;
  bool caseSensitive_ = false;
  bool isSearching_ = false;
  std::vector<qsizetype> matchPositions_;
  int currentMatchIndex_ = -1;
  int currentMatchLine_ = -1;
  QStringList filterTags_;
  // Size and time of the file at the last read: an unchanged file is not read again.
  qint64 lastSize_ = -1;
  qint64 lastModifiedMs_ = -1;
  core::time::Timer refreshTimer_;
  core::time::Timer searchDebounce_;
  core::time::Timer scrollDelay_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace logging
