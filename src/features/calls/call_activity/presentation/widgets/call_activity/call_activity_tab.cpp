/*
 * Shows the call history with its search, filter pills, two lists and row menus, and turns taps
 * into events and port calls. User input goes to the history bloc, and for toggles and pills also
 * to a small state bloc; the results come back through listeners that fill the panes, flip the
 * stacks and rebuild the pills. Typing and scrolling pass through a debouncer whose tags decide
 * which pending actions replace one another. Row buttons arrive as a row and a button, are
 * resolved to a call through the pane's model, and end in the ports, where an unset one skips its
 * step.
 */
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "components/popup_placement.h"

#include "bloc/app_bloc.h"
#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/search_box.h"
#include "components/style.h"
#include "components/widget_view.h"
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_type/call_type_bloc.h"
#include "features/calls/call_activity/presentation/blocs/popup_menu/popup_menu_bloc.h"
#include "features/calls/call_activity/presentation/blocs/queue_call_filter/queue_call_filter_bloc.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_view.h"
#include "core/coro/lifetime.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "widgets/labels.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace call_activity {

namespace S = AppHistoryStyle;

// ---- NamedDebouncer -------------------------------------------------------------------

void NamedDebouncer::debounce(const QString& tag, std::chrono::milliseconds delay, const QObject* context,
                              std::function<void()> fn) {
  // A new call under a tag replaces the pending one, so of a burst only the last action runs, a
  // full delay after the last call.
  cancel(tag);
  auto handle = std::make_shared<core::time::Timer>();
  timers_.insert(tag, handle);
  // The callback holds its handle weakly, so it does not keep its own timer alive. It also
  // compares the handle with the map's entry before removing it: a newer timer under the same tag
  // stays registered.
  std::weak_ptr<core::time::Timer> weak = handle;
  *handle = core::time::singleShot(delay, context, [this, tag, weak, fn = std::move(fn)] {
    // Drop the handle first: the action may schedule again under the same tag.
    if (auto h = weak.lock(); h && timers_.value(tag) == h) timers_.remove(tag);
    fn();
  });
}

// take() removes the entry and gives a null pointer for an unknown tag, so cancelling an action
// that was not scheduled, or has already run, does nothing.
void NamedDebouncer::cancel(const QString& tag) {
  if (auto h = timers_.take(tag)) h->cancel();
}

// ---- HistoryListPane ------------------------------------------------------------------

namespace {

QLabel* centred(const QString& text, QWidget* parent) {
  auto* l = ui::styledLabel(text, AppHistoryText::message(), parent, true);
  l->setAlignment(Qt::AlignCenter);
  // Error texts end up in such a label too; plain text keeps characters like "<" literal, where
  // Qt's automatic detection could read them as markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A square toggle half: dark with a white icon when selected, white with grey otherwise.
class ToggleButton : public QWidget {
 public:
  ToggleButton(QString asset, bool leftSide, QString name, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), asset_(std::move(asset)), left_(leftSide), onTap_(std::move(onTap)) {
    setFixedSize(S::toggleSize, S::toggleSize);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
    setObjectName(name);
  }
  // Changes the look only. A tap does not call this itself: it sends events, and followCallType()
  // sets both halves from the resulting state, so they stay opposite.
  void setSelected(bool s) {
    selected_ = s;
    update();
  }
  bool isSelected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel outline inside the widget instead of being cut at
    // its edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal rad = S::toggleRadius;
    // Rounded on the outer side only.
    path.addRoundedRect(r, rad, rad);
    QPainterPath square;
    // Covers the inner half with a plain rectangle, the right half for the left button and the
    // left half for the right one. United with the rounded shape it squares the corners where the
    // two buttons meet.
    square.addRect(left_ ? r.adjusted(r.width() / 2, 0, 0, 0) : r.adjusted(0, 0, -r.width() / 2, 0));
    path = path.united(square);
    p.setPen(QPen(ui::color(AppColors::border), 1));
    p.setBrush(ui::color(selected_ ? S::toggleSelected : AppColors::white));
    p.drawPath(path);
    const int icon = S::icon;
    p.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
                 ui::icon(asset_, icon, icon, selected_ ? AppColors::white : S::toggleIdleIcon, devicePixelRatioF()));
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onTap_) onTap_();
  }

 private:
  QString asset_;
  bool left_;
  bool selected_ = false;
  std::function<void()> onTap_;
};

}  // namespace

