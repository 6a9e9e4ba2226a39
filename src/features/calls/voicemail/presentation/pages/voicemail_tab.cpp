/*
 * Turns the bloc's voicemail state into one of four stacked pages, and turns clicks, pulls and
 * scrolling into events for the bloc. State comes in through stateChanged to render, which picks
 * the page and has rebuildList refill the model. Which row is open is kept here in expanded_, not
 * in the bloc, so a toggle has to call rebuildList itself. The open row's controls are a real
 * widget laid over an entry of the list, and it has to be moved again whenever the list scrolls or
 * is laid out.
 */
#include "features/calls/voicemail/presentation/pages/voicemail_tab.h"

#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/style.h"
#include "components/widget_view.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "features/calls/voicemail/presentation/widgets/voicemail_list_item.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace voicemail {

namespace S = AppVoicemailStyle;
namespace T = AppVoicemailText;

namespace {
QLabel* centred(const QString& text, QWidget* parent) {
  auto* l = ui::styledLabel(text, T::message(), parent, true);
  l->setAlignment(Qt::AlignCenter);
  // Plain text keeps Qt from reading markup in a message that comes from the bloc, so tags show as
  // typed.
  l->setTextFormat(Qt::PlainText);
  return l;
}
constexpr int kPullDistance = 60;
constexpr std::chrono::milliseconds kPullWindow{1000};
constexpr std::chrono::milliseconds kNudge{50};
}  // namespace

VoicemailTab::VoicemailTab(VoicemailBloc* bloc, const call_activity::HistoryRowPorts& rows,
                           audio_player::AudioPlayerPorts player, QWidget* parent)
    : QWidget(parent), bloc_(bloc), rows_(rows), player_(std::move(player)) {
  setObjectName(QStringLiteral("VoicemailTab"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::pageGround));
  setPalette(pal);
  // The pages are added to the stack in the order of the View enum: loading 0, error 1, empty 2,
  // list 3. showView casts the enum straight to an index, so a new page needs the same place in
  // both.
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  col->addWidget(stack_);

  auto* waiting = new QWidget(stack_);
  auto* wl = new QVBoxLayout(waiting);
  auto* spinner = new AppButtonLoader(32, AppColors::purple, AppSizes::loaderStroke, waiting);
  spinner->setObjectName(QStringLiteral("voicemailWaiting"));
  wl->addStretch(1);
  wl->addWidget(spinner, 0, Qt::AlignCenter);
  wl->addStretch(1);
  stack_->addWidget(waiting);

  auto* errorPage = new QWidget(stack_);
  auto* el = new QVBoxLayout(errorPage);
  el->addStretch(1);
  error_ = centred(QString(), errorPage);
  error_->setObjectName(QStringLiteral("voicemailError"));
  el->addWidget(error_);
  auto* retryButton = AppButton::secondary([this] { retry(); }, QStringLiteral("Retry"));
  // The button is made without a parent, so the page is set as its owner here.
  retryButton->setParent(errorPage);
  retryButton->setObjectName(QStringLiteral("voicemailRetry"));
  el->addWidget(retryButton, 0, Qt::AlignCenter);
  el->addStretch(1);
  stack_->addWidget(errorPage);

  empty_ = centred(QStringLiteral("You have no voicemails"), stack_);
  empty_->setObjectName(QStringLiteral("voicemailEmpty"));
  stack_->addWidget(empty_);

  list_ = new QListView(stack_);
  list_->setObjectName(QStringLiteral("voicemailList"));
  list_->setFrameShape(QFrame::NoFrame);
  // Scrolling by pixel makes the scroll bar count pixels, which the distance in scrolled and the
  // one-pixel step in nudgeScroll rely on.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Headings, rows, the open part and the spinner differ in height, so the view has to ask the
  // delegate for each entry.
  list_->setUniformItemSizes(false);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->verticalScrollBar()->setSingleStep(24);
  model_ = new VoicemailListModel(list_);
  delegate_ = new VoicemailRowDelegate(list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  // A scroll area gets its mouse and wheel events on the viewport, so the filter sits there and
  // not on the list.
  list_->viewport()->installEventFilter(this);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    placeOpenPart();
    scrolled();
  });
  // A new range can mean that rows moved while the scroll value stayed the same, so the open part
  // is placed again here too.
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeOpenPart(); });
  stack_->addWidget(list_);

  if (bloc_) {
    // Connected before the first request is added, so that a state change it causes at once isn't
    // missed.
    connect(bloc_, &core::bloc::StateHolderBase::stateChanged, this, [this] { render(); });
    bloc_->add(SyncVoicemails{kFirstPage});
  }
  // Shows a page without waiting for a signal; with no bloc this leaves the tab on the loading
  // page.
  render();
}

VoicemailTab::~VoicemailTab() = default;

