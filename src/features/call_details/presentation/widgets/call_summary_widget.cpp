/*
 * Builds the insights box once and afterwards only changes texts and visibility. Each state from
 * the page's holder passes through render, which combines it with the switches gathered by flags
 * and lets the shared insights rules choose the visible summary area and the links' texts. Taps
 * run the same rules again on current values before calling the action they were given. The
 * summary text itself is read from the holder, not from the state, both for display and for
 * copying.
 */
#include "features/call_details/presentation/widgets/call_summary_widget.h"

#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "resources/call_details_style.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace call_details {

namespace S = AppCallDetailsStyle;

namespace {

const QString kAiIcon = QStringLiteral("assets/images/ic_settings_call_summary.svg");
const QString kCopyIcon = QStringLiteral("assets/images/ic_copy.svg");

// The bordered box of the summary text.
class SummaryBox : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::color(S::summaryBoxBorder), 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel line is centred on its path, so the half-pixel inset keeps it whole: in a box
    // 100 wide the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::summaryBoxRadius, S::summaryBoxRadius);
    QFrame::paintEvent(e);
  }
};

}  // namespace

CallSummaryWidget::CallSummaryWidget(CallDetailsBloc& bloc, entities::Call call, CallSummaryActions actions,
                                     CallSectionPorts ports, QWidget* parent)
    : QFrame(parent), bloc_(&bloc), call_(std::move(call)), actions_(std::move(actions)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("insightsSection"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(S::insightsShadowBlur);
  shadow->setOffset(0, 2);
  shadow->setColor(ui::color(S::insightsShadow));
  // The widget takes ownership of the effect, which is drawn around the box together with its
  // children.
  setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(S::insightsPadding, S::insightsPadding, S::insightsPadding, S::insightsPadding);
  column->setSpacing(S::insightsGap);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(6);
  auto* icon = new QLabel(this);
  icon->setPixmap(ui::icon(kAiIcon, S::insightsIcon, S::insightsIcon, S::insightsHeadingInk, devicePixelRatioF()));
  heading->addWidget(icon);
  QLabel* title = plainLabel(QStringLiteral("INSIGHTS"), AppCallDetailsText::insightsHeading(), this);
  title->setObjectName(QStringLiteral("insightsHeading"));
  heading->addWidget(title);
  heading->addStretch(1);
  column->addLayout(heading);

  // The links start empty and off; the render call at the end of the constructor gives them their
  // text and state.
  summaryLink_ = new DetailsLink(QString(), false, [this] { tapSummary(); }, this);
  summaryLink_->setObjectName(QStringLiteral("summaryLink"));
  column->addWidget(summaryLink_, 0, Qt::AlignLeft);
  processing_ = plainLabel(QStringLiteral("Summary is being processed.."), AppCallDetailsText::link(true), this);
  processing_->setObjectName(QStringLiteral("summaryProcessing"));
  column->addWidget(processing_, 0, Qt::AlignLeft);

  // Title, copy icon and text box share this container, so render shows or hides them in one step.
  summary_ = new QWidget(this);
  summary_->setObjectName(QStringLiteral("summaryShown"));
  auto* sc = new QVBoxLayout(summary_);
  sc->setContentsMargins(0, 0, 0, 0);
  sc->setSpacing(S::headingGap);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(plainLabel(QStringLiteral("Summary"), AppCallDetailsText::summaryTitle(), summary_));
  titleRow->addStretch(1);
  copy_ = new IconTap(kCopyIcon, QSize(S::copyIcon, S::copyIcon), QSize(S::copyBox, S::copyBox), AppColors::black, summary_);
  copy_->setObjectName(QStringLiteral("copySummary"));
  connect(copy_, &QAbstractButton::clicked, this, [this] { tapCopy(); });
  titleRow->addWidget(copy_);
  sc->addLayout(titleRow);
  auto* box = new SummaryBox(summary_);
  auto* bc = new QVBoxLayout(box);
  bc->setContentsMargins(S::summaryBoxPadding, S::summaryBoxPadding, S::summaryBoxPadding, S::summaryBoxPadding);
  bc->setSpacing(0);
  summaryText_ = plainLabel(QString(), AppCallDetailsText::summaryText(), box, true);
  summaryText_->setObjectName(QStringLiteral("summaryText"));
  summaryText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bc->addWidget(summaryText_);
  // Extra height under the text, shown when there is no summary, so that the box does not shrink
  // to the short replacement text.
  notFoundGap_ = new QWidget(box);
  notFoundGap_->setFixedHeight(S::summaryNotFoundGap);
  bc->addWidget(notFoundGap_);
  sc->addWidget(box);
  column->addWidget(summary_);

  transcription_ = new DetailsLink(QString(), false, [this] { tapTranscription(); }, this);
  transcription_->setObjectName(QStringLiteral("transcriptionLink"));
  column->addWidget(transcription_, 0, Qt::AlignLeft);
  historical_ = new DetailsLink(QString(), false, [this] { tapHistorical(); }, this);
  historical_->setObjectName(QStringLiteral("historicalSummaryLink"));
  column->addWidget(historical_, 0, Qt::AlignLeft);

  bloc.listen(this, [this](const CallDetailsState& s) { render(s); });
  // Must come after all the widgets above are built, since render touches nearly all of them.
  render(bloc.state());
}

// Gathers the switches afresh on each call, so a change in the holder or the company setting
// counts at the next render or tap. With the holder gone it returns the default flags.
InsightsFlags CallSummaryWidget::flags() const {
  InsightsFlags f;
  if (!bloc_) return f;
  f.isRecordingAvailable = bloc_->isRecordingAvailable;
  f.isUserCallRecordingEnabled = bloc_->isUserCallRecordingEnabled;
  f.hasAudioDuration = bloc_->hasAudioDuration;
  f.isUserCallSummaryEnabled = bloc_->isUserCallSummaryEnabled;
  f.isUserCallTranscriptionEnabled = bloc_->isUserCallTranscriptionEnabled;
  f.isTranscriptionAvailable = bloc_->isTranscriptionAvailable;
  f.isHistoricalSummaryAvailable = bloc_->isHistoricalSummaryAvailable;
  // A port that was not supplied counts as the setting being off.
  f.companyCallSummaryEnabled = ports_.companyCallSummaryEnabled && ports_.companyCallSummaryEnabled();
  return f;
}

void CallSummaryWidget::render(const CallDetailsState& s) {
  if (!bloc_) return;
  const InsightsFlags f = flags();
  area_ = summaryArea(s.isSummaryNotRequested, s.isSummaryButtonClicked, s.summaryViewedOnce);
  // The namespace is needed: inside this class the plain name finds the accessor of the same name,
  // not the rule. The same holds for transcriptionLink below.
  const InsightsLink link = call_details::summaryLink(call_, f, s.summaryViewedOnce);
  summaryLink_->setLink(link.text, link.enabled);
  // Request and view share one link with different text; in the other areas it is hidden.
  summaryLink_->setVisible(area_ == SummaryArea::requestLink || area_ == SummaryArea::viewLink);
  processing_->setVisible(area_ == SummaryArea::processing);
  summary_->setVisible(area_ == SummaryArea::summary);
  const QString text = bloc_->callSummary.summary.value_or(QString());
  summaryText_->setText(summaryBoxText(bloc_->callSummary.summary));
  // Tests the raw summary, because an absent one and an empty one both need the gap.
  notFoundGap_->setVisible(text.isEmpty());
  const InsightsLink t = call_details::transcriptionLink(call_, f);
  transcription_->setLink(t.text, t.enabled);
  const InsightsLink h = historicalSummaryLink(f);
  historical_->setLink(h.text, h.enabled);
}

void CallSummaryWidget::tapSummary() {
  // Drops taps once a summary has been requested or the button was clicked, so a quick second tap
  // does not ask twice if the state has already changed.
  if (!bloc_ || !bloc_->state().isSummaryNotRequested || bloc_->state().isSummaryButtonClicked) return;
  if (!call_details::summaryLink(call_, flags(), bloc_->state().summaryViewedOnce).enabled) return;
  if (actions_.requestSummary) actions_.requestSummary();
}

void CallSummaryWidget::tapTranscription() {
  // Needs no check of the holder, since flags copes with a missing one and the rule then works on
  // defaults.
  if (!call_details::transcriptionLink(call_, flags()).enabled) return;
  if (actions_.transcription) actions_.transcription();
}

void CallSummaryWidget::tapHistorical() {
  if (!historicalSummaryLink(flags()).enabled) return;
  if (actions_.historicalSummaries) actions_.historicalSummaries();
}

void CallSummaryWidget::tapCopy() {
  // Copies the string built the same way as the one on screen, including the replacement text when
  // there is no summary.
  if (bloc_) bloc_->copySummary(summaryBoxText(bloc_->callSummary.summary));
}

// Paints ground and border in place of the frame's own drawing; the child widgets are painted on
// top afterwards.
void CallSummaryWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::color(S::insightsBorder), 1));
  p.setBrush(ui::color(S::insightsGround));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::insightsRadius, S::insightsRadius);
}

}  // namespace call_details
