#pragma once
// The CALLS page: the app bar and the tabs LIVE FEED (administrators and supervisors),
// CALL ACTIVITY and VOICEMAILS, the first tab chosen from the role and the call going
// on, each tab change reported as a screen.

#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QStackedWidget;

namespace bloc {
class AppBloc;
}

namespace call_activity {

class CallActivityBloc;
class CallActivityTab;
class CallFilterBloc;
class CallTypeBloc;

// The row of tab labels, the selected one underlined; a red dot after a label that has one.
class CallsTabBar : public QWidget {
  Q_OBJECT
 public:
  struct Tab {
    QString label;
    QString accessibleName;
  };
  CallsTabBar(std::vector<Tab> tabs, QWidget* parent = nullptr);
  int count() const { return int(tabs_.size()); }
  int currentIndex() const { return current_; }
  void setCurrentIndex(int i);
  void setDot(int i, bool on);
  bool hasDot(int i) const;
  QString label(int i) const { return tabs_.at(std::size_t(i)).label; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QRect tabRect(int i) const;
  std::vector<Tab> tabs_;
  std::vector<bool> dots_;
  int current_ = 0;
};

class CallsPage : public QWidget {
  Q_OBJECT
 public:
  struct Holders {
    CallActivityBloc* history = nullptr;
    CallFilterBloc* callFilter = nullptr;
    bloc::AppBloc* app = nullptr;
  };
  // `selectedTab` is the route's requested first tab.
  CallsPage(int selectedTab, Holders holders, CallsPagePorts ports, QWidget* parent = nullptr);
  ~CallsPage() override;

  // The route's "selectedTab" text as a tab index: absent, unreadable or negative give 0.
  static int parseSelectedTab(const QString& text);
  // The screen name reported for a selected tab.
  static QString tabScreenName(int tabCount, int index);

  CallsTabBar* tabBar() const { return bar_; }
  CallActivityTab* callActivityTab() const { return activity_; }
  CallTypeBloc* callTypeBloc() const { return callType_.get(); }
  int wantedIndex() const { return wanted_; }

 private:
  void showTab(int index);
  int activityIndex() const { return threeTabs_ ? 1 : 0; }

  Holders h_;
  CallsPagePorts ports_;
  std::unique_ptr<CallTypeBloc> callType_;
  bool threeTabs_ = false;
  int wanted_ = 0;
  quintptr identity_;
  CallsTabBar* bar_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QPointer<CallActivityTab> activity_;
  QWidget* activitySlot_ = nullptr;
  QWidget* liveSlot_ = nullptr;
  bool liveBuilt_ = false;
};

}  // namespace call_activity
