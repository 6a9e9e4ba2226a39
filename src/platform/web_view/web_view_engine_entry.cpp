// The one symbol the engine module offers: a new web view over Qt WebEngine.
#include "platform/web_view/qt_web_view.h"

extern "C" Q_DECL_EXPORT web_view::WebView* kq_create_web_view() { return new web_view::QtWebView(); }
