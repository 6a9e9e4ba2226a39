/*
 * Drives a browser engine that lives in a child process: calls on the view become JSON lines on
 * the child's standard input, and its answers return through readAnswers as signals or script
 * results. Commands may be given at once, since QProcess buffers them, but the page is embedded
 * only after the child has said ready and the area is visible on X11. Once over_ is set, by ended
 * or by the destructor, nothing more is sent and waiting script callbacks get an empty string.
 */
#include "platform/web_view/remote_web_view.h"

#include "platform/web_view/web_view_factory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace web_view {

// The area of the program's window the page is drawn in: a native window of its own (and
// only it: its ancestors and siblings stay as they are), whose size the child follows.
class HostArea final : public QWidget {
 public:
  explicit HostArea(RemoteWebView* view) : view_(view) {
    setObjectName(QStringLiteral("webViewHostArea"));
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  bool event(QEvent* e) override {
    const bool r = QWidget::event(e);
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::WinIdChange) {
      if (view_) view_->areaChanged();
    }
    return r;
  }

 private:
  QPointer<RemoteWebView> view_;
};

RemoteWebView::RemoteWebView(const QString& hostProgram, QObject* parent) : WebView(parent) {
  // Made without a parent: the destructor either deletes it or passes it to the application while
  // the child shuts down.
  process_ = new QProcess();
  process_->setProgram(hostProgram);
  if (const DiagnosticsSink& sink = diagnosticsSink()) {
    // The engine's own messages (its GL probing, its start parameters) are the log's, not
    // the terminal's.
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // Output arrives in arbitrary pieces: after "ab\ncd" the sink gets "WebView: ab", and "cd"
    // waits for its line end. Decoding whole lines keeps multi-byte characters intact. The sink is
    // copied, so a later setDiagnosticsSink does not change this view.
    connect(process_, &QProcess::readyReadStandardError, this, [this, sink] {
      errorLines_ += process_->readAllStandardError();
      qsizetype end;
      while ((end = errorLines_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(errorLines_.left(end)).trimmed();
        errorLines_.remove(0, end + 1);
        if (!line.isEmpty()) sink(QStringLiteral("WebView: ") + line);
      }
    });
  } else {
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  connect(process_, &QProcess::readyReadStandardOutput, this, &RemoteWebView::readAnswers);
  // QProcess emits no finished signal when the start fails, so that case is handled here; a crash
  // is reported through finished.
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) ended(QStringLiteral("the web view process could not start: ") + process_->errorString());
  });
  connect(process_, &QProcess::finished, this,
          [this](int code, QProcess::ExitStatus) { ended(QStringLiteral("the web view process ended (%1)").arg(code)); });
  process_->start();
}

RemoteWebView::~RemoteWebView() {
  // Set first, so that a callback run below that calls the view again sends nothing.
  over_ = true;
  delete area_;
  for (const auto& done : std::exchange(scripts_, {}))
    if (done) done(QString());
  // The child ends when its input closes; it is given a moment to close its engine's
  // helpers, then ended. Nothing here waits for it.
  QProcess* p = process_;
  p->disconnect(this);
  // A process that is not running will not emit finished, so it cannot wait for that signal to be
  // deleted.
  if (p->state() == QProcess::NotRunning) {
    p->deleteLater();
    return;
  }
  p->setParent(QCoreApplication::instance());
  QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
  p->closeWriteChannel();
  // With p as its context, the timer is dropped if the child ends and p is deleted within the
  // three seconds.
  QTimer::singleShot(3000, p, [p] {
    if (p->state() != QProcess::NotRunning) p->kill();
  });
}

qint64 RemoteWebView::processId() const { return process_ && process_->state() == QProcess::Running ? process_->processId() : 0; }

QWidget* RemoteWebView::widget() {
  if (!area_) area_ = new HostArea(this);
  return area_;
}

void RemoteWebView::send(const QJsonObject& message) {
  if (over_ || process_->state() == QProcess::NotRunning) return;
  // Written as soon as the process has started; QProcess keeps what comes before.
  process_->write(channel::encode(message));
}

void RemoteWebView::setUserAgent(const QString& agent) { send({{"op", "userAgent"}, {"agent", agent}}); }

QCoro::Task<bool> RemoteWebView::load(QUrl url) {
  if (over_) co_return false;
  send({{"op", "load"}, {"url", url.toString(QUrl::FullyEncoded)}});
  // True means only that the command was handed over; no answer from the child is awaited.
  co_return true;
}

void RemoteWebView::goBack() { send({{"op", "back"}}); }
void RemoteWebView::stop() { send({{"op", "stop"}}); }

QCoro::Task<> RemoteWebView::clearCookies() {
  send({{"op", "clearCookies"}});
  co_return;
}

void RemoteWebView::blockRequestsTo(const QUrl& target) {
  send({{"op", "block"}, {"url", target.toString(QUrl::FullyEncoded)}});
}

void RemoteWebView::runJavaScript(const QString& script, std::function<void(const QString&)> done) {
  if (over_) {
    if (done) done(QString());
    return;
  }
  // The id ties an answer to its callback: the first script is sent as 1, and the answer carrying
  // 1 takes that entry. Ids start at 1, so an answer without an id, read as 0, matches none.
  const int id = nextScript_++;
  scripts_.insert(id, std::move(done));
  send({{"op", "script"}, {"id", id}, {"script", script}});
}

void RemoteWebView::readAnswers() {
  for (const QJsonObject& m : reader_.feed(process_->readAllStandardOutput())) {
    const QString ev = m.value(QStringLiteral("ev")).toString();
    if (ev == QStringLiteral("ready")) {
      ready_ = true;
      // An area shown before this point was ignored by areaChanged, so embedding is tried again
      // now.
      areaChanged();
    } else if (ev == QStringLiteral("url")) {
      Q_EMIT urlChanged(QUrl(m.value(QStringLiteral("url")).toString()));
    } else if (ev == QStringLiteral("failed")) {
      Q_EMIT failed(m.value(QStringLiteral("error")).toString());
    } else if (ev == QStringLiteral("script")) {
      if (auto done = scripts_.take(m.value(QStringLiteral("id")).toInt())) done(m.value(QStringLiteral("result")).toString());
    }
    if (over_) return;
  }
}

void RemoteWebView::ended(const QString& why) {
  if (over_) return;
  over_ = true;
  // The hash is emptied before the callbacks run, so they cannot alter what is being iterated.
  for (const auto& done : std::exchange(scripts_, {}))
    if (done) done(QString());
  Q_EMIT failed(why);
}

void RemoteWebView::areaChanged() {
  if (!ready_ || !area_ || over_) return;
  const QSize size = area_->size();
  // The window is handed over once; later events send only the new size.
  if (embedded_) {
    send({{"op", "size"}, {"width", size.width()}, {"height", size.height()}});
    return;
  }
  // Only a window system with windows of other processes can take the page in.
  if (QGuiApplication::platformName() != QStringLiteral("xcb") || !area_->isVisible()) return;
  // Set before winId is called: if that call creates the native window, its WinIdChange event
  // re-enters areaChanged, which must not embed a second time.
  embedded_ = true;
  // The window id travels as decimal text, which the child parses as 64 bits, so it does not
  // depend on the range of JSON numbers.
  send({{"op", "embed"}, {"window", QString::number(quint64(area_->winId()))}, {"width", size.width()}, {"height", size.height()}});
}

}  // namespace web_view