void VoicemailTab::showView(View v) {
  view_ = v;
  stack_->setCurrentIndex(int(v));
}

QString VoicemailTab::shownText() const {
  switch (view_) {
    case View::error: return error_->text();
    case View::empty: return empty_->text();
    default: return {};
  }
}

// Loading and error win over the list, so rows already held are hidden while either status lasts.
// An empty inbox is only reported once neither applies. The model is refilled whichever page
// shows, which keeps the open part in step with the state.
void VoicemailTab::render() {
  if (!bloc_) {
    showView(View::loading);
    return;
  }
  const VoicemailState& s = bloc_->state();
  if (s.status == VoicemailStatus::loading) {
    showView(View::loading);
  } else if (s.status == VoicemailStatus::error) {
    error_->setText(s.errorMessage.value_or(QStringLiteral("An error occurred")));
    showView(View::error);
  } else if (s.voicemails.empty()) {
    showView(View::empty);
  } else {
    showView(View::list);
  }
  rebuildList();
  // The nudge is queued instead of run inside render, and the isActive check keeps further state
  // changes from starting a second one while it is pending.
  if (s.shouldResetScroll && !nudge_.isActive())
    nudge_ = core::time::singleShot(std::chrono::milliseconds(0), this, [this] { nudgeScroll(); });
}

// Syncs the open part, the model and the layout with the bloc's state, in that order. The part
// comes first because its height must be known to the delegate before the list is laid out. Needs
// a live bloc; callers check.
void VoicemailTab::rebuildList() {
  const VoicemailState& s = bloc_->state();
  const int at = list_->verticalScrollBar()->value();
  // expanded_ is kept even if its voicemail is not in the current list, so the row opens again
  // should the voicemail come back.
  const entities::Voicemail* open = expanded_ ? findVoicemail(*expanded_) : nullptr;
  if (openPart_ && (!open || openPart_->voicemail().id != open->id)) {
    // deleteLater waits for the event loop, so a handler of the part that is still running can
    // finish first.
    openPart_->deleteLater();
    openPart_ = nullptr;
  }
  if (open && !openPart_) {
    // The pointer leads into the bloc's state, which can change while the part lives, so the
    // actions capture a copy.
    const entities::Voicemail v = *open;
    VoicemailOpenPart::Actions a;
    if (v.number) a.onCall = [this, v] { callBack(v); };
    a.onSendMessage = [this, v] { sendMessage(v); };
    a.onCopyNumber = [this, v] { copyNumber(v); };
    a.onDelete = [this, v] { confirmDelete(v); };
    a.onDownload = [this](const QString& link) { download(link); };
    QPointer<VoicemailTab> self(this);
    const QString id = v.id;
    a.onPlay = [self, id] {
      if (!self) return;
      self->track(QStringLiteral("Play VoiceMail"));
      if (self->bloc_) self->bloc_->add(OnMarkVoicemailAsReadEvent{id});
    };
    // The part is a child of the viewport and not an index widget, so it outlives the model resets
    // below and a message can go on playing through a state change.
    openPart_ = new VoicemailOpenPart(v, std::move(a), player_, list_->viewport());
    openPart_->fadeIn();
  }
  if (openPart_) {
    // A link not yet in the map is passed on as an empty string, which makes the part show its
    // loading placeholder.
    const QString storage = openPart_->voicemail().storageId.value_or(QString());
    const auto link = s.voicemailLinks.find(storage);
    openPart_->update(link == s.voicemailLinks.end() ? QString() : link->second,
                      s.downloadStatus == DownloadStatus::downloading,
                      s.deletingVoicemailIds.count(openPart_->voicemail().id) > 0);
    // The width is fixed before the size is measured, so the height handed to the delegate belongs
    // to the width the part will really have.
    openPart_->setFixedWidth(list_->viewport()->width());
    openPart_->adjustSize();
    delegate_->setOpenHeight(openPart_->sizeHint().height());
  }
  model_->setVoicemails(s.voicemails, open ? std::optional<QString>(open->id) : std::nullopt, s.isLoadingMore);
  // The spinner entry's spinner.
  const int spin = model_->rowOf(VoicemailListModel::Kind::spinner);
  // A model reset discards the view's index widgets, so the spinner is made anew each time; the
  // view owns the holder once it is set.
  if (spin >= 0) {
    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    auto* spinner = new AppButtonLoader(24, AppColors::purple, AppSizes::loaderStroke, holder);
    spinner->setObjectName(QStringLiteral("voicemailMoreSpinner"));
    hl->addWidget(spinner, 0, Qt::AlignCenter);
    list_->setIndexWidget(model_->index(spin), holder);
  }
  // Lays out the entries now, because the scroll bar clamps to its range: restoring the old
  // position before the new range is known could land elsewhere.
  list_->doItemsLayout();
  list_->verticalScrollBar()->setValue(at);
  // Needed even after the line above, since valueChanged stays silent when the value is unchanged.
  placeOpenPart();
}

