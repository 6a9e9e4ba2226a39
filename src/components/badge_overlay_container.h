#pragma once
// Wraps the whole application and lays over it the call badges of the in-call
// screens and the connection banner, which follows AppBloc's online and offline states.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/time/clock.h"

namespace bloc {
class AppBloc;
struct AppState;
}  // namespace bloc
class ConnectionStatusSnackBar;
class Tween;

class BadgeOverlayContainer : public QWidget {
  Q_OBJECT
 public:
  // The call-badge layer of the in-call screens (filled by the dialer); none by default.
  // It stands between 8 below the top and 80 above the bottom, over the pages, so the
  // layer must let presses through where it shows no badge (a mask or transparent parts).
  // A layer that is a FloatingCardLayer gets room: while its card rests in the upper
  // half the pages start below it, in the lower half they end above it.
  using CallBadgeFactory = std::function<QWidget*(QWidget* parent, bloc::AppBloc* app)>;
  static void setCallBadgeOverlay(CallBadgeFactory f);

  BadgeOverlayContainer(QWidget* child, bloc::AppBloc* app, QWidget* parent = nullptr);

  bool bannerVisible() const { return bannerVisible_; }
  bool bannerOffline() const { return bannerOffline_; }
  ConnectionStatusSnackBar* banner() const { return banner_; }
  QWidget* callBadgeLayer() const { return callBadge_; }
  // Where the pages stand: the whole container, less the band of a resting call card.
  QRect pageArea() const;
  // 1 when the banner stands at the top edge, 0 when it is 200 above it.
  double bannerPosition() const;

  void onAppState(const bloc::AppState& s);
  // The banner's close action.
  void closeBanner();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void setBanner(bool visible, bool offline);
  void placeBanner();
  void placeChildren();
  QWidget* child_;
  QPointer<QWidget> callBadge_;
  ConnectionStatusSnackBar* banner_ = nullptr;
  Tween* slide_;
  bool bannerVisible_ = false;
  bool bannerOffline_ = false;
  core::time::Timer onlineHide_;
  core::time::Timer offlineCheck_;
};
