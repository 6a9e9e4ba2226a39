#pragma once
// The LIVE FEED tab of the CALLS page: the search box, the four filter pills and the
// cards of the calls waiting or in progress (LiveFeeds), with the monitor, whisper and
// barge buttons or, for a desk-phone call, the desk-phone mark and its notes button.
// It only renders the states of LiveFeedBloc and LiveFeedFilterBloc and sends their
// events; what it reaches beyond them goes through LiveFeedTabPorts.

#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "components/widget_view.h"
#include "resources/app_live_feed_style.h"
#include "core/json.h"
#include "core/ports/unfilled.h"
#include "entities/live_feed.h"
#include "features/calls/live_feed/domain/mwb_rules.h"
#include "features/calls/live_feed/presentation/widgets/live_feed_card_delegate.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;
class SearchBox;
class TextController;

namespace live_feed {

class LiveFeedBloc;
class LiveFeedFilterBloc;
class LiveFeedListModel;
struct LiveFeedState;

struct LiveFeedTabPorts {
  std::function<void(const QString& event, const Json& properties)> track;
  std::function<void(core::navigation::ViewRef)> showModal;  // AppShowModalEvent
  std::function<void()> dismissModal;                        // AppDismissModalEvent(false)
  std::function<void(const QString& message)> toast;         // 4 s
  std::function<MwbViewer()> viewer;                         // roles, stored id, the company's setting
  std::function<bool()> isNoteLocationSoftPhone;
  std::function<bool()> crmNotesAndCategoriesInSoftPhone;
  // AppShowDeskPhoneNoteSlidingBoxEvent to the application holder.
  std::function<void(const entities::LiveFeed& entry, std::optional<QString> entity)> showDeskPhoneNotes;
  // Calls back on every state of the desk-phone holder for as long as the context lives.
  core::ports::Optional<std::function<void(QObject* context, std::function<void()> changed)>> listenDeskPhone;

  static LiveFeedTabPorts& program();
};

// The explanation dialog as AppShowModalEvent carries it.
struct MwbDialogView : ui::WidgetView {
  MwbDialogView(QString type, QString message, std::function<QWidget*(QWidget*)> build)
      : ui::WidgetView(std::move(build)), mwbType(std::move(type)), text(std::move(message)) {}
  QString mwbType;
  QString text;
};

// The empty-list text for the filter selected.
QString emptyMessageFor(const LiveFeedFilterBloc& filter);

class LiveFeedTab : public QWidget {
  Q_OBJECT
 public:
  enum class View { loading, empty, list };

  LiveFeedTab(LiveFeedBloc* bloc, LiveFeedFilterBloc* filter, LiveFeedTabPorts ports, QWidget* parent = nullptr);
  ~LiveFeedTab() override;

  View view() const { return view_; }
  QString emptyText() const;
  SearchBox* searchBox() const { return search_; }
  QList<QWidget*> pills() const;
  QListView* list() const { return list_; }
  LiveFeedListModel* model() const { return model_; }
  LiveFeedCardDelegate* delegate() const { return delegate_; }

  // A card's button, as a click on it.
  void press(int row, LiveFeedCardDelegate::Button which);
  // The list's scroll position changed.
  void scrolled();

 private:
  void render(const LiveFeedState& s);
  void rebuildPills();
  void onSearchText(const QString& text);
  void onMwb(const entities::LiveFeed& f, const QString& mwbType);
  void lookUpEntities();
  void showView(View v);

  QPointer<LiveFeedBloc> bloc_;
  QPointer<LiveFeedFilterBloc> filter_;
  LiveFeedTabPorts ports_;
  call_activity::NamedDebouncer debouncer_;
  View view_ = View::loading;

  SearchBox* search_ = nullptr;
  TextController* controller_ = nullptr;
  QWidget* pillBar_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QListView* list_ = nullptr;
  LiveFeedListModel* model_ = nullptr;
  LiveFeedCardDelegate* delegate_ = nullptr;
};

}  // namespace live_feed
