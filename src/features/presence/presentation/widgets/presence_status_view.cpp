/*
 * Draws the status box and runs the menu that changes the status. A tap opens a DialogLayer whose
 * rows finish it with their index; the finished handler turns the index back into a status and
 * passes it to choose, which asks OwnPresence for the change and starts the spinner. The answer
 * comes back through the changed or refused signal, and rebuild then reads the status again and
 * redraws icon, label and spinner. The box therefore shows what OwnPresence reports, not what was
 * tapped.
 */
#include "features/presence/presentation/widgets/presence_status_view.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "components/app_button_loader.h"
#include "components/dialog_layer.h"
#include "components/icon.h"
#include "components/root_host.h"
#include "components/style.h"
#include "features/presence/presentation/bloc/own_presence.h"
#include "features/presence/presentation/widgets/status_label.h"
#include "resources/app_text_style.h"
#include "resources/presence_style.h"

namespace presence {

using bloc::UserPresenceStatusEnum;
namespace S = AppPresenceStyle;

namespace {

QLabel* iconLabel(const QString& asset, int side, Argb tint, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFixedSize(side, side);
  // The pixmap is made for the parent's pixel ratio so that it stays sharp on scaled displays;
  // without a parent the ratio is 1.
  l->setPixmap(ui::icon(asset, side, side, tint, parent ? parent->devicePixelRatioF() : 1.0));
  return l;
}

class MenuSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel outline on pixel centres and inside the widget: at a
    // width of 100 the path runs from 0.5 to 99.5, so the stroke covers 0 to 100 and is not
    // clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::menuRadius, S::menuRadius);
    p.fillPath(path, ui::color(S::menuFill));
    p.setPen(QPen(QColor(0, 0, 0, S::shadowAlpha), 1));
    p.drawPath(path);
  }
};

class MenuItem : public QWidget {
 public:
  MenuItem(UserPresenceStatusEnum status, bool checked, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setFixedHeight(S::menuItemHeight);
    setCursor(Qt::PointingHandCursor);
    const StatusLabel look = StatusLabel::fromStatus(status);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(S::menuPadding, 0, S::menuPadding, 0);
    row->setSpacing(S::boxGap);
    row->addWidget(iconLabel(look.icon, S::menuIcon, look.color, this));
    auto* title = ui::styledLabel(look.title, InterMed(S::menuTitleInk, S::menuTitleFont), this);
    title->setObjectName(QStringLiteral("title"));
    row->addWidget(title, 1);
    if (checked) {
      auto* check = iconLabel(QString::fromUtf8(S::checkIcon), S::menuCheck, S::menuCheckInk, this);
      check->setObjectName(QStringLiteral("check"));
      row->addWidget(check);
    }
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Only a release inside the row counts, so a press can be called off by dragging away before
    // letting go.
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

const std::vector<UserPresenceStatusEnum>& PresenceStatusView::menuStatuses() {
  // The order is a contract: openMenu gives each row its index in this list, and the finished
  // handler looks the chosen status up by the same index.
  static const std::vector<UserPresenceStatusEnum> items{UserPresenceStatusEnum::AVAILABLE, UserPresenceStatusEnum::BUSY,
                                                         UserPresenceStatusEnum::OFFLINE};
  return items;
}

PresenceStatusView::PresenceStatusView(OwnPresence* own, Ports ports, QWidget* parent)
    : QWidget(parent), own_(own), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("presenceStatusView"));
  setCursor(Qt::PointingHandCursor);
  setContentsMargins(S::boxSide, S::boxVertical, S::boxSide, S::boxVertical);
  // The vertical margins are added on top of boxHeight, so that contentsRect, which box() returns,
  // is left exactly boxHeight tall.
  setFixedHeight(S::boxHeight + 2 * S::boxVertical);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::boxPadding, 0, S::boxPadding, 0);
  row->setSpacing(S::boxGap);
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("statusIcon"));
  icon_->setFixedSize(S::statusIcon, S::statusIcon);
  row->addWidget(icon_);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("statusLabel"));
  row->addWidget(label_);
  spinner_ = new AppButtonLoader(S::spinner, S::offline, S::spinnerStroke, this);
  spinner_->setObjectName(QStringLiteral("statusSpinner"));
  row->addWidget(spinner_);
  row->addStretch(1);
  auto* more = iconLabel(QString::fromUtf8(S::moreIcon), S::moreIconSize, S::moreInk, this);
  more->setObjectName(QStringLiteral("more"));
  row->addWidget(more);

  // The effect casts its shadow from what the widget draws, and paintEvent fills only box(), so
  // the shadow follows the rounded box rather than the whole widget.
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(S::shadowBlur);
  shadow->setOffset(0, S::shadowOffset);
  shadow->setColor(QColor(0, 0, 0, S::shadowAlpha));
  setGraphicsEffect(shadow);

  if (own_) {
    connect(own_, &OwnPresence::changed, this, [this](bool fetched) {
      // A state that is not fetched still redraws the box but leaves the spinner running, since it
      // does not settle the change.
      if (fetched) isUpdating_ = false;
      rebuild();
    });
    // A refused change keeps the old status; nothing is on its way any more.
    connect(own_, &OwnPresence::refused, this, [this] {
      isUpdating_ = false;
      rebuild();
    });
  }
  rebuild();
}

