/*
 * Draws one audio row and runs its media player. The first show event makes the player, and setUp
 * then applies the stored output settings, connects the player's signals and opens the media from
 * the cache or through loadAudio. Control runs one way: a click or a player signal becomes an
 * event for the bloc, the bloc's new state comes back through stateChanged, and render copies it
 * into the widgets. Changes of the output devices take a separate path, through a short delay into
 * takeDevices, which compares the new list with known_ and seen_. The coroutines can outlive a
 * wait during which the row is destroyed, so they check the lifetime guard before they touch
 * members again.
 */
#include "components/audio_player/widgets/audio_player.h"

#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/modal_overlay.h"
#include "components/style.h"
#include "core/json.h"
#include "loggers/app_logger.h"
#include "services/service_support.h"
#include "utils/formatter.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace audio_player {

namespace S = AppAudioPlayerStyle;
namespace T = AppAudioPlayerText;

namespace {

void print(const QString& line) { services::console(line); }

// A link as the console shows it: no query (a signed link's signature stays out of the
// console) and at most 200 characters.
QString shown(const QString& url) { return QUrl(url).toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).left(200); }

// The round play/pause button; a spinner in its place while loading.
class PlayButton : public QAbstractButton {
 public:
  explicit PlayButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(S::playSize, S::playSize);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("audioPlayButton"));
  }
  // The explicit update() is needed because the icon is painted by hand from playing_, so nothing
  // else would repaint it.
  void setPlaying(bool playing) {
    playing_ = playing;
    setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    update();
  }
  bool playing() const { return playing_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A disabled button differs only in its fill colour; the icon is drawn the same way in both
    // cases.
    p.setBrush(ui::color(isEnabled() ? S::playFill : S::playDisabled));
    p.drawEllipse(rect());
    const int i = S::playIconSize;
    p.drawPixmap((width() - i) / 2, (height() - i) / 2,
                 ui::icon(playing_ ? QStringLiteral("assets/images/ic_pause.svg") : QStringLiteral("assets/images/ic_play.svg"),
                          i, i, S::playIcon, devicePixelRatioF()));
  }

 private:
  bool playing_ = false;
};

// The boxed "1.0x" speed text.
class SpeedBox : public QAbstractButton {
 public:
  explicit SpeedBox(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(S::speedWidth, S::speedHeight);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("audioSpeedButton"));
    setText(speedText(1.0));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::color(S::speedBorder), 1));
    p.setBrush(Qt::NoBrush);
    // The 1 px pen is centred on the outline, so the half-pixel inset keeps the whole stroke
    // inside the widget. Without it the outer half of the border would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::speedRadius, S::speedRadius);
    p.setFont(ui::font(T::speed()));
    p.setPen(ui::color(T::speed().color));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// One choice of the speed dialog.
