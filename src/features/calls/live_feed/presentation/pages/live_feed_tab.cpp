/*
 * Shows the live feed as a search field, filter pills and a stack holding a spinner, an empty
 * message and the cards. Taps, typing and scrolling become events for the filter and feed holders,
 * whose states come back through listen to rebuildPills and render. Search and load-more share one
 * debouncer under separate keys, so neither cancels the other. Either holder may be null and ports
 * may be unfilled, hence the checks before use. Work that finishes later holds the tab by
 * QPointer, because the tab may be gone by then.
 */
#include "features/calls/live_feed/presentation/pages/live_feed_tab.h"

#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/search_box.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "features/calls/live_feed/presentation/widgets/live_feed_list_model.h"
#include "widgets/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace live_feed {

namespace S = AppLiveFeedStyle;
namespace T = AppLiveFeedText;

namespace {
const QString kSearchDebounce = QStringLiteral("live_feed_debounce");
const QString kLoadMoreDebounce = QStringLiteral("live_feed_load_more_debounce");
}  // namespace

// One instance for the whole process, made on first use and returned by reference, so whatever is
// filled in here is seen by later callers.
LiveFeedTabPorts& LiveFeedTabPorts::program() {
  static LiveFeedTabPorts p;
  return p;
}

QString emptyMessageFor(const LiveFeedFilterBloc& filter) {
  switch (filter.state().kind) {
    case LiveFeedFilterKind::Ongoing: return QStringLiteral("No Ongoing Calls to show.");
    case LiveFeedFilterKind::Waiting: return QStringLiteral("No Waiting Calls to show.");
    // Initial, All and MyCalls share this text.
    default: return QStringLiteral("No Live Calls to show yet");
  }
}

