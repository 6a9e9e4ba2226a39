#pragma once
// The grid of in-call controls (mute, hold, keypad; record, add to call, transfer;
// notes, audio, AI assist) and the handlers the call views share. Each handler acts
// on the call the view was built with; mute and hold take their direction from the
// call's flags at the moment of the tap.

#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

#include <QPointer>
#include <QWidget>

namespace dial {

struct InCallHandlers {
  const InCallPorts* ports = nullptr;
  CallPtr call;

  void handleMute() const;
  void handleHold() const;
  void handleOpenKeypad() const;
  void handleOpenAdd2Call() const;
  void handleOpenTransferCall() const;
  void handleOpenNotePanel() const;
  void handleAudioSettingPanel() const;
  void handleOpenAiAssist() const;
  // The info button: after the current frame.
  void handleOpenParticipants() const;
  // "kqCallId" with the call's record id.
  Json callProperties() const;
};

// What the RECORD button shows and does for a recording state.
struct RecordButtonLook {
  bool enabled = false;
  bool highlighted = false;
  QString asset;
  Argb tint = AppInCallStyle::dim;
  bool operator==(const RecordButtonLook&) const = default;
};
RecordButtonLook recordButtonLook(bool hasCall, bool isMwb, CallRecordingStatus status, bool pauseResumePermitted,
                                  bool recordingAllowed);

class CallControlGrid : public QWidget {
  Q_OBJECT
 public:
  // `twoCalls`: the state lists at least two calls.
  CallControlGrid(const InCallPorts& ports, const CallFacts& call, bool twoCalls, QWidget* parent = nullptr);

  PlateButton* button(const QString& label) const;
  const InCallHandlers& handlers() const { return handlers_; }

 private:
  void buildRecordButton();

  const InCallPorts& ports_;
  CallFacts call_;
  InCallHandlers handlers_;
  QWidget* recordSlot_ = nullptr;
  QPointer<PlateButton> record_;
};

}  // namespace dial
