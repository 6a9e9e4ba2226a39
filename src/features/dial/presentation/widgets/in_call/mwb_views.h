#pragma once
// The monitor/whisper/barge leg's views in the connected call: the amber banner that
// says what the supervisor is doing, and the grid that replaces the in-call controls
// (MONITOR, WHISPER, BARGE; MUTE, HOLD, KEYPAD), with the listener that tells a
// failure and makes a successful switch current.

#include "features/dial/presentation/blocs/mwb/mwb_bloc.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"
#include "resources/app_style.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace dial {

// "You are monitoring this call", "You are speaking to the agent", "You joined this call".
QString mwbBannerText(sip::MonitorWhisperBargeMode mode);

class MwbBanner : public QWidget {
  Q_OBJECT
 public:
  MwbBanner(mwb::MWBBloc* bloc, CallPtr call, QWidget* parent = nullptr);
  QString text() const;

 private:
  void render();
  QPointer<mwb::MWBBloc> bloc_;
  CallPtr call_;
  QLabel* label_ = nullptr;
};

// A mode tile: the icon in a 40 × 40 box above its label.
class MwbTile : public QAbstractButton {
  Q_OBJECT
 public:
  MwbTile(QString asset, QString label, Argb ink, bool current, QString semantics, QWidget* parent = nullptr);
  QString label() const { return label_; }
  bool isCurrent() const { return current_; }
  Argb ink() const { return ink_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString asset_;
  QString label_;
  Argb ink_;
  bool current_;
};

class MwbGrid : public QWidget {
  Q_OBJECT
 public:
  // toast: the message of a failed request (AppMessage.showToast).
  MwbGrid(mwb::MWBBloc* bloc, const InCallPorts& ports, CallPtr call, std::function<void(const QString&)> toast,
          QWidget* parent = nullptr);
  QList<QAbstractButton*> buttons() const;
  QAbstractButton* button(const QString& label) const;

 private:
  void rebuild();
  void onState(const mwb::MWBState& s);
  void switchTo(sip::MonitorWhisperBargeMode mode);

  QPointer<mwb::MWBBloc> bloc_;
  const InCallPorts& ports_;
  CallPtr call_;
  std::function<void(const QString&)> toast_;
};

}  // namespace dial