class TextEntry : public QAbstractButton {
 public:
  TextEntry(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(ui::font(T::dialogEntry()));
    p.setPen(ui::color(T::dialogEntry().color));
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

// Shared by the placeholder and the live row, so both look alike. Values are whole seconds; the
// range stays 0 to 0 until render learns a duration.
QSlider* makeSlider(QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(QStringLiteral("audioSlider"));
  s->setRange(0, 0);
  // %4 colours both the played part and the handle. The negative margin lets the handle stand out
  // evenly above and below the groove: with a 4 px groove and a 12 px handle it is (12 - 4) / 2 =
  // 4 px on each side, and the radius of 6 px makes the handle round.
  s->setStyleSheet(QStringLiteral("QSlider::groove:horizontal{height:%1px;background:%2;border-radius:%3px;}"
                                  "QSlider::sub-page:horizontal{background:%4;border-radius:%3px;}"
                                  "QSlider::handle:horizontal{background:%4;width:%5px;height:%5px;margin:-%6px 0;border-radius:%7px;}")
                       .arg(S::grooveHeight)
                       .arg(ui::color(S::track).name())
                       .arg(S::grooveHeight / 2)
                       .arg(ui::color(S::progress).name())
                       .arg(S::handle)
                       .arg((S::handle - S::grooveHeight) / 2)
                       .arg(S::handle / 2));
  return s;
}

QLabel* makeTime(QWidget* parent) {
  auto* l = ui::styledLabel(timeText({}, {}), T::time(), parent);
  l->setObjectName(QStringLiteral("audioTime"));
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

// One mutable set of ports for the whole process. Each AudioPlayer keeps its own copy, taken when
// it is constructed, so ports filled in later do not reach rows that already exist.
AudioPlayerPorts& AudioPlayerPorts::program() {
  static AudioPlayerPorts ports;
  return ports;
}

// Works only on its arguments and leaves applying the result to takeDevices. Example: known is A,
// B, seen is A, B, M and now is A, C, M. C is new, so it lands in switchedTo; M was seen before
// and is passed over; B is in removed. That makes two refreshes, and if the filter keeps A, C in
// that order, the fallback is C.
DeviceChange deviceChange(const QList<AudioOutputDevice>& known, const QList<AudioOutputDevice>& now,
                          const QList<AudioOutputDevice>& seen) {
  // Devices are matched by name alone, so a changed description does not make a device look new.
  auto inList = [](const QList<AudioOutputDevice>& list, const QString& name) {
    return std::any_of(list.begin(), list.end(), [&](const AudioOutputDevice& d) { return d.name == name; });
  };
  DeviceChange out;
  const QList<AudioOutputDevice> preferred = filterOutputDevices(now);
  for (const AudioOutputDevice& d : now) {
    if (inList(known, d.name) || inList(seen, d.name)) continue;
    const QString lower = d.description.toLower();
    // The name must equal one of the two words exactly, while the description is searched in lower
    // case for a part, so "Microsoft Teams Audio" is skipped through "teams".
    if (d.name == u"auto" || d.name == u"openal" || d.description.isEmpty() || lower.contains(u"cadefault") ||
        lower.contains(u"teams") || lower.contains(u"openal"))
      continue;
    out.switchedTo << d;
    ++out.refreshes;
  }
  // Only devices from the preferred list count as removed. One that was merely in seen disappears
  // without a fallback or a refresh.
  for (const AudioOutputDevice& d : known)
    if (!inList(now, d.name)) out.removed << d;
  // However many devices went, they add one refresh together, while each arrival adds its own: two
  // arrivals and one or more removals give three. An empty preferred list leaves the fallback
  // unset.
  if (!out.removed.isEmpty()) {
    if (!preferred.isEmpty()) out.fallback = preferred.size() == 1 ? preferred[0] : preferred[1];
    ++out.refreshes;
  }
  out.known = preferred;
  // Replaced, not merged: a device that was unplugged drops out of seen, so it counts as an
  // arrival when it comes back.
  out.seen = now;
  return out;
}

QString speedText(double speed) { return QString::number(speed, 'f', 1) + u'x'; }

QString timeText(std::chrono::milliseconds position, std::chrono::milliseconds length) {
  return utils::Formatter::formatDuration(position) + QStringLiteral(" / ") + utils::Formatter::formatDuration(length);
}

// ---- AudioPlayerLoading -----------------------------------------------------------------

AudioPlayerLoading::AudioPlayerLoading(bool showSpeedButton, bool loading, QWidget* parent)
    : QWidget(parent), loading_(loading) {
  setObjectName(QStringLiteral("AudioPlayerLoading"));
  setFixedHeight(S::rowHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(S::spacing);
  // Both branches fill a square of S::playSize, so the slider starts at the same place whichever
  // one is shown and does not jump when the live row replaces the placeholder.
  if (loading) {
    auto* holder = new QWidget(this);
    holder->setFixedSize(S::playSize, S::playSize);
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new AppButtonLoader(S::playSize - 8, AppColors::purple, AppSizes::loaderStroke, holder);
    spinner->setObjectName(QStringLiteral("audioLoadingSpinner"));
    hl->addWidget(spinner, 0, Qt::AlignCenter);
    row->addWidget(holder);
  } else {
    auto* b = new PlayButton(this);
    b->setEnabled(false);
    row->addWidget(b);
  }
  auto* slider = makeSlider(this);
  slider->setEnabled(false);
  row->addWidget(slider, 1);
  row->addWidget(makeTime(this));
  if (showSpeedButton) {
    auto* speed = new SpeedBox(this);
    speed->setEnabled(false);
    row->addWidget(speed);
  }
}

// ---- AudioPlayer ------------------------------------------------------------------------

AudioPlayer::AudioPlayer(AudioPlayerParams params, AudioPlayerBloc* bloc, AudioPlayerPorts ports, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), bloc_(bloc), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("AudioPlayer"));
  setFixedHeight(S::rowHeight);
  // As a child of the row, the bloc is still alive while the destructor body runs, which closes it
  // there; Qt deletes it afterwards with the other children.
  if (bloc_) bloc_->setParent(this);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  loading_ = new AudioPlayerLoading(params_.showSpeedButton, true, this);
  // The order of the pages matters: render selects them by index, 0 for this placeholder and 1 for
  // the live controls added below.
  stack_->addWidget(loading_);

  auto* ready = new QWidget(this);
  auto* row = new QHBoxLayout(ready);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(S::spacing);
  auto* play = new PlayButton(ready);
  play_ = play;
  connect(play_, &QAbstractButton::clicked, this, [this] { togglePlay(); });
  row->addWidget(play_);
  slider_ = makeSlider(ready);
  // sliderMoved comes from a user's drag, not from the values render sets, so showing a new
  // position does not cause a seek.
  connect(slider_, &QSlider::sliderMoved, this, [this](int v) { seekTo(v); });
  // Qt emits actionTriggered after it has moved sliderPosition but before value follows, so the
  // target must be read from sliderPosition. SliderMove is left out because sliderMoved already
  // handles drags.
  connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
    // Clicks on the groove step the slider; they seek as a drag does.
    if (action != QAbstractSlider::SliderMove) seekTo(slider_->sliderPosition());
  });
  row->addWidget(slider_, 1);
  time_ = makeTime(ready);
  row->addWidget(time_);
  if (params_.showSpeedButton) {
    speed_ = new SpeedBox(ready);
    connect(speed_, &QAbstractButton::clicked, this, [this] { openSpeedDialog(); });
    row->addWidget(speed_);
  }
  stack_->addWidget(ready);

