#pragma once
// The VOICEMAIL page, the drop details and the add/edit page in the program: their
// routes, the greeting holder's and the pages' ports (the user holder, toasts, the file
// dialog, the recorder, the audio player and its cache, analytics).

#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_page_ports.h"
#include "features/menu/voicemail/voicemail_greeting/presentation/bloc/voicemail_greeting_bloc.h"

namespace app {

voicemail_greeting::VoicemailGreetingPorts programVoicemailGreetingPorts();
voicemail_drop::VoicemailPagePorts programVoicemailPagePorts();
// The Qt file dialog for one audio file over the main window.
QCoro::Task<std::optional<QString>> pickAudioFileDialog();
// A recorder holder over the platform recorder, recording into the Documents folder.
recorder::RecorderBloc* programRecorderBloc(QObject* parent);
// Removes the cached copy of `link` (the audio player's own entry for it), with the
// console lines under `who`.
bool removeCachedCopy(const QString& who, const QString& link);
// Registers the three routes. Once per process.
void wireVoicemailPages();

}  // namespace app
