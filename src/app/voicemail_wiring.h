#pragma once
// The voicemail inbox of the signed-in shell: made at once with the home screen, over a
// service, repository and use cases of its own, and closed with it; and the dialog that
// tells a recording has been downloaded.

#include "core/navigation/view_ref.h"

#include <QWidget>

namespace voicemail {
class VoicemailBloc;
struct DownloadCompleteActions;
}  // namespace voicemail

namespace app {

// Makes the inbox for the home screen `home`; it lives as long as `home`.
voicemail::VoicemailBloc* attachVoicemailInbox(QWidget* home);

// The inbox of the home screen now standing; none while no home screen stands (signed
// out). The CALLS page hands this one to its VOICEMAILS tab.
voicemail::VoicemailBloc* shellVoicemailBloc();

// "Download Complete": "Show File" and "Cancel".
QWidget* downloadCompleteDialog(const voicemail::DownloadCompleteActions& actions, QWidget* parent = nullptr);

}  // namespace app
