/*
 * Shows the audio settings as one of three stacked pages: loading, error, or a scrolling column of
 * device selectors, volume sliders and test buttons. States from the bloc enter through
 * setState(), which fills the controls and picks the page; user actions leave as events through
 * send_, so the view changes no setting itself. Selectors and test buttons are rebuilt only when
 * what they show changes, while sliders are updated with their signals blocked so that a state
 * does not come back as an event. Compact views leave out the microphone test and the ring
 * section.
 */
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_view.h"

#include "components/app_button_loader.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/icon.h"
#include "components/style.h"
#include "resources/audio_settings_style.h"
#include "features/menu/settings/audio_settings/presentation/widgets/countdown_timer.h"
#include "features/menu/settings/audio_settings/presentation/widgets/pulsing_icon.h"
#include "resources/app_text_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace S = AudioSettingsStyle;

namespace {

QLabel* textLabel(const QString& t, const AppTextStyle& style, Argb ink, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  // Device names and error messages pass through here; plain text keeps Qt from reading markup
  // characters in them as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setFont(ui::font(style));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ui::color(ink));
  l->setPalette(p);
  return l;
}

QLabel* iconLabel(const char* asset, int size, Argb tint, QWidget* parent) {
  auto* l = new QLabel(parent);
  // The pixmap is made for the parent's pixel ratio, so it is sharp on a scaled screen; without a
  // parent the ratio is taken as 1.
  l->setPixmap(ui::icon(QString::fromLatin1(asset), size, size, tint, parent ? parent->devicePixelRatioF() : 1.0));
  l->setFixedSize(size, size);
  return l;
}

// A full-width bordered button whose content the view fills; a press runs onPress.
class TestButton : public QFrame {
 public:
  TestButton(std::function<void()> onPress, QWidget* parent) : QFrame(parent), onPress_(std::move(onPress)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(S::buttonHeight);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(S::pagePadding, 0, S::pagePadding, 0);
    row_->setSpacing(S::rowSpacing);
    // This stretch stays last: add() inserts before it, and finish() puts a second one in front,
    // which centres the content. Call finish() once, after the last add().
    row_->addStretch(1);
  }
  void add(QWidget* w) { row_->insertWidget(row_->count() - 1, w); }
  void finish() { row_->insertStretch(0, 1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::color(S::buttonBorder), 1));
    p.setBrush(ui::color(S::buttonFill));
    // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the whole border inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::buttonRadius, S::buttonRadius);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Releasing outside the button cancels the press. The callback runs last, so nothing here
    // touches the button after it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onPress_) onPress_();
  }

 private:
  std::function<void()> onPress_;
  QHBoxLayout* row_;
};

// Builds the style from the size and colour constants. The handle is higher than the groove, so a
// negative margin of half the difference lets it stick out evenly: a groove of 4 and a handle of
// 16 would give -6px. HexArgb keeps the alpha of each colour.
QString sliderSheet() {
  const auto css = [](Argb c) { return ui::color(c).name(QColor::HexArgb); };
  return QStringLiteral(
             "QSlider::groove:horizontal { height: %1px; background: %2; border-radius: %3px; }"
             "QSlider::sub-page:horizontal { background: %4; border-radius: %3px; }"
             "QSlider::handle:horizontal { background: %5; width: %6px; height: %6px; margin: -%7px 0; border-radius: %8px; }")
      .arg(S::sliderGroove)
      .arg(css(S::sliderTrack))
      .arg(S::sliderGroove / 2)
      .arg(css(S::sliderFill))
      .arg(css(S::sliderHandle))
      .arg(S::sliderHandleSize)
      .arg((S::sliderHandleSize - S::sliderGroove) / 2)
      .arg(S::sliderHandleSize / 2);
}

// The holder's layout, its button gone (after the press that may have got here).
QVBoxLayout* emptied(QWidget* holder) {
  // The cast is unchecked: the holder must have been given a QVBoxLayout, as buildColumn() does
  // for both button holders.
  auto* column = static_cast<QVBoxLayout*>(holder->layout());
  ui::clearLayout(column);
  return column;
}

// Turns a volume into a slider step, with values outside 0.0 to 1.0 pulled to the nearest end.
// Rounding matters: 0.29 * 100.0 comes out just under 29 as a double, and a plain cast would give
// 28.
int steps(double volume) { return int(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)); }

