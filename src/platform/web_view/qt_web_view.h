#pragma once
// The web view over Qt WebEngine. Each view has its own off-the-record profile, so
// cookies and storage stay in memory and end with the view.

#include <QPointer>

#include "platform/web_view/web_view.h"

class QWebEngineView;
class QWebEngineProfile;

namespace web_view {

class QtWebView final : public WebView {
  Q_OBJECT
 public:
  explicit QtWebView(QObject* parent = nullptr);
  ~QtWebView() override;
  QWidget* widget() override;
  void setUserAgent(const QString& agent) override;
  QCoro::Task<bool> load(QUrl url) override;
  void goBack() override;
  void stop() override;
  QCoro::Task<> clearCookies() override;
  void blockRequestsTo(const QUrl& target) override { blocked_ = target; }
  void runJavaScript(const QString& script, std::function<void(const QString&)> done = {}) override;
  bool blocks(const QUrl& url) const;

 private:
  QWebEngineProfile* profile_ = nullptr;
  QPointer<QWebEngineView> view_;
  QUrl blocked_;
};

}  // namespace web_view
