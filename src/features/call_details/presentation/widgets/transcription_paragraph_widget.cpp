/*
 * Lays out one transcribed paragraph as a card, with a header row above and the text beside a bar
 * below. The constructor does all the work once: it takes the sentence and the clock time from
 * helper functions and puts them into labels, while the PanelCard base paints the ground. For a
 * voicemail the speaker and clock labels are not created, so speaker() and clock() return null and
 * callers have to check.
 */
#include "features/call_details/presentation/widgets/transcription_paragraph_widget.h"

#include "components/style.h"
#include "features/call_details/domain/summary_texts.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "resources/call_details_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace call_details {

namespace S = AppCallDetailsStyle;

namespace {

class HollowDot : public QWidget {
 public:
  explicit HollowDot(QWidget* parent) : QWidget(parent) { setFixedSize(S::paragraphDot, S::paragraphDot); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::color(S::paragraphDotInk), 1.5));
    p.setBrush(Qt::NoBrush);
    // The pen reaches 0.75 px beyond the ellipse's line, so an inset of 1 px keeps the ring from
    // being cut off at the widget's edge.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
};

class GreyBar : public QWidget {
 public:
  // Only the width is fixed; the height comes from the row, so the bar runs along the whole text.
  // The palette fills it, which needs no paintEvent().
  explicit GreyBar(QWidget* parent) : QWidget(parent) {
    setFixedWidth(S::paragraphBarWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::color(S::paragraphBarInk));
    setPalette(pal);
  }
};

}  // namespace

TranscriptionParagraphWidget::TranscriptionParagraphWidget(const entities::TranscribedParagraph& paragraph,
                                                           std::optional<core::DateTime> callStart, bool isVoiceMail,
                                                           QWidget* parent)
    : PanelCard(parent) {
  setObjectName(QStringLiteral("transcriptionParagraph"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(S::paragraphPadding, S::paragraphPadding, S::paragraphPadding, S::paragraphPadding);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  // The dot's column is as wide as the dot, so the bar below stands under its middle.
  head->addWidget(new HollowDot(this), 0, Qt::AlignVCenter);
  if (!isVoiceMail) {
    // Speaker 2 gives "Speaker 2, "; without a speaker number that part stays empty and the label
    // reads "Speaker , ".
    const QString number = paragraph.speaker ? QString::number(*paragraph.speaker) : QString();
    speaker_ = plainLabel(QStringLiteral("Speaker ") + number + QStringLiteral(", "), AppCallDetailsText::speaker(), this);
    speaker_->setObjectName(QStringLiteral("paragraphSpeaker"));
    head->addWidget(speaker_);
    // The clock time is worked out from the call's start, or from the fallback base when the start
    // is not known.
    clock_ = plainLabel(paragraphClock(callStart.value_or(transcriptionFallbackBase()), paragraph), AppCallDetailsText::clock(),
                   this);
    clock_->setObjectName(QStringLiteral("paragraphClock"));
    head->addWidget(clock_);
  }
  head->addStretch(1);
  column->addLayout(head);
  auto* body = new QHBoxLayout;
  body->setSpacing(10);
  // Half the difference in width centres the bar under the dot: a dot of 10 and a bar of 2, for
  // example, would give 4.
  body->addSpacing((S::paragraphDot - S::paragraphBarWidth) / 2);
  body->addWidget(new GreyBar(this));
  text_ = plainLabel(getSentence(paragraph), AppCallDetailsText::panelText(), this, true);
  text_->setObjectName(QStringLiteral("paragraphText"));
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The stretch gives the text all the width that the bar and the gaps leave over.
  body->addWidget(text_, 1);
  column->addLayout(body);
}

}  // namespace call_details
