#pragma once
// The voicemail inbox of the signed-in shell: made at once with the home screen, over a
// service, repository and use cases of its own, and closed with it; and the dialog that
// tells a recording has been downloaded.

#include "core/navigation/view_ref.h"

#include <QWidget>

namespace voicemail {
class VoicemailBloc;
struct DownloadCompleteActions;
struct VoicemailBlocPorts;
}  // namespace voicemail

namespace app {

// Every shell frame (the home screen) gets its inbox as soon as it is made. Once per
// process; call after installHistory, so the shell's holders come in their order.
void installVoicemailInbox();

// The inbox's ports for the home screen `home` (the program's check reads them too).
voicemail::VoicemailBlocPorts voicemailInboxPorts(QWidget* home);

// Makes the inbox for the home screen `home`; it lives as long as `home`.
voicemail::VoicemailBloc* attachVoicemailInbox(QWidget* home);

// The inbox of the home screen now standing; none while no home screen stands (signed
// out). The CALLS page hands this one to its VOICEMAILS tab.
voicemail::VoicemailBloc* shellVoicemailBloc();

// "Download Complete": "Show File" and "Cancel"; the cross dismisses too.
QWidget* downloadCompleteDialog(const voicemail::DownloadCompleteActions& actions, QWidget* parent = nullptr);
// The same as the view the inbox hands to AppShowModalEvent.
core::navigation::ViewRef downloadCompleteView(voicemail::DownloadCompleteActions actions);

}  // namespace app