  // The first render is called by hand, because stateChanged reports only later changes.
  if (bloc_) {
    connect(bloc_, &core::bloc::StateHolderBase::stateChanged, this, [this] { render(bloc_->state()); });
    render(bloc_->state());
  }
}

// The order matters: the listeners go before the player is stopped, so signals raised by stopping
// it cannot reach the bloc, and the bloc is closed last. Exceptions are caught here because one
// leaving a destructor would end the program.
AudioPlayer::~AudioPlayer() {
  disposed_ = true;
  try {
    closeSpeedDialog();
    for (const auto& c : listeners_) disconnect(c);
    disconnect(deviceListener_);
    deviceDebounce_.cancel();
    if (player_) {
      player_->stop();
      player_.reset();
    }
    if (bloc_) bloc_->close();
  } catch (const std::exception& e) {
    print(QStringLiteral("Error during audio player disposal: ") + QString::fromUtf8(e.what()));
  }
}

void AudioPlayer::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Qt sends a show event each time the row becomes visible again, for instance after a tab
  // change; only the first one may create the player.
  if (started_) return;
  started_ = true;
  print(QStringLiteral("AudioPlayerView is initializing"));
  if (ports_.createPlayer) player_ = ports_.createPlayer();
  if (ports_.knownOutputDevices) known_ = ports_.knownOutputDevices();
  if (player_) {
    QList<AudioOutputDevice> present;
    for (const media::AudioDevice& d : media::soundServerDevices(player_->audioDevices()))
      if (d.name != u"auto") present << AudioOutputDevice{d.name, d.description};
    // Without the settings' list, the devices present now are the known ones: only later
    // arrivals take the output.
    if (known_.isEmpty()) known_ = present;
    // seen_ joins the settings' list with what the player reports. If the settings know A and the
    // player lists A and B, B counts as seen and does not take the output at the next change.
    seen_ = known_;
    for (const AudioOutputDevice& d : present)
      if (!seen_.contains(d)) seen_ << d;
    // A new player learns the sound server's devices a moment after it starts. That
    // first list tells what was there before the row opened, not what was plugged in.
    awaitingFirstList_ = present.isEmpty();
  }
  // Connected before setUp starts, because setUp may wait for the stored settings and the device
  // list can arrive meanwhile. It has its own connection member, apart from listeners_, which
  // setUp fills later.
  if (player_) {
    deviceListener_ = connect(player_.get(), &media::MediaPlayer::audioDevicesChanged, this, [this] {
      // The list is read when the timer fires, not when the signal arrives, so devicesChanged
      // works on the devices present by then.
      deviceDebounce_ = core::time::singleShot(kDeviceDebounce, this, [this] { devicesChanged(); });
    });
  }
  core::spawn(setUp(), "audio player set-up");
}