HistoryListPane::HistoryListPane(const QString& emptyText, QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  col->addWidget(stack_);
  auto* waiting = new QWidget(stack_);
  auto* wl = new QVBoxLayout(waiting);
  auto* spinner = new AppButtonLoader(32, AppColors::purple, AppSizes::loaderStroke, waiting);
  spinner->setObjectName(QStringLiteral("historyWaiting"));
  wl->addStretch(1);
  wl->addWidget(spinner, 0, Qt::AlignCenter);
  wl->addStretch(1);
  error_ = centred(QString(), stack_);
  error_->setObjectName(QStringLiteral("historyError"));
  empty_ = centred(emptyText, stack_);
  empty_->setObjectName(QStringLiteral("historyEmpty"));
  model_ = new HistoryListModel;
  delegate_ = new CallRowDelegate;
  list_ = new HistoryListView(model_, delegate_, stack_);
  list_->setObjectName(QStringLiteral("historyList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setUniformItemSizes(false);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setMouseTracking(true);
  list_->verticalScrollBar()->setSingleStep(24);
  // The order matters: show() casts a View straight to a stack index, so these pages and the
  // enum's values must stay in step.
  for (QWidget* w : {waiting, static_cast<QWidget*>(error_), static_cast<QWidget*>(empty_), static_cast<QWidget*>(list_)})
    stack_->addWidget(w);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    const int max = list_->verticalScrollBar()->maximum();
    // Emitted on each scroll change in the last 30 percent of the range: with a maximum of 1000,
    // from 700 on. The receiver has to thin these out. A list that fits has a maximum of 0 and
    // emits nothing.
    if (max > 0 && value >= 0.7 * max) Q_EMIT nearEnd();
  });
  // The spinner stays until the first list or error arrives, so an unanswered history is not taken
  // for an empty one.
  show(View::waiting);
}

// The remembered view and the visible page change together here; shownText() relies on that to
// report the text on screen.
void HistoryListPane::show(View v) {
  view_ = v;
  stack_->setCurrentIndex(int(v));
}

// Gives the message of the error or empty page, and an empty text while the spinner or the list
// shows.
QString HistoryListPane::shownText() const {
  switch (view_) {
    case View::error: return error_->text();
    case View::empty: return empty_->text();
    default: return {};
  }
}

void HistoryListPane::showError(const QString& text) {
  error_->setText(QStringLiteral("Error: ") + text);
  show(View::error);
}

void HistoryListPane::showCalls(const ListSnapshot<entities::Call>& calls) {
  // The model is filled even with an empty snapshot, so rows of the previous list do not linger
  // behind the empty page.
  model_->setCalls(calls);
  show(calls.size() == 0 ? View::empty : View::list);
}

void HistoryListPane::showQueueCalls(const ListSnapshot<entities::QueueCall>& calls) {
  model_->setQueueCalls(calls);
  show(calls.size() == 0 ? View::empty : View::list);
}

// ---- CallActivityTab ------------------------------------------------------------------