template <typename D>
bool sameDevice(const D& a, const D& b) {
  return a == b;
}

}  // namespace

// The label over a drop-down, or "No devices available" for an empty list. The drop-down
// is made again only when its entries or its choice change.
struct AudioSettingsView::Selector {
  QWidget* box = nullptr;
  QVBoxLayout* column = nullptr;
  QWidget* control = nullptr;
  QStringList shown;
  // Neither a valid index nor the -1 that indexOf() gives for "not found", so it matches no real
  // choice.
  int chosen = -2;

  Selector(const QString& name, const QString& title, QWidget* parent) {
    box = new QWidget(parent);
    box->setObjectName(name);
    column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(S::rowSpacing);
    column->addWidget(textLabel(title, InterMed(S::label, S::labelFont), S::label, box));
  }

  void show(const QStringList& labels, int current, std::function<void(int)> onChanged) {
    if (labels == shown && current == chosen && control) return;
    shown = labels;
    chosen = current;
    // Hidden at once so that the old and new controls are not seen together, but deleted later, so
    // a handler of the old drop-down that is still running does not lose its object.
    if (control) {
      control->hide();
      control->deleteLater();
    }
    if (labels.isEmpty()) {
      auto* none = textLabel(QStringLiteral("No devices available"), InterReg(S::hint, S::labelFont), S::hint, box);
      none->setObjectName(QStringLiteral("noDevices"));
      control = none;
    } else {
      // Long names (a driver's, 200 characters) are cut with an ellipsis in the menu too.
      const QFontMetrics metrics(ui::font(AppStyles::menuItem()));
      QStringList cut;
      for (const QString& l : labels) cut << metrics.elidedText(l, Qt::ElideRight, S::menuTextWidth);
      AppDropdown::Options o;
      // The index is used on the cut list, which has the same order and length as the labels; a
      // negative one leaves the drop-down without a chosen text.
      o.value = current >= 0 ? cut[current] : QString();
      // Each item carries its position, so two long names cut to the same text still lead to
      // different devices.
      for (int i = 0; i < cut.size(); ++i) o.items << DropdownItemModel{cut[i], i};
      o.onChanged = std::move(onChanged);
      auto* dd = new AppDropdown(o, box);
      dd->setObjectName(QStringLiteral("dropdown"));
      control = dd;
    }
    column->addWidget(control);
  }
};

namespace {
// A slider on a page that scrolls: the wheel moves it only once the user has taken it
// (clicked or tabbed to it); otherwise the wheel scrolls the page, so scrolling past the
// output slider does not change the system's volume.
class PageSlider final : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  void wheelEvent(QWheelEvent* e) override {
    if (!hasFocus()) {
      // An ignored wheel event goes on to the parent widgets, and so reaches the scroll area.
      e->ignore();
      return;
    }
    QSlider::wheelEvent(e);
  }
};
}  // namespace

// A titled 100-step slider over 0.0 to 1.0.
struct AudioSettingsView::Slider {
  QWidget* box = nullptr;
  QSlider* slider = nullptr;

  Slider(const QString& name, const QString& title, const QString& info, QWidget* parent) {
    box = new QWidget(parent);
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(S::rowSpacing);
    auto* row = new QHBoxLayout;
    row->setSpacing(S::rowSpacing / 2);
    row->addWidget(textLabel(title, InterMed(S::label, S::labelFont), S::label, box));
    if (!info.isEmpty()) {
      auto* i = iconLabel(S::infoIcon, S::infoIconSize, S::infoIconTint, box);
      i->setObjectName(QStringLiteral("info"));
      i->setToolTip(info);
      row->addWidget(i);
    }
    row->addStretch(1);
    column->addLayout(row);
    slider = new PageSlider(Qt::Horizontal, box);
    // StrongFocus takes focus by click and Tab but not by wheel. With WheelFocus the wheel itself
    // would give the slider focus and defeat the check in PageSlider.
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    slider->setFixedHeight(S::sliderHeight);
    slider->setStyleSheet(sliderSheet());
    column->addWidget(slider);
  }