// Lays the part over its entry. visualRect is in viewport coordinates with the scroll offset
// already taken off, so a part whose entry starts 40 pixels above the visible area gets a top of
// -40 and is clipped.
void VoicemailTab::placeOpenPart() {
  if (!openPart_) return;
  const int row = model_->rowOf(VoicemailListModel::Kind::open, openPart_->voicemail().id);
  if (row < 0) {
    openPart_->hide();
    return;
  }
  const QRect r = list_->visualRect(model_->index(row));
  openPart_->setGeometry(0, r.top(), list_->viewport()->width(), r.height());
  openPart_->show();
  openPart_->raise();
}

// The result points into the bloc's state, so use it or copy it before anything can change that
// state. Null means no bloc or no such id.
const entities::Voicemail* VoicemailTab::findVoicemail(const QString& id) const {
  if (!bloc_) return nullptr;
  for (const entities::Voicemail& v : bloc_->state().voicemails)
    if (v.id == id) return &v;
  return nullptr;
}

void VoicemailTab::toggleRow(const QString& id) {
  // An empty optional never equals an id, so the first click opens. A click on another row
  // replaces the id, which closes the former one.
  if (expanded_ == id) {
    expanded_.reset();
  } else {
    expanded_ = id;
    if (bloc_) {
      bloc_->add(OnMarkVoicemailAsReadEvent{id});
      // Every opening asks a fresh link.
      if (const entities::Voicemail* v = findVoicemail(id); v && v->storageId)
        bloc_->add(OnGenerateVoicemailLink{*v->storageId});
    }
  }
  // expanded_ is not part of the bloc's state, so no state change can be counted on to show the
  // toggle.
  if (bloc_) rebuildList();
}

void VoicemailTab::retry() {
  if (bloc_) bloc_->add(SyncVoicemails{kRetryPage});
}

void VoicemailTab::refresh() {
  if (bloc_) bloc_->add(SyncVoicemails{});
}

// Asks for the next page near the bottom. With a maximum of 1000 and a value of 900 the distance
// is 100 pixels. loadingTriggered_ holds back repeats until the timer runs out or the user moves
// further than kRearmBeyond from the end.
void VoicemailTab::scrolled() {
  if (!bloc_) return;
  QScrollBar* bar = list_->verticalScrollBar();
  const int distance = bar->maximum() - bar->value();
  const VoicemailState& s = bloc_->state();
  if (rows::shouldLoadMore(distance, loadingTriggered_, s.hasNextPage, s.isLoadingMore)) {
    loadingTriggered_ = true;
    LoadMoreVoicemails e;
    e.after = s.nextCursor;
    e.limit = kMorePage;
    e.resetScroll = true;
    bloc_->add(e);
    rearm_ = core::time::singleShot(rows::kRearmAfter, this, [this] { loadingTriggered_ = false; });
  }
  if (distance > rows::kRearmBeyond) loadingTriggered_ = false;
}

void VoicemailTab::nudgeScroll() {
  QScrollBar* bar = list_->verticalScrollBar();
  // At 300 the target is 299; at 0 the clamp keeps it at 0. The flag is cleared in the bloc only
  // after the step, so a render in between still sees it set.
  const int target = std::clamp(bar->value() - 1, 0, bar->maximum());
  // One pixel over 50 ms: the list repaints with the page that arrived.
  nudge_ = core::time::singleShot(kNudge, this, [this, target] {
    list_->verticalScrollBar()->setValue(target);
    if (bloc_) bloc_->add(ClearScrollResetFlag{});
  });
}