// The steps build on each other: output settings first, so that they are in place before media is
// opened, then the listeners, so that no signal of the opening is missed, then the load itself.
QCoro::Task<> AudioPlayer::setUp() {
  auto alive = lifetime_.guard();
  if (!player_) {
    print(QStringLiteral("Failed to create player instance"));
    // The row cannot play: it says so instead of spinning for ever.
    if (bloc_) bloc_->add(AudioLoadError{params_.audioUrl, params_.localFilePath});
    co_return;
  }
  try {
    if (ports_.devicePreference) {
      const std::optional<QString> pref = co_await alive(ports_.devicePreference());
      if (pref) applyPreference(*pref);
    }
    media::MediaPlayer* p = player_.get();
    listeners_ << connect(p, &media::MediaPlayer::playingChanged, this, [this](bool playing) {
      // Once per start of playback.
      if (mounted() && playing && params_.onPlay) params_.onPlay();
    });
    // A stream that fails after opening (no answer, not audio) fails the load too.
    listeners_ << connect(p, &media::MediaPlayer::errorOccurred, this, [this](const QString& why) {
      print(QStringLiteral("Error loading audio: ") + why);
      if (mounted() && bloc_) bloc_->add(AudioLoadError{params_.audioUrl, params_.localFilePath});
    });
    listeners_ << connect(p, &media::MediaPlayer::completed, this, [this] {
      if (mounted() && bloc_) bloc_->add(AudioStopped{});
    });
    listeners_ << connect(p, &media::MediaPlayer::positionChanged, this, [this](qint64 ms) {
      if (mounted() && bloc_) bloc_->add(AudioPositionChanged{std::chrono::milliseconds(ms)});
    });
    listeners_ << connect(p, &media::MediaPlayer::durationChanged, this, [this](qint64 ms) {
      if (!mounted()) return;
      if (bloc_) bloc_->add(AudioDurationChanged{std::chrono::milliseconds(ms)});
      // The division is done on integers, so the callback gets whole seconds rounded down: 2999 ms
      // is reported as 2.0.
      if (params_.onDurationLoaded) params_.onDurationLoaded(double(ms / 1000));
    });
    // Must be set before the load: loadAudio gives up without it, and togglePlay and seekTo ignore
    // the user.
    initialised_ = true;
    if (mounted() && bloc_) bloc_->add(AudioLoadRequested{params_.audioUrl, params_.localFilePath});
    const bool cached = co_await alive(checkFileInCacheAndLoad());
    if (cached) co_return;
    core::spawn(loadAudio(), "audio load");
  } catch (const core::OwnerGone&) {
    // Passed on untouched, so that the general handler below, which writes to a member, does not
    // take it.
    throw;
  } catch (const std::exception& e) {
    print(QStringLiteral("Error initializing player: ") + services::errorText(e));
    initialised_ = false;
  }
}

