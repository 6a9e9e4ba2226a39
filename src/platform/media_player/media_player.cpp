#include "platform/media_player/media_player.h"

#include <mpv/client.h>

#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <utility>
#include <QPointer>

#include "platform/assets/asset_resolver.h"
#include "platform/media_player/kq_media_player.h"
#include "platform/media_player/mpv_library.h"

namespace media {

QList<AudioDevice> soundServerDevices(const QList<AudioDevice>& devices) {
  QList<AudioDevice> out;
  bool server = false;
  for (const AudioDevice& d : devices) {
    if (d.name.startsWith(QStringLiteral("pulse/"))) server = true;
    if (d.name == QStringLiteral("auto") || d.name.startsWith(QStringLiteral("pulse/"))) out << d;
  }
  return server ? out : devices;
}

namespace {
enum PropertyId : uint64_t { kPause = 1, kIdle, kDeviceList, kTimePos, kDuration };

// Only reached once a player exists, that is once the library was loaded.
const mpv_library::Api& lib() { return *mpv_library::load(); }
}

struct MediaPlayer::Handle {
  mpv_handle* mpv = nullptr;
  ~Handle() {
    if (mpv) lib().terminateDestroy(mpv);
  }
};

QString refusalOf(const QString& uri, const QStringList& folders) {
  const QUrl url(uri);
  QString local;
  // A drive letter parses as a one-letter scheme; it is a path all the same.
  if (url.scheme().size() > 1) {
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
      if (url.host().isEmpty()) return QStringLiteral("the URL %1 has no host").arg(uri);
      // The library cuts longer links short without a word and fetches what the cut
      // one names.
      if (url.toEncoded().size() > kMaxUrlLength)
        return QStringLiteral("the URL is longer than %1 characters").arg(kMaxUrlLength);
      return {};
    }
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 || !url.host().isEmpty())
      return QStringLiteral("only https URLs and the application's own files are played, not %1").arg(uri);
    local = url.toLocalFile();
  } else {
    local = uri;
  }
  const QString file = QFileInfo(local).canonicalFilePath();
  if (file.isEmpty()) return QStringLiteral("no such file: %1").arg(local);
  for (const QString& folder : folders) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/'))) return {};
  }
  return QStringLiteral("only the application's own files are played, not %1").arg(local);
}

