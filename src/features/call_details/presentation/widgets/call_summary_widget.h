#pragma once
// The INSIGHTS box: the AI call summary (asked for, being processed, shown with its
// copy icon), the transcription link and the historical-summaries link, each working
// only when the user's and the company's switches allow it.

#include "features/call_details/domain/insights_rules.h"
#include "features/call_details/presentation/bloc/call_details_bloc.h"
#include "features/call_details/presentation/widgets/call_section_ports.h"

#include <QFrame>
#include <QPointer>
#include <functional>

class IconTap;
class QLabel;
class QVBoxLayout;

namespace call_details {

class DetailsLink;

struct CallSummaryActions {
  std::function<void()> requestSummary;
  std::function<void()> transcription;
  std::function<void()> historicalSummaries;
};

class CallSummaryWidget : public QFrame {
  Q_OBJECT
 public:
  CallSummaryWidget(CallDetailsBloc& bloc, entities::Call call, CallSummaryActions actions, CallSectionPorts ports,
                    QWidget* parent = nullptr);

  InsightsFlags flags() const;
  SummaryArea area() const { return area_; }
  DetailsLink* summaryLink() const { return summaryLink_; }
  QLabel* processing() const { return processing_; }
  QLabel* summaryText() const { return summaryText_; }
  IconTap* copyButton() const { return copy_; }
  DetailsLink* transcriptionLink() const { return transcription_; }
  DetailsLink* historicalLink() const { return historical_; }

  void tapSummary();
  void tapTranscription();
  void tapHistorical();
  void tapCopy();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void render(const CallDetailsState& s);

  QPointer<CallDetailsBloc> bloc_;
  entities::Call call_;
  CallSummaryActions actions_;
  CallSectionPorts ports_;
  SummaryArea area_ = SummaryArea::requestLink;
  DetailsLink* summaryLink_;
  QLabel* processing_;
  QWidget* summary_;
  QLabel* summaryText_;
  QWidget* notFoundGap_;
  IconTap* copy_;
  DetailsLink* transcription_;
  DetailsLink* historical_;
};

}  // namespace call_details
