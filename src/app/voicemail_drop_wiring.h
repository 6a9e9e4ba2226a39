#pragma once
// The voicemail drops in the program: the root view's drop holder over the stored user,
// the toasts, the router, the in-call sheet and the delete question; and the in-call
// screens' drop button, which opens that sheet.

#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"

namespace app {

voicemail_drop::VoicemailDropPorts programVoicemailDropPorts();
// The delete question over the window with "Delete" and "Cancel": true for "Delete".
QCoro::Task<bool> askDeleteQuestion(QString question);
// The holder of the standing root view (made on first read), or none.
voicemail_drop::VoicemailDropBloc* programVoicemailDropBloc();
// Fills the holder's slot. Once per process, before the root view is built.
void wireVoicemailDrops();

}  // namespace app
