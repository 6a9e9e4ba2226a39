/*
 * Turns the media player's signals into one awaited answer. Length, error, end and time limit all
 * go to the same outcome object, whose first finish() wins; the player is then stopped and
 * released before the result is returned.
 */
#include "features/menu/voicemail/voicemail_drop/data/audio_duration_probe.h"

#include "loggers/app_logger.h"
#include "platform/media_player/kq_media_player.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>

namespace voicemail_drop {

QCoro::Task<std::optional<qint64>> probeDurationMs(QString path, PlayerFactory create, core::time::Millis limit) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) co_return std::nullopt;
  media::MediaPlayerOptions options;
  options.audioOutput = QStringLiteral("null");
  options.localFolders = QStringList{info.absolutePath()};
  std::unique_ptr<media::MediaPlayer> player =
      create ? create(options) : KqMediaPlayer::createMediaPlayer(options);
  if (!player) co_return std::nullopt;
  auto outcome = std::make_unique<detail::ProbeOutcome>();
  detail::ProbeOutcome* o = outcome.get();
  QObject::connect(player.get(), &media::MediaPlayer::durationKnown, o, [o](qint64 ms) { o->finish(ms); });
  QObject::connect(player.get(), &media::MediaPlayer::errorOccurred, o, [o](const QString& why) {
    app_logger::Log::e(QStringLiteral("AudioDurationProbe: ") + why);
    o->finish(std::nullopt);
  });
  QObject::connect(player.get(), &media::MediaPlayer::completed, o, [o] { o->finish(std::nullopt); });
  core::time::Timer timer;
  std::optional<qint64> ms;
  // Connected before open(), since the player may answer during that call; the value is then
  // already stored.
  QObject::connect(o, &detail::ProbeOutcome::finished, o, [&ms](std::optional<qint64> v) { ms = v; });
  if (!player->open(Media{info.absoluteFilePath()}, false)) o->finish(std::nullopt);
  // Waits only if nothing has answered yet: the signal fires once, so waiting after it would never
  // end.
  if (!o->done()) {
    timer = core::time::singleShot(limit, o, [o] { o->finish(std::nullopt); });
    co_await qCoro(o, &detail::ProbeOutcome::finished);
  }
  timer.cancel();
  player->stop();
  player.reset();
  co_return ms;
}

}  // namespace voicemail_drop
