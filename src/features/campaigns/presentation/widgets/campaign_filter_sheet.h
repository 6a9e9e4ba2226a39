#pragma once
// The filter of the campaign list: the icon beside the search box, accent-coloured
// while a status or period filter is in force, and the sheet it opens, in which the
// user marks a period on a calendar and picks statuses, then applies them to the
// page's list. The sheet keeps its own choices until Apply.

#include "components/icon_tap.h"
#include "features/campaigns/domain/campaign_rules.h"
#include "features/campaigns/presentation/bloc/campaign_bloc.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AppButton;
class AppDropdown;
class DialogLayer;
class QVBoxLayout;

namespace campaigns {

class RangeCalendar;

// A chip with its text and, when the text is not empty, a small close icon.
class SelectedCampaignPeriod : public QWidget {
  Q_OBJECT
 public:
  SelectedCampaignPeriod(const QString& period, std::function<void()> onClear, QWidget* parent = nullptr);
  QString period() const { return period_; }
  IconTap* clearIcon() const { return clear_; }

 private:
  QString period_;
  IconTap* clear_ = nullptr;
};

class CampaignFilterSheet : public QWidget {
  Q_OBJECT
 public:
  // `close` ends the sheet's layer; `height` is the sheet's own.
  CampaignFilterSheet(CampaignBloc& bloc, int height, std::function<void()> close, QWidget* parent = nullptr);

  const QStringList& selectedStatuses() const { return selected_; }
  const RangeSelection& range() const { return range_; }
  RangeCalendar* calendar() const { return calendar_; }
  AppDropdown* statusDropdown() const { return dropdown_; }
  AppButton* applyButton() const;
  // The period chip's text; empty while no whole period is chosen.
  QString periodText() const;
  QStringList chipTexts() const;

  void clickDay(QDate day);
  void chooseStatus(const QString& option);
  void deleteStatus(const QString& option);
  void clearPeriod();
  void reset();
  void apply();
  void cancel();

  QSize sizeHint() const override;

 private:
  // Redraws what follows the calendar; later, never inside the control that asked.
  void scheduleRebuild();
  void rebuild();

  QPointer<CampaignBloc> bloc_;
  int height_;
  std::function<void()> close_;
  QStringList selected_;
  RangeSelection range_;
  RangeCalendar* calendar_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* scrolled_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* buttons_ = nullptr;
  AppDropdown* dropdown_ = nullptr;
  bool rebuildQueued_ = false;
};

// Opens the sheet over the window of `context` for the page's list.
DialogLayer* openCampaignFilterBottomSheet(QWidget* context, CampaignBloc& bloc);

// The filter icon; a tap opens the sheet.
class CampaignFilterWidget : public IconTap {
  Q_OBJECT
 public:
  explicit CampaignFilterWidget(CampaignBloc& bloc, QWidget* parent = nullptr);
  // A status or period in force (the search text and "All" do not count).
  bool filtersInForce() const;

 private:
  void render();
  QPointer<CampaignBloc> bloc_;
};

}  // namespace campaigns
