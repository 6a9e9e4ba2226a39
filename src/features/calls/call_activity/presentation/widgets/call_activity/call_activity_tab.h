#pragma once
// The CALL ACTIVITY tab of the CALLS page: the search box with the own/queue toggle,
// the filter pills, and the own-call and queue-call lists with their waiting, error
// and empty views, day headers and paging. It renders the history state holders and
// sends them events; rows hand call-backs, messages, copies and menus to the ports.

#include "components/tap_guard.h"
#include "core/time/clock.h"
#include "entities/call.h"
#include "entities/queue_call.h"
#include "features/calls/call_activity/domain/list_snapshot.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_delegate.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class SearchBox;
class FilterPill;
class QHBoxLayout;

namespace bloc {
class AppBloc;
}

namespace call_activity {

class CallActivityBloc;
class CallFilterBloc;
class CallTypeBloc;
class QueueCallFilterBloc;
class HistoryListModel;
class PopupMenuBloc;

// Actions scheduled under a name after a pause; a newer one under the name replaces
// the pending one.
class NamedDebouncer {
 public:
  void debounce(const QString& tag, std::chrono::milliseconds delay, const QObject* context, std::function<void()> fn);
  void cancel(const QString& tag);

 private:
  QHash<QString, std::shared_ptr<core::time::Timer>> timers_;
};

// One list with its waiting, error and empty views.
class HistoryListPane : public QWidget {
  Q_OBJECT
 public:
  enum class View { waiting, error, empty, list };
  HistoryListPane(const QString& emptyText, QWidget* parent = nullptr);
  HistoryListModel* model() const { return model_; }
  QListView* list() const { return list_; }
  CallRowDelegate* delegate() const { return delegate_; }
  View view() const { return view_; }
  QString shownText() const;
  void showError(const QString& text);
  void showCalls(const ListSnapshot<entities::Call>& calls);
  void showQueueCalls(const ListSnapshot<entities::QueueCall>& calls);

 Q_SIGNALS:
  // The list was scrolled to 70 % of its length.
  void nearEnd();

 private:
  void show(View v);
  QStackedWidget* stack_;
  QLabel* error_;
  QLabel* empty_;
  QListView* list_;
  HistoryListModel* model_;
  CallRowDelegate* delegate_;
  View view_ = View::waiting;
};

class CallActivityTab : public QWidget {
  Q_OBJECT
 public:
  struct Holders {
    CallActivityBloc* history = nullptr;
    CallFilterBloc* callFilter = nullptr;
    CallTypeBloc* callType = nullptr;
    bloc::AppBloc* app = nullptr;  // the missed-call count
  };
  CallActivityTab(Holders holders, const CallsPagePorts& ports, QWidget* parent = nullptr);
  ~CallActivityTab() override;

  static constexpr std::chrono::milliseconds kDebounce{400};

  QLineEdit* searchField() const;
  QLineEdit* queueSearchField() const;
  HistoryListPane* callsView() const { return calls_; }
  HistoryListPane* queueCallsView() const { return queueCalls_; }
  QWidget* callToggle() const { return callToggle_; }
  QWidget* queueToggle() const { return queueToggle_; }
  QList<FilterPill*> pills() const;
  QueueCallFilterBloc* queueFilterBloc() const { return queueFilter_.get(); }
  QString pageSource() const { return pageSource_; }

  // What a row's button does (also reached by the list's clicks). A second call or
  // message within 5 s of the last one taken, from any row, is ignored.
  void onCallButton(const entities::Call& call);
  void onMessageButton(const entities::Call& call);
  void onQueueCallButton(const entities::QueueCall& call);
  void onQueueMessageButton(const entities::QueueCall& call);
  // Opens an own call's menu at a place on the screen (returns once it is closed).
  void openCallMenu(const entities::Call& call, const QPoint& at);
  void openQueueMenu(const entities::QueueCall& call, const QPoint& at);
  // What choosing a menu entry does.
  void chooseCallMenuEntry(const entities::Call& call, int value, const QString& contactType);
  void chooseQueueMenuEntry(const entities::QueueCall& call, int value);
  // The save-contact dialog.
  void showAddNonCrmContactPopUp(const entities::Call& call);

 private:
  void followCallType();
  void rebuildPills();
  void onSearchChanged(bool queue);
  void onRowButton(HistoryListPane* pane, int row, CallRowDelegate::Button which, QPoint anchor);
  void track(const QString& event, const QString& pageSource);

  Holders h_;
  CallsPagePorts ports_;
  std::unique_ptr<QueueCallFilterBloc> queueFilter_;
  NamedDebouncer debouncer_;
  QString pageSource_;
  bool queueShown_ = false;
  SearchBox* search_ = nullptr;
  SearchBox* queueSearch_ = nullptr;
  QStackedWidget* searchStack_ = nullptr;
  QWidget* callToggle_ = nullptr;
  QWidget* queueToggle_ = nullptr;
  QWidget* pillBar_ = nullptr;
  QHBoxLayout* pillRow_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  HistoryListPane* calls_ = nullptr;
  HistoryListPane* queueCalls_ = nullptr;
  std::shared_ptr<PopupMenuBloc> menuBloc_;
  TapGuard callGuard_;
  TapGuard messageGuard_;
};

}  // namespace call_activity
