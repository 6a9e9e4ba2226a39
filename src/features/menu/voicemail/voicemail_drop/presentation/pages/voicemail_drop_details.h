#pragma once
// The page of one drop: its name, length, author and creation time, the teams it is
// shared with (not for agents), and its recording in the audio player. Built from the
// holder's viewed drop when the route opens.

#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_page_ports.h"

#include <QWidget>

namespace voicemail_drop {

class VoicemailDropDetails : public QWidget {
  Q_OBJECT
 public:
  VoicemailDropDetails(VoicemailDropBloc* bloc, VoicemailPagePorts ports, QWidget* parent = nullptr);

  // "01m:06s | Ada Admin | 04/01/2024, 11:59 PM".
  static QString infoLine(const VoicemailDrop& drop);
};

}  // namespace voicemail_drop