CallActivityTab::CallActivityTab(Holders holders, const CallsPagePorts& ports, QWidget* parent)
    : QWidget(parent),
      h_(holders),
      ports_(ports),
      queueFilter_(std::make_unique<QueueCallFilterBloc>()),
      callGuard_(AppTimes::repeatTapGuard),
      messageGuard_(AppTimes::repeatTapGuard) {
  setObjectName(QStringLiteral("CallActivityTab"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::pageGround));
  setPalette(pal);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(8);

  // Search box and toggle.
  auto* top = new QHBoxLayout;
  top->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  top->setSpacing(8);
  searchStack_ = new QStackedWidget(this);
  SearchBox::Options so;
  so.hint = QStringLiteral("Search by number or name");
  search_ = new SearchBox(so, searchStack_);
  so.hint = QStringLiteral("Search by queue name");
  queueSearch_ = new SearchBox(so, searchStack_);
  search_->setAccessibleName(QStringLiteral("Input search"));
  queueSearch_->setAccessibleName(QStringLiteral("Input search"));
  searchStack_->addWidget(search_);
  searchStack_->addWidget(queueSearch_);
  searchStack_->setFixedHeight(search_->sizeHint().height());
  top->addWidget(searchStack_, 1);
  auto* toggle = new QHBoxLayout;
  toggle->setSpacing(0);
  callToggle_ = new ToggleButton(QStringLiteral("assets/images/call_activity_call_toggle.svg"), true,
                                 QStringLiteral("CallIcon"), [this] {
                                   // Two separate effects: the call type drives what this view
                                   // shows, while the history is told which list is now selected.
                                   // Dropping either event would leave the two out of step.
                                   h_.callType->add(OnCallSelectedEvent{});
                                   h_.history->add(CallActivitySelectedEvent{});
                                 }, this);
  queueToggle_ = new ToggleButton(QStringLiteral("assets/images/call_activity_queues_toggle.svg"), false,
                                  QStringLiteral("QueueIcon"), [this] {
                                    h_.callType->add(OnQueueCallSelectedEvent{});
                                    h_.history->add(QueueCallSelectedEvent{});
                                  }, this);
  toggle->addWidget(callToggle_);
  toggle->addWidget(queueToggle_);
  top->addLayout(toggle);
  col->addLayout(top);

  // Pills.
  pillBar_ = new QWidget(this);
  pillRow_ = new QHBoxLayout(pillBar_);
  pillRow_->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  pillRow_->setSpacing(8);
  col->addWidget(pillBar_);

  // Lists.
  listStack_ = new QStackedWidget(this);
  calls_ = new HistoryListPane(QStringLiteral("You don\u2019t have any calls"), listStack_);
  calls_->setObjectName(QStringLiteral("CallsView"));
  queueCalls_ = new HistoryListPane(QStringLiteral("You don\u2019t have any\r\n queue calls"), listStack_);
  queueCalls_->setObjectName(QStringLiteral("QueueCallsView"));
  listStack_->addWidget(calls_);
  listStack_->addWidget(queueCalls_);
  col->addWidget(listStack_, 1);

  // The fields have their own debounce tags, so typing in one does not cancel a pending search in
  // the other.
  connect(search_->field(), &QLineEdit::textChanged, this, [this] { onSearchChanged(false); });
  connect(queueSearch_->field(), &QLineEdit::textChanged, this, [this] { onSearchChanged(true); });
  // Both panes use the same tag: a burst of nearEnd signals becomes one load-more event, and a
  // scroll in one list replaces a pending request of the other.
  connect(calls_, &HistoryListPane::nearEnd, this, [this] {
    debouncer_.debounce(QStringLiteral("calls_debounce"), kDebounce, this,
                        [this] { h_.history->add(CallLoadMoreEvent{}); });
  });
  connect(queueCalls_, &HistoryListPane::nearEnd, this, [this] {
    debouncer_.debounce(QStringLiteral("calls_debounce"), kDebounce, this,
                        [this] { h_.history->add(QueueCallLoadMoreEvent{}); });
  });
  // The pane is captured with the connection because a row number means something only in that
  // pane's own model.
  for (HistoryListPane* pane : {calls_, queueCalls_})
    connect(pane->delegate(), &CallRowDelegate::buttonClicked, this,
            [this, pane](int row, CallRowDelegate::Button b, QPoint at) { onRowButton(pane, row, b, at); });

  // The lists follow the history's streams; errors never reach here as exceptions.
  h_.history->listenCalls(this, [this](const ListSnapshot<entities::Call>& l) {
    // Lets go of the last opened menu's state holder, which was made for a row of the list now
    // being replaced.
    menuBloc_.reset();
    calls_->showCalls(l);
  });
  h_.history->listenQueueCalls(this, [this](const ListSnapshot<entities::QueueCall>& l) { queueCalls_->showQueueCalls(l); });
  h_.callType->listen(this, [this](const CallTypeState&) { followCallType(); });
  h_.callFilter->listen(this, [this](const CallFilterState&) { rebuildPills(); });
  queueFilter_->listen(this, [this](const QueueCallFilterState&) { rebuildPills(); });
  if (h_.app) h_.app->listen(this, [this](const bloc::AppState&) { rebuildPills(); });
  // Run once by hand, because the call type outlives this view and may already stand on the queue
  // calls. It also builds the first pills.
  followCallType();

  // The history is asked again each time this view is made, unless a call is going on.
  const bool onCall = ports_.currentCallConfirmed && ports_.currentCallConfirmed().has_value() &&
                      ports_.hasActiveCalls && ports_.hasActiveCalls();
  // The confirmed flag counts by its presence, so an unconfirmed call also holds back the reload,
  // provided there are active calls. If either port is unset, the history is loaded.
  if (!onCall) {
    h_.history->add(LoadCallActivityEvent{});
    h_.history->add(LoadQueueCallActivityEvent{});
  }
}

