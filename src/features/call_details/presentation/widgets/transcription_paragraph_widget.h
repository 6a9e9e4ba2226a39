#pragma once
// One paragraph of a transcription: a hollow dot, "Speaker N, " and its clock time
// (left out for a voicemail), and the paragraph's text beside a thin grey bar.

#include "core/time/date_time.h"
#include "entities/historical_summary.h"

#include "features/call_details/presentation/widgets/summary_panel_frame.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace call_details {

class TranscriptionParagraphWidget : public PanelCard {
  Q_OBJECT
 public:
  TranscriptionParagraphWidget(const entities::TranscribedParagraph& paragraph, std::optional<core::DateTime> callStart,
                               bool isVoiceMail, QWidget* parent = nullptr);
  QLabel* speaker() const { return speaker_; }
  QLabel* clock() const { return clock_; }
  QLabel* text() const { return text_; }

 private:
  QLabel* speaker_ = nullptr;
  QLabel* clock_ = nullptr;
  QLabel* text_ = nullptr;
};

}  // namespace call_details
