#pragma once
// One drop of the in-call sheet: the voicemail icon, the name with "Shared" or "Private"
// below it, and "Drop" at the right while the pointer is over the row (a tap shows or
// hides it, so a touch reaches it too).

#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace voicemail_drop {

class PlayVoiceMailDropTile : public QWidget {
  Q_OBJECT
 public:
  PlayVoiceMailDropTile(VoicemailDrop voicemailDrop, VoicemailDropBloc* voicemailDropBloc, QString callId,
                        QWidget* parent = nullptr);

  bool isHovered() const { return isHovered_; }
  QPushButton* dropButton() const { return drop_; }
  QString shownName() const;
  QString shownKind() const;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setHovered(bool hovered);
  void dropIt();

  VoicemailDrop voicemailDrop_;
  QPointer<VoicemailDropBloc> bloc_;
  QString callId_;
  bool isHovered_ = false;
  QLabel* name_ = nullptr;
  QLabel* kind_ = nullptr;
  QPushButton* drop_ = nullptr;
};

}  // namespace voicemail_drop
