/*
 * Builds the window's root: the long-lived holders, the router with its overlays, and the splash
 * page that decides between sign-in and the keypad. Holder factories and the token port are
 * process-wide and are read late, a factory when its holder is first asked for and the port when a
 * splash page is built, so both must be set before that moment. The splash runs a SplashDecision,
 * whose outcome becomes an app event. The view also publishes itself, its router and its holders
 * through global hooks, which its destructor withdraws.
 */
#include "app/root_view.h"
#include "app/auth_pages.h"

#include "components/badge_overlay_container.h"
#include "bloc/browser_extension_bloc.h"

#include "components/app_button_loader.h"
#include "components/app_message.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "components/style.h"
#include "components/tween.h"
#include "bloc/nav_manager.h"
#include "core/navigation/navigator.h"
#include "loggers/app_logger.h"
#include "resources/app_style.h"
#include "widgets/call_failed_toast.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace app {

using app_logger::Log;

namespace {
// Shared by every HolderSlots object and indexed by the Holder value.
std::array<HolderSlots::Factory, kHolderCount>& slotFactories() {
  static std::array<HolderSlots::Factory, kHolderCount> f;
  return f;
}
// Its functions may be left empty: SplashDecision::run() treats a missing loader as no token and a
// missing refresh as a failed one.
TokenPort& tokenPort() {
  static TokenPort p;
  return p;
}
QPointer<QWidget> g_overlayContext;

// Fixed text for the log lines; it is not computed from kLimitMs, so a change of the limit does
// not show here.
QString limitText() { return QStringLiteral("0:00:05.000000"); }
}  // namespace

void setTokenPort(TokenPort port) { tokenPort() = std::move(port); }
const TokenPort& currentTokenPort() { return tokenPort(); }

HolderSlots::HolderSlots() = default;
HolderSlots::~HolderSlots() {
  // In reverse order of declaration: later holders may hold on to earlier ones.
  for (int i = kHolderCount - 1; i >= 0; --i) delete objects_[i];
}

// Replaces an earlier factory, but a holder that already exists stays as it is, because get()
// returns the stored object first.
void HolderSlots::fill(Holder h, Factory f) { slotFactories()[static_cast<int>(h)] = std::move(f); }

bool HolderSlots::atOnce(Holder h) {
  switch (h) {
    case Holder::AppBloc:
    case Holder::UserBloc:
    case Holder::UserPhoneNumbersBloc:
    case Holder::BrowserExtensionBloc:
    case Holder::AudioSettingBloc:
    case Holder::CallBloc:
    case Holder::LiveFeedBloc:
    case Holder::PresenceBloc:
    case Holder::TeammateBloc: return true;
    default: return false;
  }
}

// Returns the stored object, else asks the factory, else falls back to a default when there is no
// factory or it gave null. A factory may call get() for other holders, but the slot is filled only
// after it returns, so two factories that ask for each other would recurse without end.
QObject* HolderSlots::get(Holder h) {
  const int i = static_cast<int>(h);
  if (objects_[i]) return objects_[i];
  QObject* o = nullptr;
  if (const auto& f = slotFactories()[i]) o = f(*this);
  if (!o) {
    switch (h) {
      case Holder::BottomNavCubit: o = new bloc::BottomNavCubit(bloc::KEYPAD); break;
      case Holder::AppBloc: {
        auto* nav = bottomNav();
        bloc::AppBlocPorts ports;
        // The handler runs once per failure event, so each failure shows one toast
        // (a state equal to the current one is not emitted, and a listener on states
        // would miss a second identical failure).
        ports.showCallFailedToast = [](const QString& message) { CallFailedToast::present(message); };
        o = new bloc::AppBloc(ports, nav);
        break;
      }
      default: o = new QObject; break;  // a stand-in until the owning feature fills the slot
    }
  }
  objects_[i] = o;
  ++creations_[i];
  return o;
}

// Goes in enum order. A holder that an earlier factory already asked for is simply found in its
// slot.
void HolderSlots::createAtOnce() {
  for (int i = 0; i < kHolderCount; ++i)
    if (atOnce(static_cast<Holder>(i))) get(static_cast<Holder>(i));
}

SplashDecision::SplashDecision(TokenPort port, QObject* parent) : QObject(parent), port_(std::move(port)) {}

// The task is dropped on purpose; the outcome comes through decided(). With no loader that happens
// inside this call, so listeners must be connected beforehand.
void SplashDecision::start() { (void)run(); }