  void show(double volume) {
    if (slider->isSliderDown()) return;  // the user's drag wins over a state behind it
    // Without the blocker, setValue() would emit valueChanged and send the state back as if the
    // user had moved the slider, rounded as well: 0.456 would return as 0.46.
    const QSignalBlocker block(slider);
    slider->setValue(steps(volume));
  }
};

// Adds the three pages to the stack and starts on the loading page, which stays until setState()
// picks another. buildColumn() puts its column into scroll_, so the scroll area has to exist
// before that call.
AudioSettingsView::AudioSettingsView(bool isCompact, bool isOnCall, Send send, QWidget* parent)
    : QWidget(parent), isCompact_(isCompact), isOnCall_(isOnCall), send_(std::move(send)) {
  setObjectName(QStringLiteral("audioSettingsView"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::pageBackground));
  setPalette(pal);
  stack_ = new QStackedLayout(this);

  loading_ = new QWidget(this);
  loading_->setObjectName(QStringLiteral("loading"));
  auto* lc = new QVBoxLayout(loading_);
  lc->addStretch(1);
  auto* spinner = new LoaderSpinner(loading_);
  lc->addWidget(spinner, 0, Qt::AlignHCenter);
  lc->addStretch(1);
  stack_->addWidget(loading_);

  error_ = new QWidget(this);
  error_->setObjectName(QStringLiteral("error"));
  auto* ec = new QVBoxLayout(error_);
  ec->setContentsMargins(S::pagePadding * 2, 0, S::pagePadding * 2, 0);
  ec->setSpacing(S::rowSpacing * 2);
  ec->addStretch(1);
  ec->addWidget(iconLabel(S::errorIcon, S::errorIconSize, S::errorIconTint, error_), 0, Qt::AlignHCenter);
  auto* title = textLabel(QStringLiteral("No audio devices found"), InterSemiBold(S::errorTitle, S::errorTitleFont),
                          S::errorTitle, error_);
  title->setObjectName(QStringLiteral("errorTitle"));
  title->setAlignment(Qt::AlignCenter);
  ec->addWidget(title);
  auto* body = textLabel(
      QStringLiteral("Please select the audio device in the audio settings or set your system audio device to default"),
      InterReg(S::errorText, S::errorTextFont), S::errorText, error_);
  body->setObjectName(QStringLiteral("errorText"));
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  ec->addWidget(body);
  ec->addStretch(1);
  stack_->addWidget(error_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("settings"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stack_->addWidget(scroll_);
  buildColumn();
  stack_->setCurrentWidget(loading_);
}

// Defined here because the unique_ptr members need the full Selector and Slider types to delete
// them, and those are complete only in this file.
AudioSettingsView::~AudioSettingsView() = default;

// Makes the sender that links the view to a bloc. The QPointer turns null when the bloc is
// destroyed, and later events are then dropped; a null bloc behaves the same from the start. The
// visit unpacks the variant so that add() receives the concrete event type.
AudioSettingsView::Send AudioSettingsView::sendTo(AudioSettingBloc* bloc) {
  QPointer<AudioSettingBloc> target = bloc;
  return [target](const AudioSettingsViewEvent& e) {
    if (!target) return;
    std::visit([&](const auto& event) { target->add(event); }, e);
  };
}

// Creates a view, subscribes it to the bloc and then shows the present state, so it need not wait
// for the next change. With a null bloc the view stays on its loading page and its events go
// nowhere.
AudioSettingsView* AudioSettingsView::over(AudioSettingBloc* bloc, bool isCompact, bool isOnCall, QWidget* parent) {
  auto* view = new AudioSettingsView(isCompact, isOnCall, sendTo(bloc), parent);
  if (bloc) {
    QPointer<AudioSettingsView> v = view;
    bloc->listen(view, [v](const AudioSettingState& s) {
      if (v) v->setState(s);
    });
    // The state now is shown without its error: that error was shown when it came.
    AudioSettingState now = bloc->state();
    // Works on the local copy, so the bloc's own state keeps its message.
    if (auto* l = std::get_if<AudioSettingLoaded>(&now)) l->errorMessage.reset();
    view->setState(now);
  }
  return view;
}

// Gives the devices to offer: duplicates are dropped, keeping the first, and the current device is
// appended if the list lacks it. A list of A, B, A with current C gives A, B, C. The current
// device is therefore found in the result, and indexOf() on it does not return -1.
QList<AudioInputDevice> AudioSettingsView::entries(const QList<AudioInputDevice>& list, const AudioInputDevice& current) {
  QList<AudioInputDevice> out;
  for (const auto& d : list)
    if (!out.contains(d)) out << d;
  if (!out.contains(current)) out << current;
  return out;
}

QList<AudioOutputDevice> AudioSettingsView::entries(const QList<AudioOutputDevice>& list,
                                                    const AudioOutputDevice& current) {
  QList<AudioOutputDevice> out;
  for (const auto& d : list)
    if (!out.contains(d)) out << d;
  if (!out.contains(current)) out << current;
  return out;
}

// Builds the controls once and connects the sliders; the selectors and test buttons get their
// content later, from showLoaded(). In a compact view the ring controls and the microphone button
// are not created, so code that uses them has to check isCompact_ first.
void AudioSettingsView::buildColumn() {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("column"));
  body->setAutoFillBackground(true);
  body->setPalette(palette());
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(S::pagePadding, S::pagePadding, S::pagePadding, S::pagePadding);
  col->setSpacing(S::rowSpacing * 2);
  const auto section = [&](const QString& t) {
    auto* l = textLabel(t, InterSemiBold(S::sectionTitle, S::sectionFont), S::sectionTitle, body);
    l->setObjectName(QStringLiteral("section"));
    col->addWidget(l);
  };

  section(QStringLiteral("Audio Input"));
  input_ = std::make_unique<Selector>(QStringLiteral("inputDevice"), QStringLiteral("Input device"), body);
  col->addWidget(input_->box);
  inputVolume_ = std::make_unique<Slider>(
      QStringLiteral("inputVolume"), QStringLiteral("Input volume"),
      QStringLiteral("Adjusting input volume may not take effect for some Bluetooth/USB audio devices"), body);
  col->addWidget(inputVolume_->box);
  // Slider steps go out as fractions, the reverse of steps(): step 35 is sent as 0.35. This fires
  // for each step of a drag, not only at its end.
  connect(inputVolume_->slider, &QSlider::valueChanged, this, [this](int v) {
    if (send_) send_(UpdateInputVolumeEvent{v / 100.0});
  });
  if (!isCompact_) {
    auto* hint = textLabel(QStringLiteral("Say something fun and we'll play your voice back to you."),
                           InterReg(S::hint, S::hintFont), S::hint, body);
    hint->setObjectName(QStringLiteral("micTestHint"));
    hint->setWordWrap(true);
    col->addWidget(hint);
    micButton_ = new QWidget(body);
    micButton_->setObjectName(QStringLiteral("micTestHolder"));
    auto* l = new QVBoxLayout(micButton_);
    l->setContentsMargins(0, 0, 0, 0);
    col->addWidget(micButton_);
  }
  // The column's own spacing already adds rowSpacing * 2 between neighbours, so it is taken off
  // here to make the whole gap sectionSpacing.
  col->addSpacing(S::sectionSpacing - S::rowSpacing * 2);

  section(QStringLiteral("Audio Output"));
  output_ = std::make_unique<Selector>(QStringLiteral("outputDevice"), QStringLiteral("Output device"), body);
  col->addWidget(output_->box);
  outputVolume_ = std::make_unique<Slider>(QStringLiteral("outputVolume"), QStringLiteral("Output volume"), QString(), body);
  col->addWidget(outputVolume_->box);
  connect(outputVolume_->slider, &QSlider::valueChanged, this, [this](int v) {
    if (send_) send_(UpdateOutputVolumeEvent{v / 100.0, false});
  });

  if (!isCompact_) {
    col->addSpacing(S::sectionSpacing - S::rowSpacing * 2);
    section(QStringLiteral("Ring Device"));
    ring_ = std::make_unique<Selector>(QStringLiteral("ringDevice"), QStringLiteral("Ring Device"), body);
    col->addWidget(ring_->box);
    ringVolume_ = std::make_unique<Slider>(QStringLiteral("ringVolume"), QStringLiteral("Ring Volume"), QString(), body);
    col->addWidget(ringVolume_->box);
    connect(ringVolume_->slider, &QSlider::valueChanged, this, [this](int v) {
      if (send_) send_(UpdateRingVolumeEvent{v / 100.0, false});
    });
    // During a drag the moves are sent with false; letting go sends the final value once more with
    // true, which marks the end of the drag for the receiver.
    connect(ringVolume_->slider, &QSlider::sliderReleased, this, [this] {
      if (send_) send_(UpdateRingVolumeEvent{ringVolume_->slider->value() / 100.0, true});
    });
    ringButton_ = new QWidget(body);
    ringButton_->setObjectName(QStringLiteral("ringTestHolder"));
    auto* l = new QVBoxLayout(ringButton_);
    l->setContentsMargins(0, 0, 0, 0);
    col->addWidget(ringButton_);
  }
  col->addStretch(1);
  // The body was made without a parent; setWidget() hands its ownership to the scroll area.
  scroll_->setWidget(body);
}

// Picks the page for a state. Whatever is not loading, initial or error is taken to be
// AudioSettingLoaded, and std::get throws for anything else, so a new kind of state needs its own
// branch. The controls are filled before the page is switched, so old values do not show first.
void AudioSettingsView::setState(const AudioSettingState& state) {
  if (std::holds_alternative<AudioSettingLoading>(state) || std::holds_alternative<AudioSettingInitial>(state)) {
    stack_->setCurrentWidget(loading_);
  } else if (std::holds_alternative<AudioSettingError>(state)) {
    stack_->setCurrentWidget(error_);
  } else {
    const auto& s = std::get<AudioSettingLoaded>(state);
    showLoaded(s);
    stack_->setCurrentWidget(scroll_);
    if (s.errorMessage) showSnack(*s.errorMessage);
  }
}

void AudioSettingsView::showLoaded(const AudioSettingLoaded& s) {
  // Kept for the ring button, whose handler looks up the latest state when it is pressed.
  last_ = s;
  const QList<AudioInputDevice> inputs = entries(s.availableInputDevices, s.inputDevice);
  QStringList labels;
  for (const auto& d : inputs) labels << d.label;
  // An empty list shows no drop-down, whatever the current device.
  if (s.availableInputDevices.isEmpty()) labels.clear();
  // The callback owns a copy of the list its indexes refer to, so an index is looked up in the
  // list the drop-down was built from. The bounds check drops an index that names no entry.
  input_->show(labels, int(inputs.indexOf(s.inputDevice)), [this, inputs](int i) {
    if (send_ && i >= 0 && i < inputs.size()) send_(UpdateInputDeviceEvent{inputs[i], isOnCall_});
  });

  const QList<AudioOutputDevice> outputs = entries(s.availableOutputDevices, s.outputDevice);
  labels.clear();
  for (const auto& d : outputs) labels << d.description;
  if (s.availableOutputDevices.isEmpty()) labels.clear();
  output_->show(labels, int(outputs.indexOf(s.outputDevice)), [this, outputs](int i) {
    if (send_ && i >= 0 && i < outputs.size()) send_(UpdateOutputDeviceEvent{outputs[i], isOnCall_});
  });

  inputVolume_->show(s.inputVolume);
  outputVolume_->show(s.outputVolume);
  if (!isCompact_) {
    const QList<AudioOutputDevice> rings = entries(s.availableRingDevices, s.ringDevice);
    labels.clear();
    for (const auto& d : rings) labels << d.description;
    if (s.availableRingDevices.isEmpty()) labels.clear();
    ring_->show(labels, int(rings.indexOf(s.ringDevice)), [this, rings](int i) {
      if (send_ && i >= 0 && i < rings.size()) send_(UpdateRingDeviceEvent{rings[i]});
    });
    ringVolume_->show(s.ringVolume);
    updateMicButton(s);
    updateRingButton(s);
  }
}

void AudioSettingsView::updateMicButton(const AudioSettingLoaded& s) {
  // Modes: 0 idle, 1 counting down, 2 recording, 3 playing. Playing wins over recording; while
  // recording, a countdown of 3 gives mode 1 and a countdown of 0 gives mode 2.
  const int mode = s.isMicTestPlaying ? 3 : s.isMicTestRecording ? (s.micTestCountdown >= 1 ? 1 : 2) : 0;
  // States that keep the mode leave the button alone. When the countdown goes from 3 to 2 to 1 the
  // mode stays 1, so the CountdownTimer created with 3 is kept and not replaced at each state.
  if (mode == micMode_) return;
  micMode_ = mode;
  auto* holder = emptied(micButton_);
  // Presses while a test runs do nothing.
  auto* button = new TestButton(
      [this] {
        if (micMode_ == 0 && send_) send_(StartMicrophoneRecordingTestEvent{});
      },
      micButton_);
  button->setObjectName(QStringLiteral("micTestButton"));
  const auto ink = InterMed(S::buttonInk, S::buttonFont);
  if (mode == 0) {
    button->add(iconLabel(S::recordIcon, S::buttonIconSize, S::buttonInk, button));
    button->add(textLabel(QStringLiteral("Test Microphone"), ink, S::buttonInk, button));
  } else {
    button->add(new PulsingIcon(button));
    if (mode == 1) {
      auto* countdown = new CountdownTimer(s.micTestCountdown, [] {}, button);
      countdown->setFont(ui::font(ink));
      button->add(countdown);
    } else {
      button->add(textLabel(mode == 2 ? QStringLiteral("Recording...") : QStringLiteral("Playing..."), ink, S::buttonInk, button));
    }
  }
  button->finish();
  holder->addWidget(button);
}

// Rebuilds the button only when the ring test starts or stops. A change of ring device does not
// rebuild it, so the handler reads the device and the playing flag from last_ at the press instead
// of capturing them here.
void AudioSettingsView::updateRingButton(const AudioSettingLoaded& s) {
  const int mode = s.isRingTestPlaying ? 1 : 0;
  if (mode == ringMode_) return;
  ringMode_ = mode;
  auto* holder = emptied(ringButton_);
  auto* button = new TestButton(
      [this] {
        if (!send_ || !last_) return;
        if (last_->isRingTestPlaying) send_(StopRingtoneTestEvent{});
        else send_(TestRingtoneEvent{last_->ringDevice});
      },
      ringButton_);
  button->setObjectName(QStringLiteral("ringTestButton"));
  const auto ink = InterMed(S::buttonInk, S::buttonFont);
  if (mode == 1) {
    button->add(new AppButtonLoader(S::buttonIconSize - 4, S::sliderFill, 2, button));
    button->add(textLabel(QStringLiteral("Playing..."), ink, S::buttonInk, button));
  } else {
    button->add(iconLabel(S::bellIcon, S::buttonIconSize, S::buttonInk, button));
    button->add(textLabel(QStringLiteral("Test Ring Device"), ink, S::buttonInk, button));
  }
  button->finish();
  holder->addWidget(button);
}

// Shows a message at the bottom of the view for snackMs; a new message replaces the one on screen.
// The label is a child of the view but not part of the stack, so it is placed by hand and raised
// above the pages.
void AudioSettingsView::showSnack(const QString& message) {
  if (snack_) snack_->deleteLater();
  auto* snack = textLabel(message, InterMed(S::snackInk, S::labelFont), S::snackInk, this);
  snack->setObjectName(QStringLiteral("errorSnackBar"));
  snack->setWordWrap(true);
  snack->setContentsMargins(S::snackPadding, S::snackPadding, S::snackPadding, S::snackPadding);
  snack->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                           .arg(ui::color(S::snackBackground).name(QColor::HexArgb))
                           .arg(S::snackRadius));
  // Set before placeSnack(), which works on snack_ and returns early when it is null.
  snack_ = snack;
  placeSnack();
  snack->show();
  snack->raise();
  QPointer<QLabel> shown = snack;
  // The callback deletes only the label it was started for and clears snack_ only if that is still
  // the current one, so it cannot take away a newer message.
  snackTimer_ = core::time::singleShot(std::chrono::milliseconds(S::snackMs), this, [this, shown] {
    if (shown) shown->deleteLater();
    if (snack_ == shown) snack_ = nullptr;
  });
}

// Spans the width less a margin on each side and sits one margin above the bottom edge. In a 400
// by 600 view with a margin of 16, a label 40 high is 368 wide and starts at y = 544.
void AudioSettingsView::placeSnack() {
  if (!snack_) return;
  const int w = width() - 2 * S::snackMargin;
  const int h = snack_->heightForWidth(w);
  snack_->setGeometry(S::snackMargin, height() - S::snackMargin - h, w, h);
}

void AudioSettingsView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A new width can wrap the message differently and change its height, so the label is measured
  // again as well as moved.
  placeSnack();
}
