#pragma once
// The content of the in-call sheet "SELECT VM TO DROP": the drops the user may play into
// the call, and for a non-agent the team choice with that team's shared drops. It shows
// the app-wide holder's loading and loaded states and owns no drops itself.

#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QScrollArea;

namespace voicemail_drop {

class VoiceMailDropBottomSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kNoDrops = "You don't have any voicemails setup to drop";
  static constexpr const char* kNoSharedDrops = "You don't have any shared voicemails setup to drop";

  VoiceMailDropBottomSheet(QString callId, VoicemailDropBloc* bloc, QWidget* parent = nullptr);

  const QString& callId() const { return callId_; }
  QSize sizeHint() const override;

 private:
  void render();
  void buildLoaded(const VoicemailDropLoadedState& s);
  void addTiles(const QList<VoicemailDrop>& drops);

  QString callId_;
  QPointer<VoicemailDropBloc> bloc_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace voicemail_drop
