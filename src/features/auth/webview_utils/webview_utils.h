#pragma once
// Cookie removal for the embedded web view of the sign-in and sign-out pages.

#include <QCoro/QCoroTask>

namespace web_view {
class WebView;
}

namespace auth {

class WebviewUtils {
 public:
  WebviewUtils() = delete;
  // Removes every cookie of the view. A failure is printed to the console and not
  // passed on: a page that cannot clear cookies still goes on.
  static QCoro::Task<> clearWebViewCookies(web_view::WebView* view);
};

}  // namespace auth