namespace {
// Waits for a task at most limitMs on the time seam; none when the limit passed first.
template <typename T>
QCoro::Task<std::optional<T>> withLimit(std::function<QCoro::Task<T>()> make, int limitMs, bool& timedOut,
                                        QString& error) {
  // Shared by the runner, the awaiter and the timer, because the task may finish long after the
  // limit has passed and the caller has moved on. Whichever of runner and timer sets done first
  // decides the outcome; the other then changes nothing.
  struct Shared {
    std::optional<T> value;
    bool done = false;
    QString error;
    std::coroutine_handle<> waiter;
  };
  auto s = std::make_shared<Shared>();
  // Takes its state as parameters, not captures: parameters live in the coroutine's own frame,
  // while captures would go with the lambda object.
  auto runner = [](std::shared_ptr<Shared> s, std::function<QCoro::Task<T>()> make) -> QCoro::Task<> {
    try {
      auto t = make();
      T v = co_await std::move(t);
      if (!s->done) s->value = std::move(v);
    } catch (const std::exception& e) {
      if (!s->done) s->error = QString::fromUtf8(e.what());
    } catch (...) {
      if (!s->done) s->error = QStringLiteral("unknown error");
    }
    if (!s->done) {
      s->done = true;
      // The handle is cleared before resuming, so the waiter cannot be resumed twice.
      if (auto h = std::exchange(s->waiter, {})) h.resume();
    }
  };
  (void)runner(s, std::move(make));
  // A task that finished without suspending needs no timer.
  if (!s->done) {
    struct Awaiter {
      std::shared_ptr<Shared> s;
      int limit;
      bool* timedOut;
      core::time::Timer timer;
      bool await_ready() const { return s->done; }
      void await_suspend(std::coroutine_handle<> h) {
        s->waiter = h;
        timer = core::time::singleShot(core::time::Millis(limit), nullptr, [st = s, t = timedOut] {
          // Must come before the write through t, which points at the caller's variable; once the
          // runner has won, that caller may be gone.
          if (st->done) return;
          st->done = true;
          *t = true;
          if (auto w = std::exchange(st->waiter, {})) w.resume();
        });
      }
      void await_resume() {}
    };
    Awaiter limit{s, limitMs, &timedOut, {}};
    co_await std::move(limit);
  }
  // On a timeout both the error and the value are empty and only timedOut tells; on an exception
  // the error holds its text.
  error = s->error;
  co_return s->value;
}
}  // namespace

QCoro::Task<> SplashDecision::run() {
  // The decision can be deleted with its page during either wait, so self is checked before any
  // member is touched afterwards.
  QPointer<SplashDecision> self(this);
  bool timedOut = false;
  QString error;
  // The outer optional is empty when the load timed out, failed or had no loader; the inner one
  // when it completed without a token. All of these lead to sign-in.
  std::optional<std::optional<qint64>> expiry;
  if (port_.loadToken) {
    expiry = co_await withLimit<std::optional<qint64>>(port_.loadToken, kLimitMs, timedOut, error);
  }
  if (!self || !mounted_) co_return;
  if (timedOut) Log::d(QStringLiteral("Startup: Token load TIMEOUT (") + limitText() + u')');
  else if (!error.isEmpty()) Log::e(QStringLiteral("Startup: Token load FAILED → ") + error);
  if (!expiry || !*expiry) {
    Log::d(QStringLiteral("Startup: No token → LOGIN"));
    Q_EMIT decided(Outcome::Login);
    co_return;
  }
  // Microseconds on the time seam's clock; an expiry in the past counts as 0 left.
  const qint64 leftMicros = std::max<qint64>(0, **expiry - core::time::nowMicros());
  const qint64 minutes = leftMicros / 60'000'000;
  Log::d(QStringLiteral("Startup: ⏳ Token expiry → ") + QString::number(minutes) + QStringLiteral("m left"));
  // Whole minutes, rounded down: 1,799,000,000 µs left gives 29 and refreshes, 1,800,000,000 gives
  // 30 and goes straight to the keypad.
  if (minutes < 30) {
    Log::d(QStringLiteral("Startup: Refreshing token..."));
    bool refreshTimedOut = false;
    QString refreshError;
    std::optional<bool> ok;
    if (port_.forceRefreshToken)
      ok = co_await withLimit<bool>(port_.forceRefreshToken, kLimitMs, refreshTimedOut, refreshError);
    if (refreshTimedOut) Log::d(QStringLiteral("Startup: Refresh TIMEOUT (") + limitText() + u')');
    else if (!refreshError.isEmpty()) Log::e(QStringLiteral("Startup: Refresh FAILED → ") + refreshError);
    if (!self || !mounted_) co_return;
    // A timeout, an error, a missing port and a plain false all end at sign-in, even if the old
    // token still has minutes left.
    if (ok && *ok) {
      Log::d(QStringLiteral("Startup: Refresh SUCCESS → Navigating to KEYPAD"));
      Q_EMIT decided(Outcome::Keypad);
    } else {
      Log::d(QStringLiteral("Startup: Refresh FAILED → LOGIN"));
      Q_EMIT decided(Outcome::Login);
    }
    co_return;
  }
  Log::d(QStringLiteral("Startup: Auth OK → Navigating to KEYPAD"));
  Q_EMIT decided(Outcome::Keypad);
}

