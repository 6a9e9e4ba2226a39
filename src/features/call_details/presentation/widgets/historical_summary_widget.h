#pragma once
// One earlier AI summary: its date, the time and agent in grey, and the summary text.

#include "entities/historical_summary.h"

#include "features/call_details/presentation/widgets/summary_panel_frame.h"

#include <QWidget>

class QLabel;

namespace call_details {

class HistoricalSummaryWidget : public PanelCard {
  Q_OBJECT
 public:
  explicit HistoricalSummaryWidget(const entities::HistoricalSummary& summary, QWidget* parent = nullptr);
  QLabel* date() const { return date_; }
  QLabel* meta() const { return meta_; }
  QLabel* text() const { return text_; }

 private:
  QLabel* date_;
  QLabel* meta_;
  QLabel* text_ = nullptr;
};

}  // namespace call_details