QString PresenceStatusView::shownLabel() const { return label_->text(); }

DialogLayer* PresenceStatusView::menu() const { return menu_.data(); }

QRect PresenceStatusView::box() const { return contentsRect(); }

void PresenceStatusView::rebuild() {
  ++builds_;
  // own_ is a QPointer, so once the presence object is gone the status falls back to NONE, which
  // StatusLabel draws as Offline.
  shown_ = own_ ? own_->status() : UserPresenceStatusEnum::NONE;
  const StatusLabel look = StatusLabel::fromStatus(shown_);
  icon_->setPixmap(ui::icon(look.icon, S::statusIcon, S::statusIcon, look.color, devicePixelRatioF()));
  label_->setText(look.label);
  label_->setFont(ui::font(InterSemiBold(look.color, S::labelFont, S::labelWeight)));
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText, ui::color(look.color));
  label_->setPalette(pal);
  spinner_->setVisible(isUpdating_);
  update();
}

void PresenceStatusView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(box()), S::boxRadius, S::boxRadius);
  p.fillPath(path, ui::color(S::boxFill));
}

void PresenceStatusView::mouseReleaseEvent(QMouseEvent* e) {
  // The margins around the box belong to the widget but do not open the menu.
  if (box().contains(e->position().toPoint())) openMenu();
}

void PresenceStatusView::openMenu() {
  // One menu at a time: menu_ is cleared when the layer finishes, and the QPointer also clears
  // itself if the layer is destroyed without finishing.
  if (menu_) return;
  RootHost* host = RootHost::of(this);
  if (!host || !host->window()) return;
  // The anchor is given in the host window's coordinates, so the box's corner is mapped up to that
  // window; mapTo requires the window to be an ancestor of this widget.
  const QPoint topLeft = mapTo(host->window(), box().topLeft());
  const int width = qRound(host->size().width() * S::menuWidthFraction);

  auto* surface = new MenuSurface;
  surface->setObjectName(QStringLiteral("presenceMenu"));
  auto* column = new QVBoxLayout(surface);
  column->setContentsMargins(0, S::menuVertical, 0, S::menuVertical);
  column->setSpacing(0);
  DialogLayer::Options o;
  o.placement = DialogLayer::Placement::Anchored;
  o.barrier = AppColors::transparent;
  o.barrierDismissible = true;
  o.kind = QStringLiteral("menu");
  o.anchor = QRect(topLeft.x(), topLeft.y() + S::menuOffset, width, S::boxHeight);
  auto* layer = new DialogLayer(surface, o);
  const auto& statuses = menuStatuses();
  for (int i = 0; i < int(statuses.size()); ++i) {
    // The row reports only its index. Tapping Busy finishes the layer with 1, and
    // menuStatuses().at(1) gives BUSY back. The check mark is set from the status shown at opening
    // and does not follow later changes.
    auto* item = new MenuItem(statuses[i], statuses[i] == shown_, [layer, i] { layer->finish(QVariant(i)); }, surface);
    item->setObjectName(QStringLiteral("item%1").arg(i));
    column->addWidget(item);
  }
  // Room for every row plus the padding above and below: three rows give 3 * menuItemHeight + 2 *
  // menuVertical.
  surface->setFixedHeight(int(statuses.size()) * S::menuItemHeight + 2 * S::menuVertical);
  menu_ = layer;
  // Tells the handler whether this box still exists. If it does not, the handler works from its
  // own copies of own_ and the track function, and has no spinner to start.
  QPointer<PresenceStatusView> self(this);
  // Connected to the layer, not to the box: the drawer may rebuild its box while the menu
  // is open, and the user's choice must still reach the session.
  connect(layer, &DialogLayer::finished, layer,
          [self, own = own_, track = ports_.track](const std::optional<QVariant>& result) {
            if (self) self->menu_ = nullptr;  // closed: a tap may open the next one at once
            // Closed without a choice: nothing is tracked or sent.
            if (!result) return;
            const UserPresenceStatusEnum chosen = menuStatuses().at(result->toInt());
            if (self) {
              self->choose(chosen);
            } else {
              if (track) track(QStringLiteral("Change OnAgentPresence"));
              if (own) own->choose(chosen);
            }
          });
  host->pushLayer(layer);
}

void PresenceStatusView::choose(UserPresenceStatusEnum status) {
  if (ports_.track) ports_.track(QStringLiteral("Change OnAgentPresence"));
  if (own_) own_->choose(status);
  // Choosing the status already shown is still tracked and sent, but starts no spinner. The
  // comparison follows the request, so if changed arrives during that call and moves shown_ to the
  // new status, no spinner is left turning.
  if (status != shown_) {
    isUpdating_ = true;
    rebuild();
  }
}

}  // namespace presence
