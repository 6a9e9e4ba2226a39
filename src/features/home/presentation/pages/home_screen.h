#pragma once
// The frame of every tab page: the page, the tab bar with its badges, the drawer, the
// slide-up panel that follows AppBloc's panel states, and the modal layer above all.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "bloc/app_state.h"
#include "core/time/clock.h"
#include "features/home/presentation/bloc/home_ports.h"

namespace bloc {
class AppBloc;
class BottomNavCubit;
class ModalOverlayBloc;
}  // namespace bloc
class HomeTabBar;
class KestrelioDrawer;
class ModalOverlay;
class Tween;

class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  // The summary holder of the call-details panels (Part of call details); none until filled.
  static void setCallSummaryBlocFactory(std::function<QObject*(bloc::AppBloc*, QObject* parent)> f);

  HomeScreen(bloc::AppBloc* app, bloc::BottomNavCubit* tabs, home::DrawerUserSource* users, home::HomeStartPorts ports,
             QWidget* parent = nullptr);
  ~HomeScreen() override;

  // Where the router puts the current tab page.
  QWidget* contentArea() const { return content_; }

  bool panelOpen() const { return panelOpen_; }
  // The panel's height in logical pixels (fractional, as the layout computes it).
  double panelHeight() const { return panelHeight_; }
  QWidget* panelContent() const { return panelContent_; }
  QWidget* panel() const { return panel_; }
  // 1 when the panel stands open, 0 when it is one window height below.
  double panelPosition() const;
  int contentBuilds() const { return contentBuilds_; }
  int builds() const { return builds_; }
  // The bottom inset of an on-screen keyboard (none on the desktop; tests set it).
  void setBottomInset(int inset) { bottomInset_ = inset; }

  HomeTabBar* tabBar() const { return tabBar_; }
  KestrelioDrawer* drawer() const { return drawer_; }
  bool drawerOpen() const { return drawerOpen_; }
  void openDrawer();
  void closeDrawer();

  ModalOverlay* modalLayer() const { return modal_; }
  bloc::ModalOverlayBloc* modalBloc() const { return modalBloc_; }
  QObject* callSummaryBloc() const { return callSummary_; }

  // Tapping a tab: closes the panel, then changes the tab.
  void tapTab(int index);
  // A tap on the layer that covers the page while the panel is open.
  void tapOutsidePanel();

  // A home screen that is not painted within this time still starts its work.
  static constexpr int kStartAfterShownLimitMs = 500;

 public Q_SLOTS:
  void appPaused();
  void appResumed();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The start's work that is not on the first frame: the storage line, the contact sync,
  // the teammates and the SMS threads controller. Once.
  void start();
  void onAppState(const bloc::AppState& s);
  void openPanel(const bloc::AppState& s);
  void closePanel();
  void placePanel();
  void placeDrawer();
  void refreshBadges(const bloc::AppState& s);
  void followModal();

  QPointer<bloc::AppBloc> app_;
  QPointer<bloc::BottomNavCubit> tabs_;
  home::HomeStartPorts ports_;
  QWidget* body_;
  QWidget* content_;
  QWidget* scrim_;
  QWidget* panel_;
  QWidget* panelContent_ = nullptr;
  HomeTabBar* tabBar_;
  QWidget* drawerHost_;
  KestrelioDrawer* drawer_;
  ModalOverlay* modal_;
  bloc::ModalOverlayBloc* modalBloc_;
  QObject* callSummary_ = nullptr;
  Tween* panelSlide_;
  Tween* drawerSlide_;
  core::time::Timer dismissTimer_;
  core::time::Timer startTimer_;
  bool started_ = false;
  bool startQueued_ = false;
  std::optional<bloc::AppState> panelState_;
  double panelFraction_ = 0;
  double panelHeight_ = 0;
  int bottomInset_ = 0;
  bool panelOpen_ = false;
  bool drawerOpen_ = false;
  bool paused_ = false;
  int contentBuilds_ = 0;
  int builds_ = 0;
  core::navigation::ViewRef shownModal_;
};
