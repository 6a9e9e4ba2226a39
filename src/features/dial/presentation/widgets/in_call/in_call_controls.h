#pragma once
// The controls the call views share: the plate button of the control grid and its
// dividers, the round call buttons (end, transfer, answer, decline, ignore,
// voicemail), the tiles and choices of the connecting views, the timer and REC
// badges, and a one-line label that elides what does not fit.

#include "features/dial/presentation/widgets/in_call/in_call_ports.h"
#include "resources/app_style.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QPushButton;
class Tween;

namespace dial {

// Plain text on one line, elided at the right when it does not fit.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  ElidedLabel(const QString& text, const AppTextStyle& style, Qt::Alignment alignment, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  Qt::Alignment alignment_;
};

// The 78 × 78 labelled icon tile of the in-call controls. Without an action it is
// disabled: half-transparent icon, grey label, taps ignored.
class PlateButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Options {
    int iconHeight = AppInCallStyle::plateIcon;
    int iconWidth = AppInCallStyle::plateIcon;
    bool inverse = false;            // highlighted
    QString invertedAsset;           // the second icon shown when highlighted
    std::optional<Argb> invertedTint;
    std::optional<Argb> iconTint;
    QString semanticsLabel;
  };
  PlateButton(QString asset, QString label, Argb labelColor, std::function<void()> action, Options options,
              QWidget* parent = nullptr);

  QString label() const { return label_; }
  bool isHighlighted() const { return options_.inverse; }
  Argb shownLabelColor() const;
  QString shownAsset() const;
  // The fill of the icon box, none when it is not filled.
  std::optional<Argb> boxFill() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString asset_;
  QString label_;
  Argb labelColor_;
  Options options_;
};

// The gradient separators of the grid.
QWidget* verticalDivider(int height = AppInCallStyle::dividerDefaultHeight, QWidget* parent = nullptr);
QWidget* horizontalDivider(QWidget* parent = nullptr);

// A round button of the call views: the icon on a filled rounded square, a hand
// pointer over it, its accessibility label, and optionally a label under it.
QWidget* roundCallButton(const QString& asset, Argb color, std::function<void()> action, int size, double radius,
                         const QString& semanticsLabel, const QString& bottomLabel = {}, QWidget* parent = nullptr);
QWidget* endCallButton(std::function<void()> action, int size, QWidget* parent = nullptr);
QWidget* transferCallButton(std::function<void()> action, QWidget* parent = nullptr);
QWidget* answerCallButton(std::function<void()> action, QWidget* parent = nullptr);
QWidget* endCallSendToVoicemailButton(std::function<void()> action, QWidget* parent = nullptr);
QWidget* ignoreButton(std::function<void()> action, bool bottomLabel = true, QWidget* parent = nullptr);
QWidget* voicemailButton(std::function<void()> action, QWidget* parent = nullptr);
// A 38 × 38 tile of the connecting view, violet when highlighted.
QAbstractButton* actionButton(const QString& asset, std::function<void()> action, bool inverse = false,
                              QWidget* parent = nullptr);
// A 60 × 60 picture with a label under it; a tap anywhere runs the action.
QAbstractButton* customButton(const QString& label, const QString& picture, std::function<void()> action,
                              QWidget* parent = nullptr);

// Minutes and seconds of a count of seconds, each with at least two digits ("125:07").
QString callTimerText(int seconds);
// The seconds the call has run now, 0 before it was confirmed.
int elapsedSeconds(const CallFacts& call);

// The timer badge: follows the call state machine's timer from the count given.
class CallTimerBadge : public QWidget {
  Q_OBJECT
 public:
  CallTimerBadge(bloc::CallBlocStreams* streams, int seconds, QWidget* parent = nullptr);
  QString text() const;
  void setSeconds(int seconds);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int seconds_ = 0;
};

// The REC badge: shown while the call is being recorded and recording is allowed,
// else an empty box of its size; red while the network is up, white while it is down.
class RecordBadge : public QWidget {
  Q_OBJECT
 public:
  RecordBadge(CallRecordingSource* recording, std::function<bool()> isConnected, QWidget* parent = nullptr);
  bool isShowing() const;
  bool looksOffline() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPointer<CallRecordingSource> recording_;
  std::function<bool()> isConnected_;
};

// Fills a rounded rectangle (antialiased).
void fillRounded(QPainter& p, const QRectF& rect, double radius, Argb fill);

// A filled button with a text, as the pop-ups and dialogs of the call views use.
QPushButton* filledTextButton(const QString& text, Argb fill, const AppTextStyle& style, double radius, int padding,
                              std::function<void()> action, QWidget* parent);

// The dark rounded card the call views stand on.
class DarkCard : public QWidget {
  Q_OBJECT
 public:
  explicit DarkCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The header line of a call card ("CALL IN PROGRESS"), with its accessibility label.
QWidget* headerText(const QString& text, const QString& semanticsLabel, QWidget* parent);

// The caller's avatar inside the turning ring of a connecting view: the party's
// avatar, or the default picture when there is none to show.
QWidget* ringedAvatar(const models::Participant* party, int size, Tween* ring, QWidget* parent);

// The name shown for a party: its full name, trimmed.
QString partyName(const models::Participant& participant);

}  // namespace dial