// The most recently built view, or null once that one is destroyed.
QWidget* RootView::overlayContext() { return g_overlayContext; }

RootView::RootView(QWidget* parent) : QWidget(parent) {
  // Comes first because the navigation hooks, the badge container and the page registrations below
  // all need the holders.
  holders_.createAtOnce();
  auto* app = holders_.appBloc();
  auto* nav = holders_.bottomNav();
  bloc::nav::setHolders(app, nav);
  app->setBrowserExtensionBloc(holders_.get(Holder::BrowserExtensionBloc));

  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  router_ = new AppRouter(this);
  // The call badges and the connection banner lie over every page.
  l->addWidget(new BadgeOverlayContainer(router_, app, this));
  g_overlayContext = this;
  core::navigation::setRouter(router_);
  // pop() closes a shared dialog or sheet before it touches the pages.
  core::navigation::setOverlayCloser([self = QPointer<RootView>(this)] {
    if (!self) return false;
    RootHost* host = RootHost::of(self);
    DialogLayer* top = host ? host->topLayer() : nullptr;
    // A layer that has already finished does not count as open, so the pop goes on to the pages.
    if (!top || top->isFinished()) return false;
    top->finish(std::nullopt);
    return true;
  });

  registerAuthPages(app);
  // The splash page: the animated logo while the token check runs. The registration
  // outlives this view (tests build several): a later splash after it is gone falls back
  // to the plain page.
  AppRouter::registerPage(QStringLiteral("/splash"), [self = QPointer<RootView>(this),
                                                       guardedApp = QPointer<bloc::AppBloc>(app)](const PageInput&) -> QWidget* {
    if (!self || !guardedApp) return nullptr;
    RootView* view = self;
    bloc::AppBloc* app = guardedApp;
    auto* page = makeSplashPage();
    // A child of the page, so leaving the splash ends the decision too. It gets its own copy of
    // the token port; a later setTokenPort() does not affect it.
    auto* decision = new SplashDecision(tokenPort(), page);
    connect(decision, &SplashDecision::decided, view, [app](SplashDecision::Outcome o) {
      if (o == SplashDecision::Outcome::Keypad) {
        app->add(bloc::AppLoggedInEvent{});
      } else {
        app->add(bloc::AppLogoutEvent{});
        bloc::nav::go(QStringLiteral("/login"));
      }
    });
    decision->start();
    // The browser-extension bridge starts once the step that built the splash is over.
    QMetaObject::invokeMethod(
        page,
        [self] {
          if (!self) return;
          Log::d(QStringLiteral("Startup: Initializing BrowserExtensionBloc"));
          // The slot may hold a plain QObject when no feature filled it; the cast then gives null
          // and the start is skipped.
          if (auto* bridge = dynamic_cast<bloc::BrowserExtensionBloc*>(self->holders_.get(Holder::BrowserExtensionBloc)))
            bridge->add(bloc::BrowserExtensionInitEvent{});
        },
        Qt::QueuedConnection);
    return page;
  });

  // Each call failure shows its toast once: the handler runs once per failure event.
  router_->go(core::navigation::Location::initial(QString()).toString());
}

// The hooks are withdrawn here because the members and child widgets they lead to are destroyed
// only after this body.
RootView::~RootView() {
  core::navigation::setOverlayCloser({});
  bloc::nav::setHolders(nullptr, nullptr);
  // Another root view may have set its own router since, and that one must stay.
  if (core::navigation::router() == router_) core::navigation::setRouter(nullptr);
}

}  // namespace app
