/*
 * Asks the view to clear its cookies and catches whatever goes wrong, a null view included, so
 * callers can await it without a try of their own.
 */
#include "features/auth/webview_utils/webview_utils.h"

#include "loggers/log_output.h"
#include "platform/web_view/web_view.h"

namespace auth {

QCoro::Task<> WebviewUtils::clearWebViewCookies(web_view::WebView* view) {
  QString failure;
  try {
    if (!view) throw std::runtime_error("no web view");
    co_await view->clearCookies();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  if (!failure.isEmpty()) loggers::printLine(QStringLiteral("⚠️ Cookie clear failed: ") + failure);
}

}  // namespace auth
