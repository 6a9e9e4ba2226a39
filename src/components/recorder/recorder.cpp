/*
 * Builds a voice message panel: a time box and a row of buttons that follow the status of a
 * RecorderBloc. Record, Resume and Pause add events to the bloc, whose stateChanged signal leads
 * back to render(); Stop only calls onStop_. render() rebuilds the buttons when the status differs
 * from the one shown, and while recording a timer stream keeps the time current through
 * updateTime(). Destroying the panel discards the recorded file.
 */
#include "components/recorder/recorder.h"

#include "components/app_button.h"
#include "components/style.h"
#include "resources/recorder_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace recorder {

namespace S = RecorderStyle;

namespace {

// The time box: its border and the REC mark follow the state.
class TimeBox : public QWidget {
 public:
  explicit TimeBox(QWidget* parent) : QWidget(parent) { setFixedSize(S::boxWidth, S::boxHeight); }
  // Set from render(), which must call update() afterwards for the new state to be painted.
  bool recording = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::color(recording ? S::boxBorderRecording : S::boxBorderIdle), S::boxBorder));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps a border one pixel wide on whole pixels instead of cutting it at
    // the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::boxRadius, S::boxRadius);
    if (!recording) return;
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(S::recDot));
    p.drawEllipse(QRectF(S::recInset, S::recInset, S::recDotSize, S::recDotSize));
  }
};

}  // namespace

Recorder::Recorder(RecorderBloc* recorderBloc, std::function<void()> onStop, std::function<void(const QString&)> track,
                   QWidget* parent)
    : QWidget(parent), recorderBloc_(recorderBloc), onStop_(std::move(onStop)), track_(std::move(track)) {
  setObjectName(QStringLiteral("Recorder"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(S::titleGap);
  column->addWidget(ui::styledLabel(QStringLiteral("Record your message"), S::title(), this));
  auto* box = new TimeBox(this);
  // render() casts box_ back to TimeBox without a check, so it must not point to another kind of
  // widget.
  box_ = box;
  box_->setObjectName(QStringLiteral("timeBox"));
  time_ = ui::styledLabel(QString(), S::elapsed(), box_);
  time_->setObjectName(QStringLiteral("time"));
  time_->setAlignment(Qt::AlignCenter);
  time_->setGeometry(0, 0, S::boxWidth, S::boxHeight);
  rec_ = ui::styledLabel(QStringLiteral("REC"), S::rec(), box_);
  rec_->setObjectName(QStringLiteral("rec"));
  rec_->move(S::recInset + S::recDotSize + 4, S::recInset - 3);
  column->addWidget(box_);
  // The layout already puts titleGap between box and buttons; adding the difference makes
  // controlsGap in total.
  column->addSpacing(S::controlsGap - S::titleGap);
  controls_ = new QHBoxLayout;
  controls_->setSpacing(S::buttonGap);
  column->addLayout(controls_);
  if (recorderBloc_) {
    recorderBloc_->add(InitialiseRecorderEvent{});
    connect(recorderBloc_, &RecorderBloc::stateChanged, this, &Recorder::render);
  }
  // Reads the state directly, since changes made before the connection were not heard. Without a
  // bloc it shows the stopped state.
  render();
}

Recorder::~Recorder() {
  // Leaving the screen takes the recording with it; the owner makes a new holder.
  if (recorderBloc_) {
    // The file is deleted before the bloc is closed.
    recorderBloc_->deleteRecordedFile();
    recorderBloc_->close();
  }
}

QString Recorder::shownTime() const { return time_->text(); }
// Tells whether the mark is shown within the panel, even while the panel itself is not on screen.
bool Recorder::showsRec() const { return rec_->isVisibleTo(this); }

QStringList Recorder::buttonLabels() const {
  QStringList out;
  // The trailing stretch has no widget; the cast then gives null and it is skipped.
  for (int i = 0; i < controls_->count(); ++i)
    if (auto* b = qobject_cast<AppButton*>(controls_->itemAt(i)->widget())) out << b->property("kq_label").toString();
  return out;
}

bool Recorder::press(const QString& label) {
  for (int i = 0; i < controls_->count(); ++i) {
    auto* b = qobject_cast<AppButton*>(controls_->itemAt(i)->widget());
    if (b && b->property("kq_label").toString() == label) {
      // The click may make render() replace the buttons, so neither b nor the loop index is used
      // after it.
      b->click();
      return true;
    }
  }
  return false;
}

void Recorder::updateTime() {
  time_->setText(RecorderBloc::getRecordDurationString(recorderBloc_ ? recorderBloc_->recordDuration() : 0));
}

void Recorder::render() {
  const RecordStatus status = recorderBloc_ ? recorderBloc_->state().status : RecordStatus::stopped;
  // Comes before the early return so that the time is refreshed even when the status stays the
  // same.
  updateTime();
  if (shown_ == status) return;
  shown_ = status;
  const bool recording = status == RecordStatus::recording;
  static_cast<TimeBox*>(box_)->recording = recording;
  rec_->setVisible(recording);
  box_->update();
  // A fresh one-second stream while recording; none otherwise, so the count stands.
  if (ticker_) ticker_->deleteLater();
  // Cleared at once, as the old timer lives on until the event loop deletes it.
  ticker_ = nullptr;
  if (recording && recorderBloc_) {
    ticker_ = recorderBloc_->timerStream(this);
    connect(ticker_, &RecordTimer::tick, this, &Recorder::updateTime);
  }
  // The pressed control is the one whose tap got here: hidden now, freed later.
  ui::clearLayout(controls_);
  // The button actions hold a guarded pointer, so a tap after the bloc is gone does nothing.
  QPointer<RecorderBloc> bloc = recorderBloc_;
  auto button = [this](const char* icon, const QString& label, std::function<void()> action) {
    auto* b = AppButton::iconButton(QString::fromLatin1(icon), [action] { action(); }, label);
    // buttonLabels() and press() identify a button by this property.
    b->setProperty("kq_label", label);
    b->setParent(this);
    controls_->addWidget(b);
  };
  switch (status) {
    case RecordStatus::stopped:
      button(S::recordIcon, QStringLiteral("Record"), [this, bloc] {
        // Tracked before the start event, which may already rebuild this row.
        if (track_) track_(QStringLiteral("Click OnRecordVoicemail"));
        if (bloc) bloc->add(RecorderStartEvent{});
      });
      break;
    case RecordStatus::paused:
      button(S::recordIcon, QStringLiteral("Resume"), [bloc] { if (bloc) bloc->add(RecorderResumeEvent{}); });
      button(S::stopIcon, QStringLiteral("Stop"), [this] { if (onStop_) onStop_(); });
      break;
    case RecordStatus::recording:
      button(S::pauseIcon, QStringLiteral("Pause"), [bloc] { if (bloc) bloc->add(RecorderPauseEvent{}); });
      button(S::stopIcon, QStringLiteral("Stop"), [this] { if (onStop_) onStop_(); });
      break;
  }
  // Takes up the spare width so that the buttons stay together at the leading edge.
  controls_->addStretch(1);
}

void Recorder::paintEvent(QPaintEvent*) {}

}  // namespace recorder
