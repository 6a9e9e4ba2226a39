#pragma once
// The VOICEMAIL page's drop tab: the user's drops in a bordered box under "VOICEMAIL
// DROP LIST" and "+ Add voicemail drop", or the empty line with its add button; a
// spinner while the holder loads, nothing in its other states.

#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace voicemail_drop {

class VoicemailDropTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kEmpty = "You don't have any voicemails setup to drop";

  explicit VoicemailDropTab(VoicemailDropBloc* bloc, QWidget* parent = nullptr);

 private:
  void render();

  QPointer<VoicemailDropBloc> bloc_;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace voicemail_drop
