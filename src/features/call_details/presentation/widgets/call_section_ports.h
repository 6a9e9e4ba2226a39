#pragma once
// What the recording, insights and notes sections reach outside the page.

#include "components/audio_player/bloc/audio_player_bloc.h"
#include "core/navigation/view_ref.h"

#include <QString>
#include <functional>

namespace call_details {

struct CallSectionPorts {
  // The signed-in user's company has its callSummary setting on.
  std::function<bool()> companyCallSummaryEnabled;
  std::function<void(const QString& event, const QString& pageSource)> track;
  // AppShowModalEvent and AppDismissModalEvent(false) to AppBloc.
  std::function<void(core::navigation::ViewRef modal)> showModal;
  std::function<void()> dismissModal;
  // Shows a folder in the file explorer (never given an empty path).
  std::function<void(const QString& folder)> openFolder;
  // The recording's save into Downloads (the player's holder's).
  audio_player::AudioPlayerBlocPorts downloads;
};

}  // namespace call_details