MediaPlayer::MediaPlayer(std::unique_ptr<Handle> handle, QStringList localFolders)
    : handle_(std::move(handle)), localFolders_(std::move(localFolders)) {
  mpv_handle* mpv = handle_->mpv;
  lib().observeProperty(mpv, kPause, "pause", MPV_FORMAT_FLAG);
  lib().observeProperty(mpv, kIdle, "idle-active", MPV_FORMAT_FLAG);
  lib().observeProperty(mpv, kDeviceList, "audio-device-list", MPV_FORMAT_NODE);
  lib().observeProperty(mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  lib().observeProperty(mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
  // The library calls this from its own threads; the events are read on ours.
  lib().setWakeupCallback(
      mpv,
      [](void* self) {
        QMetaObject::invokeMethod(static_cast<MediaPlayer*>(self), &MediaPlayer::drainEvents, Qt::QueuedConnection);
      },
      this);
}

MediaPlayer::~MediaPlayer() {
  // No wake-up may reach a half-destroyed player; queued ones die with it.
  lib().setWakeupCallback(handle_->mpv, nullptr, nullptr);
}

bool MediaPlayer::open(const Media& item, bool playNow) {
  QString target = item.uri;
  if (target.startsWith(resources::AssetResolver::kAssetScheme)) {
    const auto file = resources::AssetResolver::resolve(target);
    if (!file) return false;
    target = *file;
  } else if (const QString refusal = refusalOf(target, localFolders_); !refusal.isEmpty()) {
    Q_EMIT errorOccurred(refusal);
    return false;
  } else if (QUrl(target).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
    // The file that was checked, as an absolute path the library cannot read a
    // protocol or an option into.
    const QUrl url(target);
    target = QFileInfo(url.scheme().size() > 1 ? url.toLocalFile() : target).canonicalFilePath();
  }
  opened_ = target.toUtf8();
  durationReported_ = false;
  return load(playNow);
}

bool MediaPlayer::load(bool playNow) {
  lib().setPropertyString(handle_->mpv, "pause", playNow ? "no" : "yes");
  const char* cmd[] = {"loadfile", opened_.constData(), "replace", nullptr};
  pendingSeekMs_.reset();
  if (lib().command(handle_->mpv, cmd) < 0) return false;
  loaded_ = true;
  return true;
}

void MediaPlayer::play() {
  // At its end the library lets the item go: playing again starts it anew from the top.
  if (!loaded_ && !opened_.isEmpty()) {
    load(true);
    return;
  }
  lib().setPropertyString(handle_->mpv, "pause", "no");
}

void MediaPlayer::pause() { lib().setPropertyString(handle_->mpv, "pause", "yes"); }

void MediaPlayer::stop() {
  const char* cmd[] = {"stop", nullptr};
  lib().command(handle_->mpv, cmd);
  loaded_ = false;
  opened_.clear();
  pendingSeekMs_.reset();
  setPlaying(false);
}

void MediaPlayer::seek(qint64 positionMs) {
  const QByteArray seconds = QByteArray::number(static_cast<double>(positionMs) / 1000.0, 'f', 3);
  const char* cmd[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
  // A seek after the item's end opens it again, paused, at the position asked.
  if (!loaded_ && !opened_.isEmpty()) {
    if (load(false)) pendingSeekMs_ = positionMs;
    return;
  }
  // The length can be known before the file is ready to seek in; a seek asked
  // in between is carried out once it is, instead of being lost.
  if (lib().command(handle_->mpv, cmd) < 0 && loaded_) pendingSeekMs_ = positionMs;
}

void MediaPlayer::setVolume(double percent) {
  double v = std::clamp(percent, 0.0, 100.0);
  lib().setProperty(handle_->mpv, "volume", MPV_FORMAT_DOUBLE, &v);
}

double MediaPlayer::volume() const {
  double v = 0;
  lib().getProperty(handle_->mpv, "volume", MPV_FORMAT_DOUBLE, &v);
  return v;
}

void MediaPlayer::setSpeed(double factor) {
  double v = std::clamp(factor, 0.01, 100.0);
  lib().setProperty(handle_->mpv, "speed", MPV_FORMAT_DOUBLE, &v);
}

double MediaPlayer::speed() const {
  double v = 1.0;
  lib().getProperty(handle_->mpv, "speed", MPV_FORMAT_DOUBLE, &v);
  return v;
}

void MediaPlayer::setLooping(bool loop) { lib().setPropertyString(handle_->mpv, "loop-file", loop ? "inf" : "no"); }

qint64 MediaPlayer::positionMs() const {
  double s = 0;
  if (lib().getProperty(handle_->mpv, "time-pos", MPV_FORMAT_DOUBLE, &s) < 0) return 0;
  return static_cast<qint64>(s * 1000.0);
}

qint64 MediaPlayer::durationMs() const {
  double s = 0;
  if (lib().getProperty(handle_->mpv, "duration", MPV_FORMAT_DOUBLE, &s) < 0) return 0;
  return static_cast<qint64>(s * 1000.0);
}

QList<AudioDevice> MediaPlayer::audioDevices() const {
  QList<AudioDevice> devices;
  mpv_node node;
  if (lib().getProperty(handle_->mpv, "audio-device-list", MPV_FORMAT_NODE, &node) < 0) return devices;
  if (node.format == MPV_FORMAT_NODE_ARRAY) {
    for (int i = 0; i < node.u.list->num; ++i) {
      const mpv_node& entry = node.u.list->values[i];
      if (entry.format != MPV_FORMAT_NODE_MAP) continue;
      AudioDevice d;
      for (int k = 0; k < entry.u.list->num; ++k) {
        const mpv_node& v = entry.u.list->values[k];
        if (v.format != MPV_FORMAT_STRING) continue;
        const QByteArray key = entry.u.list->keys[k];
        if (key == "name") d.name = QString::fromUtf8(v.u.string);
        if (key == "description") d.description = QString::fromUtf8(v.u.string);
      }
      if (!d.name.isEmpty()) devices.append(d);
    }
  }
  lib().freeNodeContents(&node);
  return devices;
}

bool MediaPlayer::setAudioDevice(const QString& name) {
  return lib().setPropertyString(handle_->mpv, "audio-device", name.toUtf8().constData()) >= 0;
}

QString MediaPlayer::audioDevice() const {
  char* s = lib().getPropertyString(handle_->mpv, "audio-device");
  const QString out = s ? QString::fromUtf8(s) : QString();
  lib().free(s);
  return out;
}

void MediaPlayer::setPlaying(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  Q_EMIT playingChanged(playing);
}

void MediaPlayer::drainEvents() {
  QPointer<MediaPlayer> self(this);
  while (self) {
    mpv_event* event = lib().waitEvent(handle_->mpv, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    switch (event->event_id) {
      case MPV_EVENT_PROPERTY_CHANGE: {
        if (event->reply_userdata == kDeviceList) {
          Q_EMIT audioDevicesChanged();
          break;
        }
        if (event->reply_userdata == kTimePos || event->reply_userdata == kDuration) {
          const auto* prop = static_cast<mpv_event_property*>(event->data);
          // No value while nothing is loaded.
          if (prop->format != MPV_FORMAT_DOUBLE || !prop->data) break;
          const auto ms = static_cast<qint64>(*static_cast<double*>(prop->data) * 1000.0);
          if (event->reply_userdata == kTimePos) Q_EMIT positionChanged(ms);
          else {
            Q_EMIT durationChanged(ms);
            if (self && !std::exchange(durationReported_, true)) Q_EMIT durationKnown(ms);
          }
          break;
        }
        int paused = 0, idle = 0;
        lib().getProperty(handle_->mpv, "pause", MPV_FORMAT_FLAG, &paused);
        lib().getProperty(handle_->mpv, "idle-active", MPV_FORMAT_FLAG, &idle);
        setPlaying(loaded_ && !paused && !idle);
        break;
      }
      case MPV_EVENT_START_FILE:
        loaded_ = true;
        break;
      case MPV_EVENT_FILE_LOADED:
        if (const auto at = std::exchange(pendingSeekMs_, std::nullopt)) seek(*at);
        break;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<mpv_event_end_file*>(event->data);
        if (end->reason == MPV_END_FILE_REASON_EOF) {
          loaded_ = false;
          setPlaying(false);
          if (self) Q_EMIT completed();
        } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
          loaded_ = false;
          setPlaying(false);
          if (self) Q_EMIT errorOccurred(QString::fromUtf8(lib().errorString(end->error)));
        }
        break;
      }
      case MPV_EVENT_SHUTDOWN:
        return;
      default:
        break;
    }
  }
}

}  // namespace media

namespace {
QString& defaultCaFile() {
  static QString path;
  return path;
}

}  // namespace

void KqMediaPlayer::setDefaultTlsCaFile(const QString& path) { defaultCaFile() = path; }
QString KqMediaPlayer::defaultTlsCaFile() { return defaultCaFile(); }

std::unique_ptr<media::MediaPlayer> KqMediaPlayer::createMediaPlayer(const media::MediaPlayerOptions& options) {
  // The library refuses to start unless numbers are read the C way, and Qt
  // applications take LC_NUMERIC from the user's environment. The program sets it as it
  // starts (the locale is process-wide and not safe to change beside running threads);
  // this covers a process that did not.
  const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
  if (!numeric || std::strcmp(numeric, "C") != 0) std::setlocale(LC_NUMERIC, "C");
  QString error;
  if (!media::mpv_library::load(&error)) {
    qWarning("%s", qPrintable(error));
    return nullptr;
  }
  auto handle = std::make_unique<media::MediaPlayer::Handle>();
  handle->mpv = media::lib().create();
  if (!handle->mpv) return nullptr;
  mpv_handle* mpv = handle->mpv;
  // Sound only, no user config files or terminal output, and stay alive between items.
  media::lib().setOptionString(mpv, "config", "no");
  media::lib().setOptionString(mpv, "terminal", "no");
  media::lib().setOptionString(mpv, "video", "no");
  media::lib().setOptionString(mpv, "vo", "null");
  media::lib().setOptionString(mpv, "idle", "yes");
  media::lib().setOptionString(mpv, "input-default-bindings", "no");
  // Nothing from outside runs inside the player: no scripts, no downloader
  // helper, no playlist that points elsewhere.
  media::lib().setOptionString(mpv, "load-scripts", "no");
  media::lib().setOptionString(mpv, "ytdl", "no");
  media::lib().setOptionString(mpv, "load-unsafe-playlists", "no");
  // https media is checked against the trusted CAs (the library checks nothing unless told).
  media::lib().setOptionString(mpv, "tls-verify", "yes");
  const QString caFile = options.tlsCaFile.isEmpty() ? KqMediaPlayer::defaultTlsCaFile() : options.tlsCaFile;
  if (!caFile.isEmpty()) media::lib().setOptionString(mpv, "tls-ca-file", caFile.toUtf8().constData());
  if (!options.audioOutput.isEmpty()) media::lib().setOptionString(mpv, "ao", options.audioOutput.toUtf8().constData());
  if (media::lib().initialize(mpv) < 0) return nullptr;
  QStringList folders = options.localFolders;
  if (folders.isEmpty()) {
    for (const auto where : {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation,
                             QStandardPaths::CacheLocation}) {
      const QString f = QStandardPaths::writableLocation(where);
      if (!f.isEmpty()) folders << f;
    }
  }
  return std::unique_ptr<media::MediaPlayer>(new media::MediaPlayer(std::move(handle), std::move(folders)));
}