// The pending actions use this tab's fields and blocs, so they are stopped before those go away. A
// new debounce tag needs its own line here.
CallActivityTab::~CallActivityTab() {
  debouncer_.cancel(QStringLiteral("calls_search_debounce"));
  debouncer_.cancel(QStringLiteral("queue_calls_search_debounce"));
  debouncer_.cancel(QStringLiteral("calls_debounce"));
}

QLineEdit* CallActivityTab::searchField() const { return search_->field(); }
QLineEdit* CallActivityTab::queueSearchField() const { return queueSearch_->field(); }

QList<FilterPill*> CallActivityTab::pills() const { return pillBar_->findChildren<FilterPill*>(); }

// Brings toggles, search box, list and pills in line with the call type. The page source is a
// snapshot: with "historyAllTab" taken at the start, a tap on Missed changes the filter's tab
// name, but rows go on reporting the old one until the user visits the queue calls and comes back.
void CallActivityTab::followCallType() {
  const bool queue = h_.callType->state().isQueueCallsSelected;
  static_cast<ToggleButton*>(callToggle_)->setSelected(!queue);
  static_cast<ToggleButton*>(queueToggle_)->setSelected(queue);
  searchStack_->setCurrentIndex(queue ? 1 : 0);
  listStack_->setCurrentIndex(queue ? 1 : 0);
  // The rows' page source is taken when the own list is (re)built.
  if (!queue && (queueShown_ || pageSource_.isEmpty())) pageSource_ = h_.callFilter->tabName();
  // Stored after the check above, which needs the previous value to notice a return from the queue
  // calls.
  queueShown_ = queue;
  rebuildPills();
}

// Remakes the whole row from the current states, for either list, whenever a filter, the call type
// or the app state reports a change. A pill's tap therefore sets no look of its own: it sends one
// event to the filter bloc, which lights the pill, and one to the history, which changes the list.
void CallActivityTab::rebuildPills() {
  // Hidden now, freed later: the tap that got here may be running inside one of them.
  ui::clearLayout(pillRow_);
  auto add = [this](const QString& label, bool selected, bool dot, std::function<void()> tap) {
    auto* pill = new FilterPill(label, std::move(tap), selected, dot, pillBar_);
    pill->setObjectName(label);
    pill->setAccessibleName(label);
    pillRow_->addWidget(pill);
  };
  if (queueShown_) {
    const auto& q = queueFilter_->state();
    add(QStringLiteral("All"), q.isAllSelected(), false, [this] {
      queueFilter_->add(OnAllQueueCallFilterEvent{});
      h_.history->add(OnQueueAllFilterEvent{});
    });
    add(QStringLiteral("Abandoned"), q.isAbandonedSelected(), false, [this] {
      queueFilter_->add(OnAbandonQueueCallFilterEvent{});
      h_.history->add(OnQueueAbandonedFilterEvent{});
    });
  } else {
    const auto& f = h_.callFilter->state();
    // The dot depends on the app state's missed count, which is why app changes rebuild the pills
    // as well. Without an app bloc there is no dot.
    const bool missedDot = h_.app && h_.app->state().common.missedCallCount > 0;
    add(QStringLiteral("All"), f.isAllSelected(), false, [this] {
      h_.callFilter->add(OnAllCallFilterEvent{});
      h_.history->add(OnAllFilterEvent{});
    });
    add(QStringLiteral("Incoming"), f.isIncomingSelected(), false, [this] {
      // Incoming and Outgoing are tracked here as clicks; Missed is reported by the filter bloc
      // instead, as a screen view.
      track(QStringLiteral("Click OnIncomingCall Filter"), {});
      h_.callFilter->add(OnIncomingCallFilterEvent{});
      h_.history->add(OnIncomingFilterEvent{});
    });
    add(QStringLiteral("Outgoing"), f.isOutgoingSelected(), false, [this] {
      track(QStringLiteral("Click OnOutgoingCall Filter"), {});
      h_.callFilter->add(OnOutgoingCallFilterEvent{});
      h_.history->add(OnOutgoingFilterEvent{});
    });
    add(QStringLiteral("Missed"), f.isMissedSelected(), missedDot, [this] {
      h_.callFilter->add(OnMissedCallFilterEvent{});
      h_.history->add(OnMissedFilterEvent{});
    });
  }
  // Takes the leftover width, so the pills stay together at the left.
  pillRow_->addStretch(1);
}

