/*
 * Turns taps on the in-call controls into call events and usage tracking, and lays the controls
 * out in three rows. The button lambdas hold a copy of the InCallHandlers, which pairs the ports
 * with one call, so they stay bound to that call. Most of the grid is fixed at construction; the
 * RECORD button alone is rebuilt whenever the recording source reports a change. Several taps
 * query the ports again instead of relying on the look chosen at construction.
 */
#include "features/dial/presentation/widgets/in_call/call_control_grid.h"

#include "loggers/app_logger.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dial {

namespace S = AppInCallStyle;

// ---- Handlers

Json InCallHandlers::callProperties() const {
  // The ports are used without a null test, so they must be set before this is called.
  const CallFacts f = ports->facts(call);
  return Json{{"kqCallId", f.cdrCallId.toStdString()}};
}

// Does nothing without ports or a call. Unmuting is tracked under the same "Mute Call" name, so
// the tracked name does not tell the direction.
void InCallHandlers::handleMute() const {
  if (!ports || !call) return;
  ports->trackEvent(QStringLiteral("Mute Call"), callProperties());
  if (ports->facts(call).isMuted) ports->send(bloc::OnUnmuteCallEvent(call));
  else ports->send(bloc::OnMuteCallEvent(call));
}

// Works like handleMute, with one tracked name for both directions.
void InCallHandlers::handleHold() const {
  if (!ports || !call) return;
  ports->trackEvent(QStringLiteral("Hold Call"), callProperties());
  if (ports->facts(call).isOnHold) ports->send(bloc::OnUnholdCallEvent(call));
  else ports->send(bloc::OnHoldCallEvent(call));
}

void InCallHandlers::handleOpenKeypad() const {
  if (!ports || !call) return;
  ports->trackEvent(QStringLiteral("Click OnCall Keypad"), callProperties());
  ports->send(bloc::OnOpenKeypadCallEvent(call));
}

void InCallHandlers::handleOpenAdd2Call() const {
  if (!ports || !call) return;
  ports->trackEvent(QStringLiteral("Click Add To Call"), callProperties());
  ports->send(bloc::OnOpenAdd2CallEvent(call));
}

void InCallHandlers::handleOpenTransferCall() const {
  if (!ports || !call) return;
  ports->trackEvent(QStringLiteral("Click Transfer Call"), callProperties());
  ports->send(bloc::OnOpenTransferCallEvent(call));
}

// Sends no tracking of its own; the NOTES button does that before calling here.
void InCallHandlers::handleOpenNotePanel() const {
  if (!ports || !call) return;
  ports->send(bloc::OnOpenNotePanelCallEvent(call));
}

// Needs the ports but no call, unlike the other handlers. If no opener is set, only the log line
// is written.
void InCallHandlers::handleAudioSettingPanel() const {
  if (!ports) return;
  app_logger::Log::d(QStringLiteral("Dialpad: OpenAudioSettingBottomSheet"));
  if (ports->openAudioSettings) ports->openAudioSettings();
}

void InCallHandlers::handleOpenAiAssist() const {
  if (!ports || !call) return;
  ports->send(bloc::OnOpenAiAssistCallEvent(call));
}

void InCallHandlers::handleOpenParticipants() const {
  if (!ports || !call) return;
  // Local copies, because this handler object may be gone when the deferred callback runs.
  const InCallPorts* p = ports;
  CallPtr c = call;
  afterFrame([p, c] {
    p->trackEvent(QStringLiteral("Click OnCall Info"), Json{{"kqCallId", p->facts(c).cdrCallId.toStdString()}});
    p->send(bloc::OnOpenParticipantsCallEvent(c));
  });
}

// ---- RECORD

RecordButtonLook recordButtonLook(bool hasCall, bool isMwb, CallRecordingStatus status, bool pauseResume,
                                  bool allowed) {
  // Depends on its arguments alone. The button is enabled by a call that is not MWB and a
  // permission to pause and resume; the recording status and the allowed flag affect just the icon
  // and its tint.
  RecordButtonLook look;
  look.enabled = hasCall && !isMwb && pauseResume;
  switch (status) {
    case CallRecordingStatus::RECORDING:
      // Without the pause permission an active recording is not highlighted: it falls through to
      // the INITIAL look, where the missing permission also makes the tint dim.
      if (pauseResume) {
        look.highlighted = true;
        look.asset = QStringLiteral("assets/images/ic_record.svg");
        look.tint = isMwb ? S::dim : S::recordAccent;
        break;
      }
      [[fallthrough]];
    case CallRecordingStatus::INITIAL:
      look.asset = QStringLiteral("assets/images/ic_record.svg");
      // The accent needs all three flags, so an ordinary call that is not recording yet stays dim
      // even with both permissions.
      look.tint = isMwb && pauseResume && allowed ? S::recordAccent : S::dim;
      break;
    case CallRecordingStatus::PAUSE:
      look.asset = QStringLiteral("assets/images/ic_record_stop.svg");
      // The MWB test is reversed from the case above: here the light tint is for ordinary calls.
      look.tint = !isMwb && pauseResume && allowed ? S::light : S::dim;
      break;
  }
  return look;
}

