/*
 * Flattens the voicemails into a single list of entries, paints the headings and row headers, and
 * supplies the widget for the open row. The model only reserves a place for that widget: its entry
 * gets the height last given to setOpenHeight, and the delegate paints nothing there. The owner
 * therefore updates and measures the widget first, passes the height on, and then lays out the
 * list. Inside the widget, the player is replaced only when its link changes.
 */
#include "features/calls/voicemail/presentation/widgets/voicemail_list_item.h"

#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "features/calls/voicemail/presentation/widgets/voicemail_rows.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace voicemail {

namespace S = AppVoicemailStyle;
namespace T = AppVoicemailText;

// ---- model -----------------------------------------------------------------------------

void VoicemailListModel::setVoicemails(const std::vector<entities::Voicemail>& voicemails,
                                       const std::optional<QString>& openId, bool loadingMore) {
  // The new entries are built aside and swapped in between the reset calls, so views never see a
  // half-filled list. Two voicemails A and B of one day, with A open and more loading, give five
  // entries: heading, row A, open A, row B, spinner.
  std::vector<Entry> next;
  for (const rows::DayGroup& g : rows::groupByDay(voicemails)) {
    next.push_back(Entry{Kind::heading, g.day, {}});
    for (const entities::Voicemail& v : g.voicemails) {
      next.push_back(Entry{Kind::row, g.day, v});
      // The open entry carries the voicemail as well, so rowOf can find it by the same id as its
      // header.
      if (openId && v.id == *openId) next.push_back(Entry{Kind::open, g.day, v});
    }
  }
  if (loadingMore) next.push_back(Entry{Kind::spinner, {}, {}});
  beginResetModel();
  entries_ = std::move(next);
  endResetModel();
}

// Without an id the first entry of the kind matches, which suits the spinner, of which there is at
// most one. Returns -1 if nothing matches.
int VoicemailListModel::rowOf(Kind kind, const QString& id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].kind == kind && (id.isEmpty() || entries_[i].voicemail.id == id)) return int(i);
  return -1;
}

// A flat list: an entry has no children, so a valid parent gives 0.
int VoicemailListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

// An index past the end gives an empty value. Headings and the spinner hold a default voicemail,
// so check KindRole before relying on IdRole.
QVariant VoicemailListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(entries_.size())) return {};
  const Entry& e = entries_[std::size_t(index.row())];
  switch (role) {
    case KindRole: return int(e.kind);
    case IdRole: return e.voicemail.id;
    case DayRole: return e.day;
    case Qt::DisplayRole:
      return e.kind == Kind::heading ? e.day : e.kind == Kind::row ? rows::displayName(e.voicemail) : QVariant();
    default: return {};
  }
}

// ---- delegate --------------------------------------------------------------------------

QSize VoicemailRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The row height includes rowGap, which paint leaves free, half above and half below the card.
  // openHeight_ is 0 until the owner has measured the part.
  const int w = option.rect.width();
  switch (VoicemailListModel::Kind(index.data(VoicemailListModel::KindRole).toInt())) {
    case VoicemailListModel::Kind::heading: return {w, S::headingHeight};
    case VoicemailListModel::Kind::row: return {w, S::headerHeight + S::rowGap};
    case VoicemailListModel::Kind::open: return {w, openHeight_};
    case VoicemailListModel::Kind::spinner: return {w, S::spinnerEntryHeight};
  }
  return {w, 0};
}

void VoicemailRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Painting reads the whole entry and not single roles, so the delegate has to sit directly on
  // this model; behind a proxy model the cast fails and nothing is drawn.
  const auto* model = qobject_cast<const VoicemailListModel*>(index.model());
  if (!model || index.row() >= int(model->entries().size())) return;
  const VoicemailListModel::Entry& e = model->entries()[std::size_t(index.row())];
  const QRect r = option.rect.adjusted(S::sideMargin, 0, -S::sideMargin, 0);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (e.kind == VoicemailListModel::Kind::heading) {
    p->setFont(ui::font(T::dayHeading()));
    p->setPen(ui::color(T::dayHeading().color));
    p->drawText(r.adjusted(0, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom, e.day);
  } else if (e.kind == VoicemailListModel::Kind::row) {
    // The half-pixel inset puts the one-pixel border on pixel centres, which keeps its straight
    // edges sharp under antialiasing.
    const QRectF card = QRectF(r.adjusted(0, S::rowGap / 2, 0, -S::rowGap / 2)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(ui::color(S::rowBorder), 1));
    p->setBrush(ui::color(AppColors::white));
    p->drawRoundedRect(card, S::rowRadius, S::rowRadius);
    const int pad = 12;
    const QRect inner = card.toRect().adjusted(pad, 0, -pad, 0);
    const int icon = S::iconSize;
    p->drawPixmap(inner.left(), inner.center().y() - icon / 2 + 1,
                  ui::icon(QStringLiteral("assets/images/ic_voicemail.svg"), icon, icon, S::icon, p->device()->devicePixelRatioF()));
    // The clock can be replaced through setNow, which makes the date text, worked out relative to
    // now, repeatable.
    const core::DateTime now = now_ ? now_() : core::DateTime::now();
    const QString date = rows::dateText(e.voicemail.createdAt, now);
    const QString time = rows::timeText(e.voicemail.createdAt);
    // The right column is as wide as the longer of date and time, and the name and number get what
    // is left.
    const int rightW = std::max(ui::textWidth(T::date(), date), ui::textWidth(T::time(), time));
    // With an inner width of 300, an icon of 24 and a right column of 50, the text gets 300 - 24 -
    // 12 - 50 - 8 = 206 pixels; longer names and numbers end in an ellipsis.
    const QRect textArea(inner.left() + icon + 12, inner.top(), inner.width() - icon - 12 - rightW - 8, inner.height());
    const int mid = inner.center().y();
    p->setFont(ui::font(T::name()));
    p->setPen(ui::color(T::name().color));
    const QFontMetrics fmName(p->font());
    // The name sits on the bottom of a 20-pixel box that ends at the middle line, and the number
    // starts 2 pixels below it. Date and time use the same heights, so both columns line up.
    p->drawText(QRect(textArea.left(), mid - 20, textArea.width(), 20), Qt::AlignLeft | Qt::AlignBottom,
                fmName.elidedText(rows::displayName(e.voicemail), Qt::ElideRight, textArea.width()));
    p->setFont(ui::font(T::number()));
    p->setPen(ui::color(T::number().color));
    const QFontMetrics fmNumber(p->font());
    p->drawText(QRect(textArea.left(), mid + 2, textArea.width(), 18), Qt::AlignLeft | Qt::AlignTop,
                fmNumber.elidedText(rows::displayNumber(e.voicemail), Qt::ElideRight, textArea.width()));
    const QRect right(inner.right() - rightW, inner.top(), rightW, inner.height());
    p->setFont(ui::font(T::date()));
    p->setPen(ui::color(T::date().color));
    p->drawText(QRect(right.left(), mid - 20, rightW, 20), Qt::AlignRight | Qt::AlignBottom, date);
    p->setFont(ui::font(T::time()));
    p->setPen(ui::color(T::time().color));
    p->drawText(QRect(right.left(), mid + 2, rightW, 18), Qt::AlignRight | Qt::AlignTop, time);
  }
  // The view uses one painter for many entries, so pen, brush and font have to go back to what
  // they were.
  p->restore();
}

// ---- open part -------------------------------------------------------------------------

