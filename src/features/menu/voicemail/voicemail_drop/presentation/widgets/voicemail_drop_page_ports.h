#pragma once
// What the VOICEMAIL page, the drop details and the add/edit page need of the program:
// analytics, the audio player's ports for a local or remote item, the removal of a
// link's cached copy, the page's close, and the file dialog.

#include "components/audio_player/widgets/audio_player.h"
#include "core/json.h"

#include <QString>
#include <functional>

namespace voicemail_drop {

struct VoicemailPagePorts {
  std::function<void(const QString& event, const Json& properties)> track;
  // The player's ports; a local file in `localFolder` may be played.
  std::function<audio_player::AudioPlayerPorts(const QString& localFolder)> playerPorts;
  // Removes the audio player's cached copy of `link`, writing its console lines under
  // `who`; true when a file was deleted.
  std::function<bool(const QString& who, const QString& link)> removeCachedCopy;
  // Closes the page on top.
  std::function<void()> pop;
  // The question with "Delete" (red) and "Cancel" (dark) over `context`; true for Delete.
  std::function<QCoro::Task<bool>(QWidget* context, QString question)> confirmDelete;
  // Any toast over the page.
  std::function<void(const QString&)> toast;
};

// The audio player of a drop page, playing `path` (a URL when `remote`).
QWidget* makeDropPlayer(const VoicemailPagePorts& ports, const QString& path, bool remote, QWidget* parent);

}  // namespace voicemail_drop