// ---- The grid

CallControlGrid::CallControlGrid(const InCallPorts& ports, const CallFacts& call, bool twoCalls, QWidget* parent)
    : QWidget(parent), ports_(ports), call_(call), handlers_{&ports, call.call} {
  setObjectName(QStringLiteral("progressButtons"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The port may replace the whole grid. The early return then leaves the record slot and button
  // null, and no recording signal is connected. A null result falls back to the usual rows.
  if (call_.call && call_.isMWBParticipantAdded() && ports_.mwbGrid) {
    if (QWidget* mwb = ports_.mwbGrid(call_.call, this)) {
      column->addWidget(mwb);
      return;
    }
  }
  const InCallHandlers h = handlers_;
  // Spaces the cells evenly, with a divider before each one but the first. Three cells give two
  // dividers and six equal stretches.
  auto row = [&](std::initializer_list<QWidget*> cells) {
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(0);
    int i = 0;
    for (QWidget* cell : cells) {
      r->addStretch(1);
      if (i++ > 0) {
        r->addWidget(verticalDivider(S::dividerHeight, this), 0, Qt::AlignVCenter);
        r->addStretch(1);
      }
      r->addWidget(cell, 0, Qt::AlignVCenter);
    }
    r->addStretch(1);
    column->addLayout(r);
  };
  // These two flags set just the look; the handlers read the live flags when tapped.
  const bool muted = call_.isMuted;
  const bool held = call_.isOnHold;
  PlateButton::Options mute;
  mute.inverse = muted;
  mute.semanticsLabel = QStringLiteral("Mute button");
  PlateButton::Options hold;
  hold.inverse = held;
  hold.semanticsLabel = QStringLiteral("Hold button");
  PlateButton::Options keypad;
  keypad.semanticsLabel = QStringLiteral("Keypad button");
  row({new PlateButton(QStringLiteral("assets/images/ic_mute40.svg"), QStringLiteral("MUTE"), muted ? S::dim : S::white,
                       [h] { h.handleMute(); }, mute, this),
       new PlateButton(QStringLiteral("assets/images/ic_hold40.svg"), QStringLiteral("HOLD"), held ? S::dim : S::white,
                       [h] { h.handleHold(); }, hold, this),
       new PlateButton(QStringLiteral("assets/images/ic_keypad3.svg"), QStringLiteral("KEYPAD"), S::white,
                       call_.isMwb ? std::function<void()>() : std::function<void()>([h] { h.handleOpenKeypad(); }),
                       keypad, this)});
  column->addWidget(horizontalDivider(this));

  // The slot has a fixed size so that swapping the button inside it does not shift the row. Slot
  // and layout must both exist before buildRecordButton runs.
  recordSlot_ = new QWidget(this);
  recordSlot_->setFixedSize(S::plate, S::plate);
  // The layout installs itself on the slot, which then owns it.
  new QHBoxLayout(recordSlot_);
  recordSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  buildRecordButton();
  // With the grid as context, the connection ends when the grid is destroyed.
  if (ports_.recording) connect(ports_.recording.data(), &CallRecordingSource::changed, this, [this] { buildRecordButton(); });
  // Adding and transferring both need a second line, so they lose their action when two calls
  // exist or the call is already a conference.
  const bool canAdd = !twoCalls && !call_.isConferenced;
  PlateButton::Options add;
  add.semanticsLabel = QStringLiteral("Add 2 call button");
  PlateButton::Options transfer;
  transfer.semanticsLabel = QStringLiteral("Transfer button");
  row({recordSlot_,
       new PlateButton(QStringLiteral("assets/images/ic_addperson.svg"), QStringLiteral("ADD TO CALL"), S::light,
                       canAdd ? std::function<void()>([h] { h.handleOpenAdd2Call(); }) : std::function<void()>(), add,
                       this),
       new PlateButton(QStringLiteral("assets/images/ic_transfer40.svg"), QStringLiteral("TRANSFER"), S::light,
                       canAdd ? std::function<void()>([h] { h.handleOpenTransferCall(); }) : std::function<void()>(),
                       transfer, this)});
  column->addWidget(horizontalDivider(this));

  const bool notesHere = ports_.isNoteLocationSoftPhone && ports_.isNoteLocationSoftPhone();
  const bool summary = ports_.callSummaryEnabled && ports_.callSummaryEnabled();
  const InCallPorts* p = &ports_;
  PlateButton::Options notes;
  // An empty tint leaves the icon's colour to the plate's default; the dark one matches the label
  // when notes are not taken here.
  notes.iconTint = notesHere ? std::nullopt : std::optional<Argb>(S::darkLabel);
  PlateButton::Options audio;
  audio.iconHeight = audio.iconWidth = S::plateIconSmall;
  audio.semanticsLabel = QStringLiteral("Audio Settings");
  PlateButton::Options ai;
  ai.iconHeight = ai.iconWidth = S::plateIconSmall;
  ai.semanticsLabel = QStringLiteral("AI Assist");
  ai.iconTint = summary ? std::nullopt : std::optional<Argb>(S::darkLabel);
  row({new PlateButton(QStringLiteral("assets/images/ic_callnote.svg"), QStringLiteral("NOTES"),
                       notesHere ? S::light : S::darkLabel,
                       [h, p] {
                         // Tracked even when the panel will not open, since the note location is
                         // tested afterwards.
                         p->trackEvent(QStringLiteral("Click Notes"), h.callProperties());
                         if (p->isNoteLocationSoftPhone && p->isNoteLocationSoftPhone()) h.handleOpenNotePanel();
                       },
                       notes, this),
       new PlateButton(QStringLiteral("assets/images/audio_settings.svg"), QStringLiteral("AUDIO"), S::light,
                       [h, p] {
                         p->trackEvent(QStringLiteral("Audio Settings"), h.callProperties());
                         h.handleAudioSettingPanel();
                       },
                       audio, this),
       new PlateButton(QStringLiteral("assets/images/ic_historical_summary.svg"), QStringLiteral("AI ASSIST"),
                       summary ? S::light : S::darkLabel,
                       [h, p] {
                         // Tested again at the tap and before tracking, so a disabled AI ASSIST
                         // button records nothing, unlike NOTES.
                         if (!(p->callSummaryEnabled && p->callSummaryEnabled())) return;
                         p->trackEvent(QStringLiteral("Click AI Assist"), h.callProperties());
                         h.handleOpenAiAssist();
                       },
                       ai, this)});
}

// RECORD is answered from record_ because a replaced button remains a child until its deferred
// deletion, and a search by label could find that one. Returns null if no label matches.
PlateButton* CallControlGrid::button(const QString& label) const {
  if (label == QLatin1String("RECORD")) return record_;
  for (auto* b : findChildren<PlateButton*>())
    if (b->label() == label) return b;
  return nullptr;
}

// Creates the RECORD button for the current state and replaces the previous one. With no recording
// source it falls back to INITIAL with both permissions off, which gives a dim button without an
// action.
void CallControlGrid::buildRecordButton() {
  CallRecordingSource* rec = ports_.recording.data();
  const CallRecordingStatus status = rec ? rec->status() : CallRecordingStatus::INITIAL;
  const bool pauseResume = rec && rec->pauseResumePermitted();
  const bool allowed = rec && rec->recordingAllowed();
  const RecordButtonLook look = recordButtonLook(bool(call_.call), call_.isMwb, status, pauseResume, allowed);
  PlateButton::Options o;
  o.semanticsLabel = QStringLiteral("Record button");
  o.inverse = look.highlighted;
  // The highlighted look is drawn inverted, so its icon and tint go into the inverted options;
  // otherwise just the normal tint is set.
  if (look.highlighted) {
    o.invertedAsset = look.asset;
    o.invertedTint = look.tint;
  } else {
    o.iconTint = look.tint;
  }
  std::function<void()> action;
  if (look.enabled) {
    // The source may be destroyed while the button still exists; the guarded pointer then turns
    // the tap into a no-op.
    QPointer<CallRecordingSource> source(rec);
    CallPtr call = call_.call;
    action = [source, call] {
      if (!source) return;
      // The status is read at the tap, so the choice between pause and resume follows the source
      // and not the drawn icon.
      switch (source->status()) {
        case CallRecordingStatus::RECORDING: source->pause(call); break;
        case CallRecordingStatus::PAUSE: source->resume(call); break;
        case CallRecordingStatus::INITIAL: break;
      }
    };
  }
  // A hidden widget takes no room in a layout, so the new button gets the slot at once, before the
  // old one is deleted.
  if (record_) {
    // It may be the button whose tap changed the state: gone after the tap.
    record_->hide();
    record_->deleteLater();
  }
  record_ = new PlateButton(look.highlighted ? QStringLiteral("assets/images/ic_record.svg") : look.asset,
                            QStringLiteral("RECORD"), S::light, std::move(action), o, recordSlot_);
  recordSlot_->layout()->addWidget(record_);
}

}  // namespace dial