// Needs a player; both callers make sure of one. Text that is not a JSON object is ignored, and
// the output stays as it was.
void AudioPlayer::applyPreference(const QString& text) {
  Json record;
  try {
    record = Json::parse(text.toStdString());
  } catch (const std::exception&) {
    return;
  }
  if (!record.is_object()) return;
  // Kept even when no device matches below, so that takeDevices can try again once the first
  // device list is in.
  preference_ = text;
  // The stored volume runs from 0 to 1 and the player's from 0 to 100, so 0.35 becomes 35. A
  // missing or non-numeric value means full volume, and one out of range is clamped.
  double volume = 1.0;
  if (record.contains("outputVolume") && record["outputVolume"].is_number())
    volume = std::clamp(record["outputVolume"].get<double>(), 0.0, 1.0);
  // A missing or null device means the user made no choice, which is handed to the player as
  // "auto".
  const bool automatic = !record.contains("outputDevice") || record["outputDevice"].is_null();
  if (automatic) {
    player_->setAudioDevice(QStringLiteral("auto"));
    player_->setVolume(volume * 100);
    return;
  }
  if (!record["outputDevice"].is_string()) return;
  const QString wanted = core::qstr(record["outputDevice"]);
  const AudioOutputDevice* match = nullptr;
  int matches = 0;
  for (const AudioOutputDevice& d : known_) {
    if (d.description == wanted) {
      match = &d;
      ++matches;
    }
  }
  // The settings store the description, while the player needs the name. Two known devices with
  // the same description cannot be told apart, so with none or several matches the device and
  // volume stay as they are.
  if (matches != 1) return;
  player_->setAudioDevice(match->name);
  player_->setVolume(volume * 100);
}

// Answers true when the media was taken from the cache, which ends the set-up. A miss, an absent
// port or an exception answers false, and setUp goes on to loadAudio.
QCoro::Task<bool> AudioPlayer::checkFileInCacheAndLoad() {
  if (!mounted() || !player_) co_return false;
  try {
    const QUrl url(params_.audioUrl);
    const std::optional<QString> file = ports_.cachedFile ? ports_.cachedFile(url) : std::nullopt;
    if (!file) {
      app_logger::Log::d(QStringLiteral("AudioPlayer: File not found in cache."));
      co_return false;
    }
    if (bloc_) bloc_->add(AudioLoadCompleted{params_.audioUrl, *file});
    player_->open(Media{*file}, false);
    app_logger::Log::d(QStringLiteral("AudioPlayer: File found in cache: ") + *file);
    co_return true;
  } catch (const std::exception& e) {
    print(services::errorText(e));
    co_return false;
  }
}

// Tries the sources in a fixed order: a local path wins over the URL, and the URL is either
// fetched into the cache first or streamed directly. Failures are thrown to the handler at the
// end, so each ends in the same AudioLoadError.
QCoro::Task<> AudioPlayer::loadAudio() {
  auto alive = lifetime_.guard();
  if (!initialised_ || !player_) {
    print(QStringLiteral("Player not initialized yet, skipping audio load"));
    co_return;
  }
  if (params_.audioUrl.isEmpty() && params_.localFilePath.isEmpty()) {
    // Nothing to play: the row says so instead of spinning for ever.
    if (mounted() && bloc_) bloc_->add(AudioLoadError{params_.audioUrl, params_.localFilePath});
    co_return;
  }
  try {
    print(QStringLiteral("Loading audio for URL: ") + shown(params_.audioUrl));
    bool opened = false;
    if (!params_.localFilePath.isEmpty()) {
      if (!QFileInfo::exists(params_.localFilePath))
        throw std::runtime_error(("File does not exist: " + params_.localFilePath).toStdString());
      opened = player_->open(Media{params_.localFilePath}, false);
    } else if (params_.downloadBeforePlay) {
      // Stays empty when the download fails, and that is the sign below to open the URL itself. A
      // failed cache therefore costs the local copy, not the playback.
      QString file;
      try {
        if (!ports_.storeInCache) throw std::runtime_error("no cache");
        const QUrl url(params_.audioUrl);
        file = co_await alive(ports_.storeInCache(url, this));
      } catch (const core::OwnerGone&) {
        throw;
      } catch (const std::exception& e) {
        print(QStringLiteral("AudioPlayer: falling back to direct URL: ") + services::errorText(e));
      }
      // Checked once more because the failure path above also leads here, and player_ is a member
      // of the row.
      alive.check();
      opened = player_->open(Media{file.isEmpty() ? params_.audioUrl : file}, false);
    } else {
      opened = player_->open(Media{params_.audioUrl}, false);
    }
    if (!opened) throw std::runtime_error("The player refused the media");
    // Matches the speed of 1.0 that a fresh state starts with, so the speed box and the player
    // agree.
    player_->setSpeed(1.0);
    // The pause gives errorOccurred time to report a stream that opened but cannot be played. This
    // wait is not wrapped in the guard, so the check after it has to come before any member is
    // used.
    co_await core::time::sleep(kSettleAfterLoad);
    alive.check();
    // A failure the player reported meanwhile stands; the row does not turn ready.
    if (bloc_ && bloc_->state().status != AudioStatus::error)
      bloc_->add(AudioLoadCompleted{params_.audioUrl, params_.localFilePath});
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    print(QStringLiteral("Error loading audio: ") + services::errorText(e));
    print(QStringLiteral("URL that failed: ") + shown(params_.audioUrl));
    if (mounted() && bloc_) bloc_->add(AudioLoadError{params_.audioUrl, params_.localFilePath});
  }
}

