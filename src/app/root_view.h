#pragma once
// The root view of the main window: the nineteen app-wide holders in their order (some
// made at once, the others on first use, each exactly once), the router, and the splash
// that decides between sign-in and the keypad.

#include "app/app_router.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/kestrelio_purple_overlay.h"
#include "core/time/clock.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace app {

// The nineteen holder slots, in declaration order.
enum class Holder {
  AppBloc, UserBloc, UserPhoneNumbersBloc, BrowserExtensionBloc, AudioSettingBloc, CallBloc, BottomNavCubit,
  CallRecordingBloc, LiveFeedFilterBloc, CallFilterBloc, QueueCallFilterBloc, LiveFeedBloc, DeskPhoneBloc,
  PresenceBloc, TeammateBloc, EmergencyAddressBloc, VoicemailDropBloc, MWBBloc, LoggingBloc,
};
inline constexpr int kHolderCount = 19;

class HolderSlots {
 public:
  using Factory = std::function<QObject*(HolderSlots&)>;
  HolderSlots();
  ~HolderSlots();
  // The owning issue fills a slot before the root view is built.
  static void fill(Holder h, Factory f);
  // The holder, created on first read (a stand-in object while the slot is unfilled).
  QObject* get(Holder h);
  bool created(Holder h) const { return objects_[static_cast<int>(h)] != nullptr; }
  int creations(Holder h) const { return creations_[static_cast<int>(h)]; }
  // Creates those marked "at once", in order.
  void createAtOnce();
  static bool atOnce(Holder h);

  bloc::AppBloc* appBloc() { return static_cast<bloc::AppBloc*>(get(Holder::AppBloc)); }
  bloc::BottomNavCubit* bottomNav() { return static_cast<bloc::BottomNavCubit*>(get(Holder::BottomNavCubit)); }

 private:
  std::array<QObject*, kHolderCount> objects_{};
  std::array<int, kHolderCount> creations_{};
};

// The stored token as the splash needs it.
struct TokenPort {
  // The token's expiry (microseconds since the epoch), or none without a token.
  std::function<QCoro::Task<std::optional<qint64>>()> loadToken;
  std::function<QCoro::Task<bool>()> forceRefreshToken;
};
void setTokenPort(TokenPort port);
const TokenPort& currentTokenPort();

class RootView : public QWidget {
  Q_OBJECT
 public:
  explicit RootView(QWidget* parent = nullptr);
  ~RootView() override;
  HolderSlots& holders() { return holders_; }
  AppRouter* router() const { return router_; }
  // The view context of the overlay layer (floating entries go above every page).
  static QWidget* overlayContext();

 private:
  HolderSlots holders_;
  AppRouter* router_ = nullptr;
  QMetaObject::Connection failedToast_;
};

// The splash's token check: decides sign-in or keypad with 5 s limits on the time seam.
class SplashDecision : public QObject {
  Q_OBJECT
 public:
  enum class Outcome { Keypad, Login };
  SplashDecision(TokenPort port, QObject* parent = nullptr);
  void start();
  // The splash went away: nothing navigates after this.
  void unmount() { mounted_ = false; }
  static constexpr int kLimitMs = 5000;

 Q_SIGNALS:
  void decided(app::SplashDecision::Outcome o);

 private:
  QCoro::Task<> run();
  TokenPort port_;
  bool mounted_ = true;
};

}  // namespace app