// An empty page source is left out of the properties rather than sent as an empty text.
void CallActivityTab::track(const QString& event, const QString& pageSource) {
  if (!ports_.rows.track) return;
  Json props = Json::object();
  if (!pageSource.isEmpty()) props["pageSource"] = core::toJson(pageSource);
  ports_.rows.track(event, props);
}

// The field is read when the delay has passed, not when the key was pressed, so the event carries
// the latest text: typing "an", then "ann " quickly sends a single "ann". Clearing the field goes
// the same way and sends an empty search.
void CallActivityTab::onSearchChanged(bool queue) {
  const QString tag = queue ? QStringLiteral("queue_calls_search_debounce") : QStringLiteral("calls_search_debounce");
  debouncer_.debounce(tag, kDebounce, this, [this, queue] {
    if (queue) {
      track(QStringLiteral("Search Queue Call"), QStringLiteral("callActivityTab"));
      h_.history->add(OnQueueCallSearchEvent{queueSearch_->field()->text().trimmed()});
    } else {
      track(QStringLiteral("Search Call"), QStringLiteral("callActivityTab"));
      h_.history->add(OnSearchEvent{search_->field()->text().trimmed()});
    }
  });
}

void CallActivityTab::onRowButton(HistoryListPane* pane, int row, CallRowDelegate::Button which, QPoint anchor) {
  HistoryListModel* m = pane->model();
  // The number comes from a click and is checked against the model as it is now; a row outside it
  // is dropped. Rows that are neither kind of call fall through without an action.
  if (row < 0 || row >= m->rowCount()) return;
  if (m->kindAt(row) == HistoryListModel::Kind::call) {
    // A copy, so a list update set off by the action cannot change the call while it is being
    // handled.
    const entities::Call call = m->callAt(row);
    switch (which) {
      case CallRowDelegate::Button::call: onCallButton(call); break;
      case CallRowDelegate::Button::message: onMessageButton(call); break;
      case CallRowDelegate::Button::menu: openCallMenu(call, anchor); break;
      case CallRowDelegate::Button::none: break;
    }
  } else if (m->kindAt(row) == HistoryListModel::Kind::queueCall) {
    const entities::QueueCall call = m->queueCallAt(row);
    switch (which) {
      case CallRowDelegate::Button::call: onQueueCallButton(call); break;
      case CallRowDelegate::Button::message: onQueueMessageButton(call); break;
      case CallRowDelegate::Button::menu: openQueueMenu(call, anchor); break;
      case CallRowDelegate::Button::none: break;
    }
  }
}

void CallActivityTab::onCallButton(const entities::Call& call) {
  // The same guard serves own and queue rows, so a quick second tap is judged across both lists.
  if (callGuard_.isRedundantClick()) return;
  Json participant;
  try {
    // The participant is built before anything is sent: if that throws, no call is started, no
    // event is tracked and the keypad stays closed.
    participant = rows::callBackParticipant(call);
  } catch (const std::exception&) {
    return;  // nothing to call: the row stays where it is
  }
  if (ports_.rows.makeCall) ports_.rows.makeCall(participant);
  track(QStringLiteral("Initiate Call"), pageSource_);
  if (ports_.rows.navigateToKeypad) ports_.rows.navigateToKeypad();
}

