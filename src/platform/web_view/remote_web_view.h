#pragma once
// A web view whose browser engine runs in a child process (web_view_host_main.cpp): the
// program never maps the engine, and the engine with its helper processes ends when the
// view does. The view's widget is an area of the program's window that the child draws
// its page into (on X11; elsewhere, and on off-screen platforms, the area stays empty
// while the page still loads and runs its scripts).

#include <QHash>
#include <QPointer>
#include <QProcess>

#include "platform/web_view/web_view.h"
#include "platform/web_view/web_view_channel.h"

namespace web_view {

class RemoteWebView final : public WebView {
  Q_OBJECT
 public:
  // Starts the child; `failed` follows when it cannot start or ends early.
  explicit RemoteWebView(const QString& hostProgram, QObject* parent = nullptr);
  ~RemoteWebView() override;

  QWidget* widget() override;
  void setUserAgent(const QString& agent) override;
  QCoro::Task<bool> load(QUrl url) override;
  void goBack() override;
  void stop() override;
  QCoro::Task<> clearCookies() override;
  void blockRequestsTo(const QUrl& target) override;
  void runJavaScript(const QString& script, std::function<void(const QString&)> done = {}) override;

  // The child's process id while it runs (0 otherwise).
  qint64 processId() const;

 private:
  friend class HostArea;
  void send(const QJsonObject& message);
  void readAnswers();
  void ended(const QString& why);
  void areaChanged();

  QProcess* process_ = nullptr;
  channel::LineReader reader_;
  QByteArray errorLines_;  // the child's standard error up to its next line end
  QPointer<QWidget> area_;
  bool ready_ = false;
  bool embedded_ = false;
  bool over_ = false;
  int nextScript_ = 1;
  QHash<int, std::function<void(const QString&)>> scripts_;
};

}  // namespace web_view