namespace {

// A round action: an icon in a circle, its label under it, or a spinner in its place.
class ActionButton : public QAbstractButton {
 public:
  ActionButton(const QString& label, QString asset, QWidget* parent) : QAbstractButton(parent), asset_(std::move(asset)) {
    setText(label);
    setAccessibleName(label);
    setObjectName(QStringLiteral("voicemailAction") + label);
    setCursor(Qt::PointingHandCursor);
    // The extra 16 pixels leave 8 on each side of the circle for a wider label. Of the 20 below
    // it, 2 are a gap and 18 hold the label.
    setFixedSize(S::actionSize + 16, S::actionSize + 20);
    spinner_ = new AppButtonLoader(S::actionIconSize, AppColors::purple, AppSizes::loaderStroke, this);
    // Centred on the circle, not on the whole button, so the spinner takes the place of the icon.
    spinner_->move((width() - S::actionIconSize) / 2, (S::actionSize - S::actionIconSize) / 2);
    spinner_->hide();
  }
  // Only changes the look: the button still emits clicks while busy, so the owner has to ignore
  // them.
  void setBusy(bool busy) {
    busy_ = busy;
    spinner_->setVisible(busy);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect circle((width() - S::actionSize) / 2, 0, S::actionSize, S::actionSize);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(S::actionFill));
    p.drawEllipse(circle);
    if (!busy_) {
      const int i = S::actionIconSize;
      p.drawPixmap(circle.center().x() - i / 2 + 1, circle.center().y() - i / 2 + 1,
                   ui::icon(asset_, i, i, S::actionIcon, devicePixelRatioF()));
    }
    p.setFont(ui::font(T::actionLabel()));
    p.setPen(ui::color(T::actionLabel().color));
    p.drawText(QRect(0, S::actionSize + 2, width(), height() - S::actionSize - 2), Qt::AlignHCenter | Qt::AlignTop, text());
  }

 private:
  QString asset_;
  bool busy_ = false;
  AppButtonLoader* spinner_;
};

// A line of text that acts as a button. Its fixed width follows the label, so it has to be changed
// through setLabel; setText alone would leave the old width.
class TextLink : public QAbstractButton {
 public:
  explicit TextLink(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("voicemailDownload"));
    setFixedHeight(20);
  }
  void setLabel(const QString& t) {
    setText(t);
    setFixedWidth(ui::textWidth(T::download(), t) + 4);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(ui::font(T::download()));
    p.setPen(ui::color(T::download().color));
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
  }
};

}  // namespace

VoicemailOpenPart::VoicemailOpenPart(entities::Voicemail voicemail, Actions actions,
                                     audio_player::AudioPlayerPorts playerPorts, QWidget* parent)
    : QWidget(parent), voicemail_(std::move(voicemail)), actions_(std::move(actions)), playerPorts_(std::move(playerPorts)) {
  setObjectName(QStringLiteral("VoicemailOpenPart"));
  setAutoFillBackground(false);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(S::sideMargin + 12, 4, S::sideMargin + 12, 12);
  col->setSpacing(6);
  // The slot keeps the player's place at the top of the column while the widget in it is swapped.
  playerSlot_ = new QWidget(this);
  auto* slotLayout = new QVBoxLayout(playerSlot_);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  col->addWidget(playerSlot_);
  auto* downloadRow = new QHBoxLayout;
  downloadRow->addStretch(1);
  auto* link = new TextLink(this);
  link->setLabel(QStringLiteral("Download"));
  download_ = link;
  // link_ is read at the time of the click, so the connection made once here follows later links.
  connect(download_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onDownload) actions_.onDownload(link_);
  });
  downloadRow->addWidget(download_);
  col->addLayout(downloadRow);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  // The order matters: the connections below and the busy state in update address the buttons by
  // index, with Delete at 3.
  const std::pair<QString, QString> defs[] = {
      {QStringLiteral("Call"), QStringLiteral("assets/images/ic_call32.svg")},
      {QStringLiteral("SMS"), QStringLiteral("assets/images/ic_message32.svg")},
      {QStringLiteral("Copy"), QStringLiteral("assets/images/copyPhone.svg")},
      {QStringLiteral("Delete"), QStringLiteral("assets/images/ic_delete32.svg")}};
  for (const auto& [label, asset] : defs) {
    auto* b = new ActionButton(label, asset, this);
    buttons_ << b;
    buttons->addStretch(1);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  connect(buttons_[0], &QAbstractButton::clicked, this, [this] {
    if (actions_.onCall) actions_.onCall();
  });
  connect(buttons_[1], &QAbstractButton::clicked, this, [this] {
    if (actions_.onSendMessage) actions_.onSendMessage();
  });
  connect(buttons_[2], &QAbstractButton::clicked, this, [this] {
    if (actions_.onCopyNumber) actions_.onCopyNumber();
  });
  connect(buttons_[3], &QAbstractButton::clicked, this, [this] {
    // The guard stops a second confirmation from opening while the deletion is running.
    if (!deleting_ && actions_.onDelete) actions_.onDelete();
  });
  col->addLayout(buttons);
  // Puts the loading placeholder in the slot, so the part has a player widget and a proper height
  // from the start.
  update(QString(), false, false);
}

