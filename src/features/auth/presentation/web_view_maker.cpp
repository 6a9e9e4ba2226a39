/*
 * Returns a factory that keeps its own copy of the page name, asks for a new view at each call and
 * logs the error when it gets none.
 */
#include "features/auth/presentation/web_view_maker.h"

#include "loggers/app_logger.h"
#include "platform/web_view/web_view_factory.h"

namespace auth {

std::function<std::unique_ptr<web_view::WebView>()> engineWebViewMaker(const QString& page) {
  return [page]() -> std::unique_ptr<web_view::WebView> {
    QString error;
    auto view = web_view::createWebView(&error);
    if (!view) app_logger::Log::e(page + QStringLiteral(" web view engine: ") + error);
    return view;
  };
}

}  // namespace auth
