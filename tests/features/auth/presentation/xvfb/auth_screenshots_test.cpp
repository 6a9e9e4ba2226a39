// Screenshots of the sign-in page (the provider's form inside the web view), its
// retry view and the splash, on a real X server (Xvfb) at scale 1. Each also checks
// what it shows, so a blank or wrong picture fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "core/time/virtual_clock.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/splash_screen.h"
#include "managers/token_manager.h"
#include "oidc_peer.h"
#include "resources/app_style.h"
#include "services/auth_settings.h"

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}
void pump(int ms) { waitFor([] { return false; }, ms); }

// What the X server shows of the window: the web view's pixels come from the
// engine's compositor, which a widget grab does not see.
QImage shot(QWidget* w, const QString& name) {
  pump(300);
  QImage img = w->screen()->grabWindow(w->winId()).toImage();
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(img.save(dir + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
  return img;
}

int share(const QImage& img, const QColor& c) {
  int n = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2)
      if (img.pixelColor(x, y) == c) ++n;
  return n * 400 / (img.width() * img.height());  // percent of the sampled quarter
}

std::unique_ptr<QWidget> frame(QWidget* page) {
  auto w = std::make_unique<QWidget>();
  auto* l = new QVBoxLayout(w.get());
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(page);
  w->resize(400, 700);
  w->show();
  EXPECT_TRUE(waitFor([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 5000));
  return w;
}

TEST(AuthScreenshots, SignInPageWithTheProvidersForm) {
  kqtest::OidcPeer provider;
  ASSERT_TRUE(provider.error().isEmpty()) << provider.error().toStdString();
  services::AuthSettings s;
  s.baseUrl = provider.issuerByName();
  s.allowInsecureTransports = true;
  services::AuthSettings::set(s);
  auth::LoginScreen::Ports ports;
  ports.flow.listenerPort = 0;
  ports.flow.hasNetwork = []() -> QCoro::Task<bool> { co_return true; };
  ports.showToast = [](const QString&) {};
  auto* page = new auth::LoginScreen(std::move(ports));
  auto w = frame(page);
  ASSERT_TRUE(waitFor([&] {
    auto* v = page->flow()->webView();
    if (!v || !page->flow()->loginPage()) return false;
    bool form = false, done = false;
    v->runJavaScript(QStringLiteral("document.querySelector('input[name=login]') ? 'yes' : ''"), [&](const QString& r) {
      form = r == QLatin1String("yes");
      done = true;
    });
    waitFor([&] { return done; }, 5000);
    return form;
  }));
  // The engine paints in its own process, some time after the form is in the document:
  // under load a fixed wait took the picture of a blank page.
  EXPECT_TRUE(waitFor([&] {
    const QImage now = w->screen()->grabWindow(w->winId()).toImage();
    return 100 - share(now, Qt::white) > 1 && share(now, QColor(0x6E, 0x4A, 0xFC)) < 5;
  }, 15000));
  const QImage img = shot(w.get(), QStringLiteral("sign_in_page"));
  EXPECT_LT(share(img, QColor(0x6E, 0x4A, 0xFC)), 5) << "the cover is gone";
  EXPECT_GT(share(img, Qt::white), 5) << "the provider's page is drawn";
  EXPECT_GT(100 - share(img, Qt::white), 1) << "something besides white (the form)";
  w.reset();
  services::AuthSettings::reset();
}

TEST(AuthScreenshots, RetryViewWhenOffline) {
  auth::LoginScreen::Ports ports;
  ports.flow.listenerPort = 0;
  ports.flow.hasNetwork = []() -> QCoro::Task<bool> { co_return false; };
  ports.flow.makeWebView = []() -> std::unique_ptr<web_view::WebView> { return nullptr; };
  ports.showToast = [](const QString&) {};
  auto* page = new auth::LoginScreen(std::move(ports));
  auto w = frame(page);
  ASSERT_TRUE(waitFor([&] { return page->retryView()->isVisible(); }, 5000));
  const QImage img = shot(w.get(), QStringLiteral("sign_in_retry"));
  EXPECT_GT(share(img, QColor(0x6E, 0x4A, 0xFC)), 0) << "the Retry button";
}

TEST(AuthScreenshots, SplashAtStartAndAfter4s) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  auto* splash = new auth::SplashScreen;
  auto w = frame(splash);
  const QImage start = shot(w.get(), QStringLiteral("splash_start"));
  clock.advance(core::time::Millis(4000));
  splash->repaint();
  const QImage end = shot(w.get(), QStringLiteral("splash_end"));
  const int whiteStart = share(start, Qt::white);
  const int whiteEnd = share(end, Qt::white);
  EXPECT_GT(whiteStart, 0);
  EXPECT_GT(whiteEnd, whiteStart) << "the logo grew";
}

}  // namespace