void AudioPlayer::devicesChanged() {
  if (!mounted() || !player_) return;
  QList<AudioOutputDevice> now;
  // The sound server's devices, not the library's ALSA plug-ins listed beside them.
  for (const media::AudioDevice& d : media::soundServerDevices(player_->audioDevices()))
    now << AudioOutputDevice{d.name, d.description};
  takeDevices(now);
}

// Has two phases. While the first list is awaited, a list with devices only sets the baseline and
// switches nothing; after that, each list is compared with the previous one.
void AudioPlayer::takeDevices(const QList<AudioOutputDevice>& now) {
  if (awaitingFirstList_) {
    const bool serverDevices = std::any_of(now.begin(), now.end(), [](const AudioOutputDevice& d) { return d.name != u"auto"; });
    // A list holding nothing but "auto", or nothing at all, is not the first real list yet, so the
    // row goes on waiting.
    if (!serverDevices) return;
    awaitingFirstList_ = false;
    known_ = filterOutputDevices(now);
    seen_ = now;
    // The chosen output could not be matched while no device was known.
    if (!preference_.isEmpty()) applyPreference(preference_);
    return;
  }
  const DeviceChange change = deviceChange(known_, now, seen_);
  // With several arrivals each is set in turn, so the last one keeps the output.
  for (const AudioOutputDevice& d : change.switchedTo) {
    print(QStringLiteral("AudioPlayerView: player output device changed to: ") + d.description + QStringLiteral(", ") + d.name);
    player_->setAudioDevice(d.name);
    if (bloc_) bloc_->add(RefreshAudioPlayerEvent{});
  }
  // Handled after the arrivals, so when one change brings both, the fallback is the device set
  // last. A refresh is sent even without a fallback, as DeviceChange::refreshes counts it.
  if (!change.removed.isEmpty()) {
    if (change.fallback) {
      player_->setAudioDevice(change.fallback->name);
      print(QStringLiteral("AudioPlayerView: fallback to ") + change.fallback->description + QStringLiteral(", as device: ") +
            change.removed[0].description + QStringLiteral(", ") + change.removed[0].name + QStringLiteral(" disconnected:"));
    }
    if (bloc_) bloc_->add(RefreshAudioPlayerEvent{});
  }
  // Stored only now, because the comparison above needed the lists from before the change.
  known_ = change.known;
  seen_ = change.seen;
}

// Sets every widget from the state alone, so it can be called at any time and as often as needed.
// Only lastStatus_ is carried from one call to the next.
void AudioPlayer::render(const AudioPlayerState& s) {
  const bool loaded = s.status == AudioStatus::loaded;
  stack_->setCurrentIndex(loaded ? 1 : 0);
  // The cast holds because the constructor always puts a PlayButton into play_.
  static_cast<PlayButton*>(play_)->setPlaying(s.isPlaying);
  play_->setEnabled(loaded);
  const int length = int(s.duration.count() / 1000);
  const int at = int(s.position.count() / 1000);
  // During a drag the slider belongs to the user; a position update would pull the handle away
  // from the pointer. The time text still follows the state.
  if (!slider_->isSliderDown()) {
    // Silences the slider, so that no listener takes a state update for a seek by the user.
    QSignalBlocker block(slider_);
    slider_->setRange(0, std::max(length, 0));
    // The position is capped at the length: 31 s in a 30 s recording shows 30, and with no length
    // known yet the handle stays at 0.
    slider_->setValue(std::min(at, std::max(length, 0)));
  }
  time_->setText(timeText(s.position, s.duration));
  if (speed_ && speed_->text() != speedText(s.playbackSpeed)) {
    speed_->setText(speedText(s.playbackSpeed));
    speed_->update();
  }
  // The toast appears on entering the error status, not on each render while it lasts. A later
  // load that fails again shows it again, once the status has changed in between.
  if (s.status != lastStatus_ && s.status == AudioStatus::error && ports_.failureToast)
    ports_.failureToast(QString::fromLatin1(kFailedToLoad));
  lastStatus_ = s.status;
}