// Safe to call on each state change: with the same link the player is left alone, so playback goes
// on and only the label and the delete spinner are refreshed. This overload hides QWidget::update,
// so a plain repaint has to name the base class.
void VoicemailOpenPart::update(const QString& link, bool downloading, bool deleting) {
  // link_ starts out empty, just like the first link passed in, so without linkShown_ the first
  // call would see no change and create no placeholder.
  if (!linkShown_ || link != link_) {
    linkShown_ = true;
    link_ = link;
    if (playerWidget_) {
      // Out of the layout at once, so the part's height is the new player's alone.
      playerSlot_->layout()->removeWidget(playerWidget_);
      // Hidden at once because deleteLater leaves the old widget alive until the event loop runs.
      playerWidget_->hide();
      playerWidget_->deleteLater();
    }
    if (link.isEmpty()) {
      playerWidget_ = new AudioPlayerLoading(true, true, playerSlot_);
    } else {
      audio_player::AudioPlayerParams params;
      params.audioUrl = link;
      params.downloadBeforePlay = true;
      params.showSpeedButton = true;
      params.speedAnalyticsEvent = QStringLiteral("Click OnVoicemailPlaySpeed");
      params.onPlay = actions_.onPlay;
      // The row's own state holder, made for its player.
      playerWidget_ = new AudioPlayer(std::move(params), new AudioPlayerBloc(), playerPorts_, playerSlot_);
    }
    playerSlot_->layout()->addWidget(playerWidget_);
    playerWidget_->show();
  }
  // The casts hold because the constructor makes download_ a TextLink and each button an
  // ActionButton.
  static_cast<TextLink*>(download_)->setLabel(downloading ? QStringLiteral("Downloading...") : QStringLiteral("Download"));
  deleting_ = deleting;
  static_cast<ActionButton*>(buttons_[3])->setBusy(deleting);
}

// Can be called again during a fade: the effect is reused and the opacity starts over from 0.
void VoicemailOpenPart::fadeIn() {
  if (!fade_) {
    fade_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fade_);
  }
  fade_->setOpacity(0.0);
  fadeStart_ = core::time::monotonicMillis();
  fadeTimer_ = core::time::repeating(std::chrono::milliseconds(16), this, [this] {
    // Opacity follows the elapsed time and not the number of ticks, so late ticks don't stretch
    // the fade. With a fadeMs of 200, 50 ms gives 0.25, and the clamp holds any overshoot at 1.
    const double t = std::clamp(double(core::time::monotonicMillis() - fadeStart_) / S::fadeMs, 0.0, 1.0);
    if (fade_) fade_->setOpacity(t);
    if (t >= 1.0) {
      fadeTimer_.cancel();
      // Painted directly again once faded in (the effect would blur the player's updates).
      setGraphicsEffect(nullptr);
      // Qt deletes the effect when it is taken off the widget, so the pointer is cleared to make
      // the next fadeIn create a new one.
      fade_ = nullptr;
    }
  });
}

// The slot holds either a player or the placeholder, so this is null while the link is still
// loading. The widget is replaced when the link changes, so don't keep the pointer.
AudioPlayer* VoicemailOpenPart::player() const { return qobject_cast<AudioPlayer*>(playerWidget_); }
AudioPlayerLoading* VoicemailOpenPart::placeholder() const { return qobject_cast<AudioPlayerLoading*>(playerWidget_); }

// Finds one of the four actions by its exact visible label, such as Call or SMS; Download is not
// among them. An unknown label gives null.
QAbstractButton* VoicemailOpenPart::button(const QString& label) const {
  for (QAbstractButton* b : buttons_)
    if (b->text() == label) return b;
  return nullptr;
}

}  // namespace voicemail
