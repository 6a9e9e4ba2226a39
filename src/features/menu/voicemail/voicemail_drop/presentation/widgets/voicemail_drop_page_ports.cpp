/*
 * Turns a path or URL into a ready player, choosing between the page's own ports and the
 * program's.
 */
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_page_ports.h"

#include <QFileInfo>

namespace voicemail_drop {

QWidget* makeDropPlayer(const VoicemailPagePorts& ports, const QString& path, bool remote, QWidget* parent) {
  audio_player::AudioPlayerParams params;
  if (remote) params.audioUrl = path;
  else params.localFilePath = path;
  // The ports get the folder, not the file: "/tmp/a/b.mp3" gives "/tmp/a". A remote item has no
  // folder to open up.
  const QString folder = remote ? QString() : QFileInfo(path).absolutePath();
  audio_player::AudioPlayerPorts p = ports.playerPorts ? ports.playerPorts(folder) : audio_player::AudioPlayerPorts::program();
  auto* player = new audio_player::AudioPlayer(std::move(params), new audio_player::AudioPlayerBloc(), std::move(p), parent);
  player->setObjectName(QStringLiteral("previewPlayer"));
  return player;
}

}  // namespace voicemail_drop