QString AudioPlayer::shownTime() const { return time_->text(); }

void AudioPlayer::togglePlay() {
  // Also covers calls from outside the button, since the method is public: without loaded media, a
  // finished set-up or a player, nothing happens.
  if (!bloc_ || bloc_->state().status != AudioStatus::loaded || !initialised_ || !player_) return;
  // The bloc's state decides, not the player, and it must be read before the event below is added.
  if (bloc_->state().isPlaying) player_->pause();
  else player_->play();
  if (mounted()) bloc_->add(AudioPlayPausePressed{});
}

void AudioPlayer::seekTo(int seconds) {
  if (!bloc_ || bloc_->state().status != AudioStatus::loaded || !initialised_ || !player_) return;
  // Widened to 64 bits before multiplying, as an int of milliseconds overflows after about 24
  // days. 90 s becomes 90000 ms.
  const std::chrono::milliseconds at(qint64(seconds) * 1000);
  player_->seek(at.count());
  if (mounted()) bloc_->add(AudioSeekRequested{at});
}

QWidget* AudioPlayer::speedDialog() const { return speedDialog_ ? speedDialog_->modal() : nullptr; }

void AudioPlayer::openSpeedDialog() {
  // Closing first keeps it to one dialog per row, even when this is called twice.
  closeSpeedDialog();
  QWidget* host = window();
  auto* overlay = new ModalOverlay(host);
  speedDialog_ = overlay;
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("playbackSpeedDialog"));
  card->setProperty("centred", true);
  card->setAutoFillBackground(true);
  QPalette pal = card->palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  card->setPalette(pal);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(24, 20, 24, 12);
  col->setSpacing(4);
  auto* title = ui::styledLabel(QStringLiteral("Playback Speed"), T::dialogTitle(), card);
  col->addWidget(title);
  // The speed is captured by value, because the loop variable is gone by the time an entry is
  // clicked. Entries are named after their text, such as "speed_1.5x".
  for (double speed : kSpeeds) {
    auto* entry = new TextEntry(speedText(speed), card);
    entry->setObjectName(QStringLiteral("speed_") + speedText(speed));
    connect(entry, &QAbstractButton::clicked, this, [this, speed] { chooseSpeed(speed); });
    col->addWidget(entry);
  }
  overlay->setOnBarrierTap([this] { closeSpeedDialog(); });
  overlay->showModal(card);
}

// The player changes first and the bloc is told afterwards, as with the other controls. The
// analytics event is sent for each choice, also when the speed stays the same, but only if it has
// a name.
void AudioPlayer::chooseSpeed(double speed) {
  if (!params_.speedAnalyticsEvent.isEmpty() && ports_.track) ports_.track(params_.speedAnalyticsEvent);
  if (player_) player_->setSpeed(speed);
  if (mounted() && bloc_) bloc_->add(AudioSpeedChanged{speed});
  closeSpeedDialog();
}

void AudioPlayer::closeSpeedDialog() {
  // speedDialog_ is a QPointer, so it is already null here if the overlay was destroyed elsewhere,
  // for example together with its window.
  if (speedDialog_) {
    speedDialog_->hideModal();
    // Deleted later rather than at once, because chooseSpeed gets here from inside the click of
    // one of the dialog's own entries.
    speedDialog_->deleteLater();
  }
  // Cleared by hand so that speedDialog() answers null right away, not only after the delayed
  // deletion.
  speedDialog_.clear();
}

}  // namespace audio_player
