/*
 * Lays a panel about one campaign over the window and runs the caller's stop callback only after a
 * confirmation. Showing a panel first removes the previous one, then wraps the callback so that it
 * does nothing once the owner is gone, and records the new panel in a process-wide weak pointer. A
 * press on Stop opens a warning dialog, whose result leads to the callback and then to the panel's
 * removal. Panels are deleted through the event loop, so one can be dismissed from its own click
 * handler.
 */
#include "features/campaigns/presentation/widgets/campaign_info_overlay.h"

#include "components/app_button.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/icon_tap.h"
#include "components/root_host.h"
#include "components/style.h"
#include "features/campaigns/presentation/widgets/campaign_page_parts.h"
#include "resources/app_style.h"
#include "utils/formatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace campaigns {

namespace I = AppCampaignInfoStyle;

namespace {

// The pointer clears itself when the panel is destroyed by another path, such as the end of its
// owner, so shown() does not return a dead panel.
QPointer<CampaignInfoPanel>& current() {
  static QPointer<CampaignInfoPanel> panel;
  return panel;
}

// The round red Stop control.
class StopControl : public QAbstractButton {
 public:
  explicit StopControl(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(I::stopDiameter, I::stopDiameter);
    setCursor(Qt::PointingHandCursor);
    // The word is painted by hand and is not the button's text, so assistive tools need this name.
    setAccessibleName(QStringLiteral("Stop"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(I::stopFill));
    p.drawEllipse(rect());
    p.setFont(ui::font(I::stop()));
    p.setPen(ui::color(AppColors::white));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Stop"));
  }
};

}  // namespace

CampaignInfoPanel* CampaignInfoOverlay::showCampaignInfoOverlay(QWidget* owner, const entities::Campaign& campaign,
                                                                bool isAgent, std::function<void()> onStopConfirmed,
                                                                qint64 callCount, qint64 completedCalls,
                                                                qint64 totalCallTime) {
  // The old panel goes even when no new one can be shown: without a host the result is null and no
  // panel is left.
  hideCampaignInfoOverlay();
  RootHost* host = RootHost::of(owner);
  if (!host || !host->window()) return nullptr;
  // A campaign whose active flag is unset counts as not active, and an agent gets no Stop in any
  // case.
  const bool canStop = !isAgent && campaign.active.value_or(false);
  // The Stop acts only for a screen that is still there.
  QPointer<QWidget> alive(owner);
  auto onStop = [alive, f = std::move(onStopConfirmed)] {
    if (alive && f) f();
  };
  auto* panel = new CampaignInfoPanel(campaign, canStop, std::move(onStop), callCount, completedCalls, totalCallTime);
  // The panel is made without a parent and place() measures against the parent, so it has to be
  // inserted before it is placed.
  host->insertOverlay(panel);
  panel->place();
  panel->raise();
  QObject::connect(host, &RootHost::resized, panel, [panel] { panel->place(); });
  // The panel goes with the screen it speaks for.
  if (owner) QObject::connect(owner, &QObject::destroyed, panel, [panel] { panel->deleteLater(); });
  current() = panel;
  return panel;
}

// Hiding makes the panel vanish at once while its deletion waits. The record is cleared straight
// away, so shown() is null even before the object is gone. With no panel shown this does nothing.
void CampaignInfoOverlay::hideCampaignInfoOverlay() {
  if (CampaignInfoPanel* p = current()) {
    p->hide();
    p->deleteLater();
  }
  current() = nullptr;
}

CampaignInfoPanel* CampaignInfoOverlay::shown() { return current(); }

CampaignInfoPanel::CampaignInfoPanel(const entities::Campaign& campaign, bool canStop,
                                     std::function<void()> onStopConfirmed, qint64 callCount, qint64 completedCalls,
                                     qint64 totalCallTime, QWidget* parent)
    : QWidget(parent), campaign_(campaign), canStop_(canStop), onStopConfirmed_(std::move(onStopConfirmed)) {
  setObjectName(QStringLiteral("campaignInfoPanel"));
  // Both texts are fixed here and do not follow later calls. With 3 of 10 calls completed the line
  // reads "Completed Calls: 3/10".
  completed_ = QStringLiteral("Completed Calls: ") + QString::number(completedCalls) + u'/' + QString::number(callCount);
  totalTime_ = QStringLiteral("Total Call Time: ") + utils::Formatter::convertToMinutesSeconds(double(totalCallTime));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(I::padding, I::padding, I::padding, I::padding);
  row->setSpacing(12);
  auto* col = new QVBoxLayout;
  col->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->addWidget(ui::styledLabel(QStringLiteral("CAMPAIGN IN PROGRESS..."), I::heading(), this), 1);
  close_ = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(16, 16), QSize(24, 24), I::ink, this);
  close_->setAccessibleName(QStringLiteral("Close"));
  connect(close_, &IconTap::clicked, this, [] { CampaignInfoOverlay::hideCampaignInfoOverlay(); });
  col->addLayout(head);
  col->addWidget(ui::styledLabel(completed_, I::line(), this));
  col->addWidget(ui::styledLabel(totalTime_, I::line(), this));
  row->addLayout(col, 1);
  // Without the right to stop, no control is made and stopControl() returns null.
  if (canStop_) {
    auto* stop = new StopControl(this);
    connect(stop, &QAbstractButton::clicked, this, &CampaignInfoPanel::confirmStop);
    stop_ = stop;
    row->addWidget(stop_, 0, Qt::AlignVCenter);
  }
  head->addWidget(close_, 0, Qt::AlignTop);
}

// Centres the panel and lets its height follow its content. If maxWidth were 400 and padding 10, a
// window 300 wide would give a width of 280 and a left edge at 10.
void CampaignInfoPanel::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  const int w = std::min(I::maxWidth, window->width() - 2 * I::padding);
  const int h = sizeHint().height();
  setGeometry((window->width() - w) / 2, window->height() - I::bottomGap - h, w, h);
}

void CampaignInfoPanel::paintEvent(QPaintEvent*) { paintRounded(this, I::fill, std::nullopt, I::radius); }

void CampaignInfoPanel::confirmStop() {
  WarningDialogOptions o;
  o.buttonOkLabel = QStringLiteral("Stop");
  o.buttonCancelLabel = QStringLiteral("Cancel");
  const QString text = QStringLiteral("Are you sure you want to stop \"") + campaign_.campaignName + QStringLiteral("\" campaign?");
  confirmation_ = openWarningDialog(this, text, o);
  if (!confirmation_) return;
  QPointer<CampaignInfoPanel> self(this);
  connect(confirmation_, &DialogLayer::finished, this, [self](const std::optional<QVariant>& result) {
    // Cancel and a dialog closed without a result both leave the panel as it is.
    if (!self || !result || !result->toBool()) return;
    if (self->onStopConfirmed_) self->onStopConfirmed_();
    // The callback may have opened another panel by now. Then this one is no longer the recorded
    // one, and only it is deleted, so that the newer panel stays.
    if (CampaignInfoOverlay::shown() == self) CampaignInfoOverlay::hideCampaignInfoOverlay();
    else self->deleteLater();
  });
}

}  // namespace campaigns