// Opens the conversation by contact when the call is mapped to one, otherwise by number. Internal
// calls open none, but the tap is still tracked, as it is when the number is empty or no SMS
// opener is set.
void CallActivityTab::onMessageButton(const entities::Call& call) {
  if (messageGuard_.isRedundantClick()) return;
  if (!call.isInternalCall() && ports_.rows.sms) {
    if (!call.contactMapping) {
      // Without a number there is no conversation to open.
      if (!rows::otherNumber(call).isEmpty()) ports_.rows.sms->withNumber(rows::otherNumber(call));
    } else {
      // Put together from what the call itself carries, with no lookup: the id, the split name and
      // the number of this call.
      entities::Contact c;
      c.id = call.contactMapping->contactId.value_or(QString());
      const entities::NameParts name = call.getContactName();
      c.firstName = name.firstName;
      c.lastName = name.lastName;
      c.phoneNumbers = {rows::otherNumber(call)};
      ports_.rows.sms->withContact(c);
    }
  }
  track(QStringLiteral("Send Message"), pageSource_);
}

void CallActivityTab::onQueueCallButton(const entities::QueueCall& call) {
  if (callGuard_.isRedundantClick()) return;
  Json participant;
  try {
    participant = rows::callBackParticipant(call);
  } catch (const std::exception&) {
    return;
  }
  if (ports_.rows.makeCall) ports_.rows.makeCall(participant);
  if (ports_.rows.navigateToKeypad) ports_.rows.navigateToKeypad();
  // Queue rows report a fixed page source and an event name of their own, so they do not depend on
  // pageSource_.
  track(QStringLiteral("callInitiated"), QStringLiteral("allHistory"));
}

void CallActivityTab::onQueueMessageButton(const entities::QueueCall& call) {
  // Checked before the guard, so a tap that cannot open anything does not count as the first of
  // two taps.
  if (!ports_.rows.smsEnabled || !ports_.rows.smsEnabled() || !ports_.rows.sms) return;
  if (messageGuard_.isRedundantClick()) return;
  // The contact is used only if it has an id; a mapping without one falls back to the plain
  // number. The name goes unsplit into firstName.
  if (call.contactMapping && call.contactMapping->contactId) {
    entities::Contact c;
    c.id = *call.contactMapping->contactId;
    c.firstName = call.contactMapping->contactName.value_or(QString());
    c.phoneNumbers = {call.contactNumber};
    ports_.rows.sms->withContact(c);
  } else {
    ports_.rows.sms->withNumber(call.contactNumber);
  }
}

namespace {

// Builds a menu whose entries are known at once, and hands the chosen entry's value to the
// callback. Each action keeps its own copy of the callback, so the caller's may go out of scope.
QMenu* menuWith(QWidget* parent, const std::vector<rows::MenuEntry>& entries, std::function<void(int)> chosen) {
  auto* menu = new QMenu(parent);
  // The menu frees itself on closing. Qt defers that deletion to the event loop, so the caller
  // keeps no pointer and has nothing to clean up.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("historyRowMenu"));
  menu->setAccessibleName(QStringLiteral("icbtnCallActivityKebabMenu"));
  for (const auto& e : entries) {
    QAction* a = menu->addAction(QIcon(ui::icon(e.icon, S::icon, S::icon, S::menuIcon, parent->devicePixelRatioF())), e.text);
    a->setData(e.value);
    a->setObjectName(e.accessibleName);
    QObject::connect(a, &QAction::triggered, menu, [chosen, v = e.value] { chosen(v); });
  }
  return menu;
}

}  // namespace

