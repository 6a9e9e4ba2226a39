#pragma once
// An embedded web view as the sign-in and sign-out pages use it: load a URL, hear
// every URL it moves to, a user agent of our choosing, one page back, and removal
// of its cookies. Implementations: Qt WebEngine (qt_web_view.h); tests use fakes.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace web_view {

class WebView : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The widget that shows the page (none for a view that shows nothing).
  virtual QWidget* widget() = 0;
  virtual void setUserAgent(const QString& agent) = 0;
  // Resolves when the navigation has started (true) or could not be started (false).
  virtual QCoro::Task<bool> load(QUrl url) = 0;
  virtual void goBack() = 0;
  // Stops the current navigation: the request is not sent or its answer is dropped.
  virtual void stop() = 0;
  virtual QCoro::Task<> clearCookies() = 0;
  // Requests to this address (scheme, host, port, path) are reported but never sent:
  // used when another program holds the loopback port, so the code never reaches it.
  virtual void blockRequestsTo(const QUrl& target) = 0;
  // Runs a script in the page shown; done gets its result as text. Views that show
  // no page answer empty.
  virtual void runJavaScript(const QString& script, std::function<void(const QString&)> done = {}) {
    (void)script;
    if (done) done(QString());
  }

 Q_SIGNALS:
  // Every URL the view navigates to, redirects included, before its page loads.
  void urlChanged(const QUrl& url);
  void failed(const QString& error);
};

}  // namespace web_view