// Watches the viewport without consuming anything: each case ends in the base call, so the list
// still handles the event itself.
bool VoicemailTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Resize:
      // A new width can change the height of the part, so the list has to be laid out again; with
      // no row open there is nothing to measure.
      if (openPart_ && bloc_) rebuildList();
      break;
    case QEvent::Wheel: {
      auto* w = static_cast<QWheelEvent*>(event);
      // One wheel gesture sends many events, so pulling_ lets through one refresh per kPullWindow.
      if (w->angleDelta().y() > 0 && list_->verticalScrollBar()->value() == 0 && !pulling_) {
        pulling_ = true;
        refresh();
        pullWindow_ = core::time::singleShot(kPullWindow, this, [this] { pulling_ = false; });
      }
      break;
    }
    case QEvent::MouseButtonPress:
      pressY_ = static_cast<QMouseEvent*>(event)->position().toPoint().y();
      break;
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      // With a press at y 100 the refresh comes once the pointer passes 160. Setting pressY_ to -1
      // then limits it to one per press and keeps the release from counting as a click.
      if (pressY_ >= 0 && (m->buttons() & Qt::LeftButton) && list_->verticalScrollBar()->value() == 0 &&
          m->position().y() - pressY_ > kPullDistance) {
        pressY_ = -1;
        refresh();
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(event);
      // Up to 7 pixels of vertical movement still counts as a click; 8 or more is a drag.
      const bool wasClick = pressY_ >= 0 && std::abs(m->position().toPoint().y() - pressY_) < 8;
      pressY_ = -1;
      if (!wasClick || m->button() != Qt::LeftButton) break;
      const QModelIndex index = list_->indexAt(m->position().toPoint());
      // Only row headers toggle; headings, the spinner and the open entry are ignored.
      if (index.isValid() && VoicemailListModel::Kind(index.data(VoicemailListModel::KindRole).toInt()) ==
                                 VoicemailListModel::Kind::row)
        toggleRow(index.data(VoicemailListModel::IdRole).toString());
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void VoicemailTab::track(const QString& event, const QString& pageSource) {
  if (!rows_.track) return;
  Json props = Json::object();
  if (!pageSource.isEmpty()) props["pageSource"] = pageSource.toStdString();
  rows_.track(event, props);
}

// The click is tracked before the caller ID is checked, so an attempt that cannot dial is still
// counted. If building the participant throws or gives none, no call is made.
void VoicemailTab::callBack(const entities::Voicemail& v) {
  if (!v.number) return;
  track(QStringLiteral("Initiate Call"), QStringLiteral("historyVoicemailTab"));
  // Without a caller ID there is nothing to dial.
  if (v.callerId.value_or(QString()).isEmpty()) return;
  std::optional<Json> participant;
  try {
    participant = rows::callParticipant(v);
  } catch (const std::exception&) {
    return;
  }
  if (participant && rows_.makeCall) rows_.makeCall(*participant);
}

void VoicemailTab::sendMessage(const entities::Voicemail& v) {
  track(QStringLiteral("Send Message"), QStringLiteral("voicemailTab"));
  // Tracking comes before the guard, so repeated taps are recorded though only the first goes on.
  if (smsGuard_.isRedundantClick()) return;
  // A smsEnabled port that isn't set counts as no permission and leads to the toast.
  if (rows_.smsEnabled && rows_.smsEnabled()) {
    if (rows_.sms) rows_.sms->withNumber(v.callerId.value_or(QString()));
  } else if (rows_.toast) {
    rows_.toast(QStringLiteral("You do not have permission to send message."), QString());
  }
}

void VoicemailTab::copyNumber(const entities::Voicemail& v) {
  track(QStringLiteral("Click OnCopyPhoneNumber"), QStringLiteral("voicemailTab"));
  if (v.callerId && rows_.copyToClipboard) rows_.copyToClipboard(*v.callerId);
}

void VoicemailTab::confirmDelete(const entities::Voicemail& v) {
  if (!rows_.showModal) return;
  QPointer<VoicemailTab> self(this);
  const QString id = v.id;
  // The ports are copied because the dialog can outlive the tab: closing and tracking then still
  // work, while the delete event is sent only if the tab and its bloc are alive.
  auto dismiss = rows_.dismissModal;
  auto trackFn = rows_.track;
  rows_.showModal(ui::viewOf([self, id, dismiss, trackFn](QWidget* parent) -> QWidget* {
    auto close = [dismiss] {
      if (dismiss) dismiss();
    };
    auto* confirm = AppButton::primary(
        [self, id, close, trackFn] {
          if (trackFn) trackFn(QStringLiteral("Delete Voicemail"), Json::object());
          if (self && self->bloc_) self->bloc_->add(OnDeleteVoicemailEvent{id});
          close();
        },
        QStringLiteral("Delete"));
    confirm->setObjectName(QStringLiteral("confirmDelete"));
    auto* cancel = AppButton::secondary([close] { close(); }, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelDelete"));
    auto* row = new QWidget;
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(12);
    for (QWidget* b : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(confirm)}) {
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      rl->addWidget(b);
    }
    AppAlertDialog::Options o;
    o.title = QStringLiteral("Delete Voicemail");
    o.message = QStringLiteral("Are you sure you want to delete this voicemail?");
    o.actions = {row};
    o.onClose = close;
    auto* d = new AppAlertDialog(std::move(o), parent);
    d->setObjectName(QStringLiteral("deleteVoicemailDialog"));
    return d;
  }));
}

void VoicemailTab::download(const QString& link) {
  // The link is empty until the bloc has one, so an early click on Download does nothing and isn't
  // tracked.
  if (link.isEmpty()) return;
  track(QStringLiteral("Download Voicemail"));
  if (bloc_) bloc_->add(OnDownloadVoicemailRequestedEvent{link});
}

}  // namespace voicemail