// Opens the menu at once with a spinner row and swaps in the real entries when the state holder
// reports loaded, because they depend on the contact's type. The order is: build the menu, listen,
// send the event, pop up.
void CallActivityTab::openCallMenu(const entities::Call& call, const QPoint& at) {
  // One state holder per row, made when its menu is first opened.
  menuBloc_ = ports_.rows.popupMenuBloc ? ports_.rows.popupMenuBloc() : nullptr;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("historyRowMenu"));
  auto* loading = new QWidgetAction(menu);
  auto* ground = new QWidget(menu);
  ground->setObjectName(QStringLiteral("historyMenuLoading"));
  ground->setAutoFillBackground(true);
  QPalette pal = ground->palette();
  pal.setColor(QPalette::Window, ui::color(S::menuLoaderGround));
  ground->setPalette(pal);
  auto* gl = new QVBoxLayout(ground);
  gl->addWidget(new AppButtonLoader(20, AppColors::purple, AppSizes::loaderStroke, ground), 0, Qt::AlignCenter);
  ground->setFixedSize(200, S::menuEntryHeight);
  loading->setDefaultWidget(ground);
  menu->addAction(loading);
  // The user may close the menu before the type arrives; the pointer is then null and fill() does
  // nothing.
  QPointer<QMenu> guard(menu);
  // The call is captured by value, since the lookup can finish long after the caller's reference
  // has gone.
  auto fill = [this, guard, call](const PopupMenuState& s) {
    if (!guard || s.kind != PopupMenuState::Kind::loaded) return;
    const bool allow = ports_.rows.allowNewEntityForUnknownNumber && ports_.rows.allowNewEntityForUnknownNumber();
    // Takes out the spinner row, and also earlier entries, so a second loaded state would rebuild
    // the menu rather than append to it.
    guard->clear();
    const QString type = s.contactType;
    for (const auto& e : rows::getPopupMenuItems(call, type, allow)) {
      QAction* a = guard->addAction(QIcon(ui::icon(e.icon, S::icon, S::icon, S::menuIcon, devicePixelRatioF())), e.text);
      a->setObjectName(e.accessibleName);
      a->setData(e.value);
      // The type shown with the entries is captured along with the value, so the details opened
      // later match the menu the user chose from.
      connect(a, &QAction::triggered, this, [this, call, v = e.value, type] { chooseCallMenuEntry(call, v, type); });
    }
    // The menu was sized for the single spinner row and has to be measured again for its new
    // entries.
    guard->adjustSize();
  };
  if (menuBloc_) {
    // Listening comes before the event is sent, so its loading and loaded states cannot be missed.
    // The menu is the listening context, as the entries matter only while it exists.
    menuBloc_->listen(menu, fill);
    // Rows that need no type send the other event, which reports loaded with an empty type; both
    // ways end in fill().
    if (rows::menuLooksUpType(call)) menuBloc_->add(OnContactTypeEvent{call.contactMapping->contactId.value_or(QString())});
    else menuBloc_->add(OnPopUpMenuOpenEvent{});
  } else {
    // Without a state holder there is nothing to wait for, so the entries are in place before the
    // menu appears.
    fill({PopupMenuState::Kind::loaded, QString()});
  }
  ui::popupInsideWindow(menu, this, at);
}

void CallActivityTab::openQueueMenu(const entities::QueueCall& call, const QPoint& at) {
  QMenu* menu = menuWith(this, rows::queueMenuItems(), [this, call](int v) { chooseQueueMenuEntry(call, v); });
  ui::popupInsideWindow(menu, this, at);
}

// The values are those the menu entries carry, so a number changed where the entries are made must
// change here as well; an unknown one does nothing. An entry whose port is unset is likewise
// without effect, though entries 1 and 2 are tracked before their port is checked.
void CallActivityTab::chooseCallMenuEntry(const entities::Call& call, int value, const QString& contactType) {
  const QString number = rows::otherNumber(call);
  switch (value) {
    case 0:
      if (ports_.rows.openCallDetails) ports_.rows.openCallDetails(rows::detailsArguments(call, contactType));
      break;
    case 1:
      track(QStringLiteral("Click OnCopyPhoneNumber"), QStringLiteral("callActivityTab"));
      if (ports_.rows.copyToClipboard) ports_.rows.copyToClipboard(number);
      break;
    case 2:
      track(QStringLiteral("Click OnSelectContactForCRMSync"), QStringLiteral("callActivityTab"));
      // An empty number is not passed on, as there would be nothing to link a contact to; a call
      // without a contact sends an empty id.
      if (!number.isEmpty() && ports_.rows.selectDefaultContact)
        ports_.rows.selectDefaultContact(number, call.contactId.value_or(QString()));
      break;
    case 3: showAddNonCrmContactPopUp(call); break;
    case 4:
      if (ports_.rows.showSheet && ports_.rows.crmSheet) {
        // The opener is copied out so that the sheet's factory does not hold this tab, which the
        // page deletes when another tab is shown.
        dial::CrmEntitySheetOpener* sheet = ports_.rows.crmSheet;
        ports_.rows.showSheet(ui::viewOf([sheet](QWidget* parent) -> QWidget* {
                                auto* w = sheet->content(parent);
                                w->setWindowTitle(QStringLiteral("Add contact in CRM").toUpper());
                                return w;
                              }),
                              0.5);
      }
      break;
    default: break;
  }
}

