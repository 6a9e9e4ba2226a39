#pragma once
// The campaign info panel: a dark panel laid over every screen near the window's
// bottom edge with the numbers of the moment it was opened (completed calls, total
// call time) and, for a manager of an active campaign, a Stop control that asks first.
// One panel at a time in the process; opening another replaces it.

#include "entities/campaign.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class IconTap;
class DialogLayer;

namespace campaigns {

class CampaignInfoPanel;

class CampaignInfoOverlay {
 public:
  CampaignInfoOverlay() = delete;

  // `owner` is the screen the panel speaks for: the panel goes with it, and its Stop
  // acts only while that screen is there.
  static CampaignInfoPanel* showCampaignInfoOverlay(QWidget* owner, const entities::Campaign& campaign, bool isAgent,
                                                    std::function<void()> onStopConfirmed, qint64 callCount,
                                                    qint64 completedCalls, qint64 totalCallTime);
  static void hideCampaignInfoOverlay();
  // The panel shown, if any.
  static CampaignInfoPanel* shown();
};

class CampaignInfoPanel : public QWidget {
  Q_OBJECT
 public:
  CampaignInfoPanel(const entities::Campaign& campaign, bool canStop, std::function<void()> onStopConfirmed,
                    qint64 callCount, qint64 completedCalls, qint64 totalCallTime, QWidget* parent = nullptr);

  bool canStop() const { return canStop_; }
  QString completedText() const { return completed_; }
  QString totalTimeText() const { return totalTime_; }
  QWidget* stopControl() const { return stop_; }
  IconTap* closeControl() const { return close_; }
  // Asks before stopping; on "Stop" calls back, then the panel goes.
  void confirmStop();
  // The warning dialog while it asks.
  DialogLayer* confirmation() const { return confirmation_; }
  // Keeps its place over the window as the window resizes.
  void place();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  entities::Campaign campaign_;
  bool canStop_;
  std::function<void()> onStopConfirmed_;
  QString completed_;
  QString totalTime_;
  QWidget* stop_ = nullptr;
  IconTap* close_ = nullptr;
  QPointer<DialogLayer> confirmation_;
};

}  // namespace campaigns