LiveFeedTab::LiveFeedTab(LiveFeedBloc* bloc, LiveFeedFilterBloc* filter, LiveFeedTabPorts ports, QWidget* parent)
    : QWidget(parent), bloc_(bloc), filter_(filter), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("LiveFeedTab"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::pageGround));
  setPalette(pal);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, S::searchTop, 0, 0);
  col->setSpacing(S::pillGap);

  controller_ = new TextController(this);
  SearchBox::Options so;
  so.hint = QStringLiteral("Search by number or name");
  so.margin = QMargins(S::sideMargin, 0, S::sideMargin, 0);
  so.controller = controller_;
  so.onChanged = [this](const QString& text) { onSearchText(text); };
  search_ = new SearchBox(so, this);
  search_->setAccessibleName(QStringLiteral("Input search"));
  col->addWidget(search_);
  // Typing may be reported both here and through onChanged. Both end in onSearchText under one
  // debounce key, so a doubled report still leads to a single search.
  connect(controller_, &TextController::textChanged, this, [this](const QString& text) { onSearchText(text); });
  connect(search_->field(), &QLineEdit::returnPressed, this, [this] { onSearchText(search_->field()->text()); });

  pillBar_ = new QWidget(this);
  auto* pillRow = new QHBoxLayout(pillBar_);
  pillRow->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  pillRow->setSpacing(S::pillGap);
  col->addWidget(pillBar_);

  // LiveFeeds: the spinner, the empty message or the cards.
  stack_ = new QStackedWidget(this);
  auto* waiting = new QWidget(stack_);
  auto* wl = new QVBoxLayout(waiting);
  auto* spinner = new AppButtonLoader(S::spinner, AppColors::purple, AppSizes::loaderStroke, waiting);
  spinner->setObjectName(QStringLiteral("liveFeedLoading"));
  wl->addStretch(1);
  wl->addWidget(spinner, 0, Qt::AlignCenter);
  wl->addStretch(1);
  stack_->addWidget(waiting);

  auto* empty = new QWidget(stack_);
  empty->setObjectName(QStringLiteral("ShowEmptyMessage"));
  auto* el = new QVBoxLayout(empty);
  el->setSpacing(S::emptyGap);
  el->addStretch(1);
  auto* picture = new QLabel(empty);
  picture->setPixmap(ui::icon(QString::fromUtf8(S::emptyIcon), S::emptyPicture, S::emptyPicture, std::nullopt,
                              devicePixelRatioF()));
  el->addWidget(picture, 0, Qt::AlignCenter);
  emptyText_ = ui::styledLabel(QString(), T::empty(), empty, true);
  emptyText_->setObjectName(QStringLiteral("liveFeedEmptyText"));
  emptyText_->setTextFormat(Qt::PlainText);
  emptyText_->setAlignment(Qt::AlignCenter);
  el->addWidget(emptyText_);
  // Twice the stretch used above the picture, so the message sits higher than the middle: of 300
  // spare pixels, 100 go above and 200 below.
  el->addStretch(2);
  stack_->addWidget(empty);

  list_ = new QListView(stack_);
  list_->setObjectName(QStringLiteral("liveFeedList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Qt then measures one item and uses its size for the rest, so the delegate must give every card
  // the same height.
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The hidden bar still keeps the scroll position and emits valueChanged, which loading more
  // depends on.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setMouseTracking(true);
  model_ = new LiveFeedListModel(list_);
  LiveFeedCardDelegate::Rules rules;
  // The port is asked on each call, not once here, so a change of user or roles is picked up
  // without rebuilding the delegate.
  rules.viewer = [this] { return ports_.viewer ? ports_.viewer() : MwbViewer{}; };
  rules.showsNotes = [this](const entities::LiveFeed& f) {
    const MwbViewer v = ports_.viewer ? ports_.viewer() : MwbViewer{};
    // Both ids must be present before they are compared: two empty optionals are equal, and a call
    // with no user would otherwise count as the viewer's own.
    return f.userId && v.userId && f.userId == v.userId && ports_.isNoteLocationSoftPhone &&
           ports_.isNoteLocationSoftPhone() && ports_.crmNotesAndCategoriesInSoftPhone &&
           ports_.crmNotesAndCategoriesInSoftPhone();
  };
  delegate_ = new LiveFeedCardDelegate(std::move(rules), list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  connect(delegate_, &LiveFeedCardDelegate::buttonClicked, this,
          [this](int row, LiveFeedCardDelegate::Button b) { press(row, b); });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
  stack_->addWidget(list_);
  col->addWidget(stack_, 1);

  // The list is rendered again as well, because the empty message depends on the selected filter
  // even when the feed's state has not changed.
  if (filter_) filter_->listen(this, [this](const LiveFeedFilterState&) {
    rebuildPills();
    if (bloc_) render(bloc_->state());
  });
  if (bloc_) bloc_->listen(this, [this](const LiveFeedState& s) { render(s); });
  // A repaint is enough here, as the model's entries are left as they are.
  if (ports_.listenDeskPhone) ports_.listenDeskPhone(this, [this] { list_->viewport()->update(); });
  rebuildPills();
  // Draws the state the feed already has, so the tab does not wait for the next change to show
  // something.
  if (bloc_) render(bloc_->state());
}

LiveFeedTab::~LiveFeedTab() {
  debouncer_.cancel(kSearchDebounce);
  debouncer_.cancel(kLoadMoreDebounce);
}

// Pills replaced by rebuildPills stay children of the bar until they are freed, so hidden ones are
// left out.
QList<QWidget*> LiveFeedTab::pills() const {
  QList<QWidget*> out;
  for (auto* p : pillBar_->findChildren<FilterPill*>(Qt::FindDirectChildrenOnly))
    if (!p->isHidden()) out << p;
  return out;
}

void LiveFeedTab::showView(View v) {
  view_ = v;
  // The enum's number is the page index, so View must keep the order in which the pages were
  // added: loading, empty, list.
  stack_->setCurrentIndex(int(v));
}

QString LiveFeedTab::emptyText() const { return emptyText_->text(); }

void LiveFeedTab::rebuildPills() {
  auto* row = static_cast<QHBoxLayout*>(pillBar_->layout());
  // Hidden now, freed later: the tap that got here may be running inside one of them.
  ui::clearLayout(row);
  if (!filter_) return;
  const LiveFeedFilterState f = filter_->state();
  auto add = [this, row](const QString& label, bool selected, std::function<void()> tap) {
    auto* pill = new FilterPill(label, std::move(tap), selected, false, pillBar_);
    pill->setObjectName(label);
    pill->setAccessibleName(label);
    row->addWidget(pill);
  };
  QPointer<LiveFeedTab> self(this);
  add(QStringLiteral("All"), f.isAll, [self] {
    if (!self) return;
    // The filter is told before the feed, since the feed reads the filter's kind; the other pills
    // keep the same order.
    self->filter_->add(OnAllLiveFeedFilterEvent{});
    if (self->bloc_) self->bloc_->add(AllFilterLiveFeed{});
  });
  add(QStringLiteral("Waiting"), f.isWaiting, [self] {
    if (!self) return;
    self->filter_->add(OnWaitingLiveFeedFilterEvent{});
    if (self->bloc_) self->bloc_->add(WaitingFilterLiveFeed{});
  });
  add(QStringLiteral("Ongoing"), f.isOngoing, [self] {
    if (!self) return;
    self->filter_->add(OnGoingLiveFeedFilterEvent{});
    if (self->bloc_) self->bloc_->add(OnGoingFilterLiveFeed{});
  });
  add(QStringLiteral("My calls"), f.isMyCalls, [self] {
    if (!self) return;
    self->filter_->add(OnMyCallsLiveFeedFilterEvent{});
    if (self->bloc_) self->bloc_->add(MyCallsFilterLiveFeed{});
  });
  row->addStretch(1);
}

void LiveFeedTab::onSearchText(const QString& text) {
  const QString trimmed = text.trimmed();
  QPointer<LiveFeedTab> self(this);
  // Each keystroke restarts the wait under the same key, so only the last text is sent. It is
  // trimmed beforehand: " 555 " searches for "555", and blanks alone send an empty text.
  debouncer_.debounce(kSearchDebounce, std::chrono::milliseconds(S::searchDebounceMs), this, [self, trimmed] {
    if (!self) return;
    if (self->ports_.track)
      self->ports_.track(QStringLiteral("Search Call"), Json{{"pageSource", "liveFeedTab"}});
    if (self->bloc_) self->bloc_->add(OnSearchLiveFeedEvent{trimmed});
  });
}

// Monitor, whisper and barge states return before the model is touched. Loading only switches the
// page and leaves the old entries in the model. The other kinds replace the entries, pick the list
// or the empty page, and then look for contacts still to be fetched.
void LiveFeedTab::render(const LiveFeedState& s) {
  switch (s.kind) {
    case LiveFeedStateKind::MWBResultState:
      // Answers to a monitor, whisper or barge request change nothing on the list.
      if (s.isSuccess) {
        if (ports_.dismissModal) ports_.dismissModal();
      } else if (ports_.toast) {
        ports_.toast(s.message);
      }
      return;
    case LiveFeedStateKind::MWBInitialState: return;
    case LiveFeedStateKind::LiveFeedTimerUpdateState:
      // A tick moves the time texts in place.
      model_->setEntries(s.liveFeeds);
      model_->setNow(s.dateTime);
      if (!s.list().empty()) showView(View::list);
      else {
        emptyText_->setText(filter_ ? emptyMessageFor(*filter_) : QString());
        showView(View::empty);
      }
      lookUpEntities();
      return;
    case LiveFeedStateKind::LiveFeedLoadingState: showView(View::loading); return;
    default: break;
  }
  model_->setEntries(s.liveFeeds);
  // The initial state drops the last tick's time, so a stale clock is not kept for a later list.
  if (s.kind == LiveFeedStateKind::LiveFeedInitialState) model_->setNow(std::nullopt);
  if (s.list().empty()) {
    emptyText_->setText(filter_ ? emptyMessageFor(*filter_) : QString());
    showView(View::empty);
  } else {
    showView(View::list);
  }
  lookUpEntities();
}

// DeskPhoneCallView: each desk-phone call's contact entity, looked up once.
void LiveFeedTab::lookUpEntities() {
  if (!bloc_) return;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const entities::LiveFeed* f = model_->entry(row);
    // Runs after each tick, so rows already asked about are skipped. Pending calls are passed over
    // until a later render finds them no longer pending.
    if (!f || f->isPending() || !f->isDeviceTypeDeskPhone() || model_->hasEntity(f->callId)) continue;
    // Must be set before the lookup starts, or the next tick would start another for the same
    // call. A lookup that finds no contact leaves this mark, so it is not repeated.
    model_->setEntity(f->callId, std::nullopt);  // asked
    QPointer<LiveFeedTab> self(this);
    const QString callId = f->callId;
    // What the coroutine needs is passed as parameters, which are copied into its frame; captures
    // would die with the temporary lambda at the first suspension. The result is stored by call id
    // because rows may move meanwhile.
    core::spawn(
        [](QPointer<LiveFeedTab> self, QPointer<LiveFeedBloc> bloc, entities::LiveFeed entry, QString callId) -> QCoro::Task<> {
          if (!bloc) co_return;
          const std::optional<entities::Contact> c = co_await bloc->fetchContactEntity(entry);
          if (self && c) self->model_->setEntity(callId, c->entity);
        }(self, bloc_, *f, callId),
        "LiveFeedTab contact entity");
  }
}

void LiveFeedTab::scrolled() {
  QScrollBar* bar = list_->verticalScrollBar();
  // With nothing to scroll, value and maximum are both 0 and the next test would let the request
  // through.
  if (bar->maximum() <= 0) return;
  // loadMoreAt is a share of the scroll range: if it were 0.8 with a maximum of 1000, offsets from
  // 800 on would ask for more.
  if (bar->value() < S::loadMoreAt * bar->maximum()) return;
  QPointer<LiveFeedTab> self(this);
  debouncer_.debounce(kLoadMoreDebounce, std::chrono::milliseconds(S::loadMoreDebounceMs), this, [self] {
    if (self && self->bloc_) self->bloc_->add(LoadMoreEvent{});
  });
}

void LiveFeedTab::press(int row, LiveFeedCardDelegate::Button which) {
  const entities::LiveFeed* f = model_->entry(row);
  // The row may have left the list since the card was drawn.
  if (!f) return;
  if (which == LiveFeedCardDelegate::Button::notes) {
    if (ports_.showDeskPhoneNotes) ports_.showDeskPhoneNotes(*f, model_->entity(f->callId));
    return;
  }
  const QString type = LiveFeedCardDelegate::mwbType(which);
  // An empty type means the button stands for no such request, so nothing is sent.
  if (!type.isEmpty()) onMwb(*f, type);
}

void LiveFeedTab::onMwb(const entities::LiveFeed& f, const QString& mwbType) {
  // Tracked before the check below, so taps that send nothing are counted too.
  if (ports_.track) ports_.track(mwbClickEvent(mwbType), Json::object());
  const MwbViewer viewer = ports_.viewer ? ports_.viewer() : MwbViewer{};
  if (!mwbTapSends(f, viewer)) return;
  const QString text = mwbDialogText(mwbType);
  // Copied so that the dialog's close handlers do not need the tab to be alive.
  auto dismiss = ports_.dismissModal;
  if (ports_.showModal) {
    ports_.showModal(std::make_shared<const MwbDialogView>(mwbType, text, [text, dismiss](QWidget* parent) -> QWidget* {
      auto close = [dismiss] {
        if (dismiss) dismiss();
      };
      AppAlertDialog::Options o;
      o.message = text;
      o.textStyle = T::dialog();
      o.backgroundColor = S::dialogGround;
      o.onClose = close;
      auto* ok = AppButton::primary([close] { close(); }, QStringLiteral("Ok"));
      ok->setObjectName(QStringLiteral("mwbDialogOk"));
      ok->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      o.actions = {ok};
      auto* dialog = new AppAlertDialog(o, parent);
      dialog->setObjectName(QStringLiteral("mwbDialog"));
      // "Ok" spans the dialog: the action row's closing stretch gives way to it.
      for (auto* row : dialog->findChildren<QHBoxLayout*>()) {
        // Finds the row that holds the button; indexOf gives -1 for the dialog's other rows. For a
        // button at 0 in a row of 2, item 0 gets stretch 1 and item 1 gets 0.
        const int at = row->indexOf(ok);
        if (at < 0) continue;
        row->setStretch(at, 1);
        for (int i = at + 1; i < row->count(); ++i) row->setStretch(i, 0);
      }
      return dialog;
    }));
  }
  // Sent at once: the dialog explains what comes while the request runs.
  if (bloc_) bloc_->add(MWBLiveFeedEvent{f, mwbType});
}

}  // namespace live_feed