// The queue menu has its own numbering, 0 to 2, where the first three values mean the same as for
// own calls. Nothing is tracked here, and the details are opened without a contact type.
void CallActivityTab::chooseQueueMenuEntry(const entities::QueueCall& call, int value) {
  switch (value) {
    case 0:
      if (ports_.rows.openCallDetails) ports_.rows.openCallDetails(rows::detailsArguments(call));
      break;
    case 1:
      if (ports_.rows.copyToClipboard) ports_.rows.copyToClipboard(call.contactNumber);
      break;
    case 2:
      if (!call.contactNumber.isEmpty() && ports_.rows.selectDefaultContact) {
        const QString id = call.contactMapping ? call.contactMapping->contactId.value_or(QString()) : QString();
        ports_.rows.selectDefaultContact(call.contactNumber, id);
      }
      break;
    default: break;
  }
}

// Offers to save the number as a new contact or add it to an existing one. Both choices close the
// dialog first and then open their own form or sheet, so the two do not lie on top of each other.
void CallActivityTab::showAddNonCrmContactPopUp(const entities::Call& call) {
  if (!ports_.rows.showModal) return;
  // The ports and the number are copied into the dialog's callbacks, which therefore work without
  // this tab and the call reference once the menu has closed.
  const HistoryRowPorts rowPorts = ports_.rows;
  const std::optional<QString> phone = call.calleePhoneNumber;
  ports_.rows.showModal(ui::viewOf([rowPorts, phone](QWidget* parent) -> QWidget* {
    auto dismiss = [rowPorts] {
      if (rowPorts.dismissModal) rowPorts.dismissModal();
    };
    auto* create = AppButton::primary([rowPorts, phone, dismiss] {
      dismiss();
      if (!rowPorts.contactForm) return;
      dial::ContactFormOpener* form = rowPorts.contactForm;
      // The coroutine lambda captures nothing and takes its data as parameters by value.
      // Parameters are kept in the coroutine's frame, while captures would live in this local
      // lambda, which is gone when the tap handler returns and the form is still open.
      auto run = [](dial::ContactFormOpener* f, QString number, HistoryRowPorts p) -> QCoro::Task<> {
        const std::optional<entities::Contact> saved = co_await f->open(number);
        // No contact comes back when nothing was saved, and then there is no message.
        if (saved && p.toast) p.toast(QStringLiteral("Contact created successfully"), QStringLiteral("Ok"));
      };
      // A call without a phone number opens the form with an empty one.
      core::spawn(run(form, phone.value_or(QString()), rowPorts), "history save contact");
    }, QStringLiteral("Create new contact"));
    create->setObjectName(QStringLiteral("createNewContact"));
    auto* existing = AppButton::primary([rowPorts, phone, dismiss] {
      dismiss();
      // The dialog is already dismissed at this point, so with a port unset the tap merely closes
      // it.
      if (!rowPorts.showSheet || !rowPorts.addToExisting) return;
      AddToExistingContactOpener* opener = rowPorts.addToExisting;
      const QString number = phone.value_or(QString());
      rowPorts.showSheet(ui::viewOf([opener, number](QWidget* p) { return opener->content(number, p); }), 0.75);
    }, QStringLiteral("Add to existing contact"));
    existing->setObjectName(QStringLiteral("addToExistingContact"));
    auto* cancel = AppButton::secondaryDark([dismiss] { dismiss(); }, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    AppAlertDialog::Options o;
    o.title = QString();
    o.message = QStringLiteral("Choose how you want to save this contact");
    // One under the other, each the dialog's full width.
    auto* stack = new QWidget;
    auto* col = new QVBoxLayout(stack);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    for (QWidget* b : {static_cast<QWidget*>(create), static_cast<QWidget*>(existing), static_cast<QWidget*>(cancel)}) {
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      col->addWidget(b);
    }
    // The dialog gets the column as one single action, which leaves the arrangement of the three
    // buttons to the layout above.
    o.actions = {stack};
    // Closing the dialog by its own means takes the same way as Cancel, so the modal layer is told
    // in both cases.
    o.onClose = dismiss;
    auto* d = new AppAlertDialog(std::move(o), parent);
    d->setObjectName(QStringLiteral("saveContactDialog"));
    return d;
  }));
}

}  // namespace call_activity
