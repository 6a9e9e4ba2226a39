/*
 * Serves the call-kit method channels on the desktop. The application's calls arrive in handle,
 * which picks a branch by method name, plays tones or sound files, or updates the call state, and
 * answers with JSON or throws a platform error. Changes to a call are reported back through
 * raiseAction on the event channel. Separate player slots keep the keypad, ring, cue, ping and
 * file sounds independent, while the chosen outputs are remembered between calls.
 */
#include "platform/call_kit/desktop_call_kit_plugin.h"

#include "loggers/log_output.h"
#include "platform/assets/asset_resolver.h"
#include "platform/call_kit/call_kit_settings.h"
#include "platform/call_kit/tone_player.h"
#include "platform/media_player/kq_media_player.h"

#include <QDir>
#include <QFileInfo>

namespace call_kit {
namespace {

// A value of the wrong type counts as absent, so callers need to handle only one kind of missing
// argument.
std::optional<QString> text(const Json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  return core::qstr(*it);
}

// Only a real JSON boolean counts: 1 or "true" gives none, and the caller's default applies.
std::optional<bool> flag(const Json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// An empty string passes; only a missing or non-text value throws.
QString requireText(const Json& arguments, const char* key) {
  auto v = text(arguments, key);
  if (!v) throw PlatformError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("\"%1\" is required").arg(key));
  return *v;
}

// What to play: a packaged sound named with or without its "assets/" folder (or
// as an asset URI), else the file itself, which the media player plays only from
// the application's own folders.
std::optional<QString> soundUri(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QString& scheme = resources::AssetResolver::kAssetScheme;
  const QString name = path.startsWith(scheme) ? path.mid(scheme.size()) : path;
  if (!QFileInfo(name).isAbsolute()) {
    for (const QString& candidate : {name, QStringLiteral("assets/") + name})
      if (resources::AssetResolver::resolve(candidate)) return scheme + candidate;
    return std::nullopt;
  }
  if (QFileInfo(name).isFile()) return name;
  return std::nullopt;
}

}  // namespace

// Creates the channels and installs the native handlers. Both capture this, which is why the
// destructor takes them off again.
DesktopCallKitPlugin::DesktopCallKitPlugin(QObject* parent)
    : QObject(parent),
      methods_(makeInProcessMethodChannel(kMethodChannelName)),
      polling_(makeInProcessMethodChannel(kPollingChannelName)),
      events_(new EventChannel(kEventChannelName, this)) {
  methods_.native->setMethodCallHandler(
      [this](QString method, Json arguments) { return handle(std::move(method), std::move(arguments)); });
  // The polling channel accepts one method, by which the application reports that its callback is
  // ready; other names are answered as not implemented.
  polling_.native->setMethodCallHandler([this](QString method, Json) -> QCoro::Task<Json> {
    if (method == QLatin1String("pollingCallbackReady")) {
      pollingReady_ = true;
      co_return Json();
    }
    throw MissingPluginError(method, kPollingChannelName);
  });
}

DesktopCallKitPlugin::~DesktopCallKitPlugin() {
  methods_.native->setMethodCallHandler(nullptr);
  polling_.native->setMethodCallHandler(nullptr);
}

// Made on first use and never deleted, so its destructor does not run during program exit. As a
// QObject it belongs to the thread that makes the first call.
DesktopCallKitPlugin& DesktopCallKitPlugin::instance() {
  static DesktopCallKitPlugin* plugin = new DesktopCallKitPlugin();
  return *plugin;
}

// With the default prefix, ACTION_CALL_ENDED is sent as
// "com.kestrelio.softphone.kestrelio_kit.ACTION_CALL_ENDED". A body that is not an object is
// replaced by an empty one, so listeners can count on an object.
void DesktopCallKitPlugin::raiseAction(const QString& action, const Json& body) {
  Json payload = Json::object();
  payload["event"] = core::toJson(eventIdentifier(action));
  payload["body"] = body.is_object() ? body : Json::object();
  events_->send(payload);
}

// Asks the application, over the polling channel, to start polling for a call. Delivery failures
// are logged and turned into false rather than thrown at the caller.
QCoro::Task<bool> DesktopCallKitPlugin::requestCallConnectorPolling(QString uuid, QString callId,
                                                                    std::optional<QString> interactionId) {
  Json arguments = Json::object();
  arguments["uuid"] = core::toJson(uuid);
  arguments["callId"] = core::toJson(callId);
  // The key is sent even without an interaction id, as an explicit null.
  arguments["interactionId"] = interactionId ? core::toJson(*interactionId) : Json(nullptr);
  try {
    co_await polling_.native->invokeMethod(QStringLiteral("startCallConnectorPolling"), std::move(arguments));
    co_return true;
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("KestrelioKit plug-in: polling request not delivered: ") +
                       QString::fromUtf8(e.what()));
    co_return false;
  }
}

// Queues a call for getFirstPendingCallData; anything but a JSON object is dropped silently.
void DesktopCallKitPlugin::addPendingCall(const Json& callData) {
  if (callData.is_object()) pending_.push_back(callData);
}

// Returns a copy, or none for an id that no speaker or hold call has recorded or that endCall has
// removed.
std::optional<DesktopCallKitPlugin::CallState> DesktopCallKitPlugin::callState(const QString& id) const {
  const auto it = calls_.find(id);
  if (it == calls_.end()) return std::nullopt;
  return *it;
}

bool DesktopCallKitPlugin::isRinging() const { return ring_ && ring_->isPlaying(); }
bool DesktopCallKitPlugin::isDtmfPlaying() const { return dtmf_ && dtmf_->isPlaying(); }
bool DesktopCallKitPlugin::isMp3Playing() const { return mp3_ != nullptr; }

// Creates the slot's player on first use, so an unused kind of tone has none.
TonePlayer& DesktopCallKitPlugin::voice(std::unique_ptr<TonePlayer>& slot) {
  if (!slot) slot = std::make_unique<TonePlayer>();
  return *slot;
}

// Throws before the caller assigns anything, so an unknown device leaves the earlier choice in
// force.
OutputDevice DesktopCallKitPlugin::requireOutput(const Json& arguments, const char* key) {
  const QString description = requireText(arguments, key);
  auto device = OutputDevices::findByDescription(description);
  if (!device)
    throw PlatformError(QStringLiteral("DEVICE_NOT_FOUND"), QStringLiteral("No audio output named \"%1\"").arg(description));
  return *device;
}

// Method and arguments are taken by value so that the coroutine owns them. An exception thrown in
// a branch is kept in the task and reaches whoever awaits it.
QCoro::Task<Json> DesktopCallKitPlugin::handle(QString method, Json arguments) {
  auto playTone = [this](std::unique_ptr<TonePlayer>& slot, TonePattern pattern,
                         const std::optional<OutputDevice>& output) {
    if (!voice(slot).play(std::move(pattern), output))
      throw PlatformError(QStringLiteral("AUDIO_UNAVAILABLE"), QStringLiteral("No audio output could be opened"));
  };

  if (method == QLatin1String("startDTMFTone")) {
    const QString digit = requireText(arguments, "digit");
    auto pattern = tones::dtmf(digit);
    // Rejected before any player is created or touched.
    if (!pattern) throw PlatformError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Not a keypad key: ") + digit);
    playTone(dtmf_, std::move(*pattern), dtmfOutput_);
    co_return Json();
  }
  if (method == QLatin1String("stopDTMFTone")) {
    if (dtmf_) dtmf_->stop();
    co_return Json();
  }
  // Stopping a tone keeps its player for the next key; this destroys the player. The chosen output
  // stays, and the next tone creates a new player.
  if (method == QLatin1String("cleanupDTMF")) {
    dtmf_.reset();
    co_return Json();
  }
  if (method == QLatin1String("setDTMFOutputDevice")) {
    OutputDevice device = requireOutput(arguments, "deviceName");
    dtmfOutput_ = device;
    Json answer = Json::object();
    answer["success"] = true;
    answer["deviceName"] = core::toJson(device.description);
    answer["isBluetooth"] = device.isBluetooth;
    co_return answer;
  }
  if (method == QLatin1String("startRing")) {
    const QString locale = requireText(arguments, "locale");
    TonePattern pattern;
    // The locale is matched as this exact text, so a bare "US" is refused.
    if (locale == QLatin1String("RingLocale.US"))
      pattern = tones::ringbackUs();
    else if (locale == QLatin1String("RingLocale.UK"))
      pattern = tones::ringbackUk();
    else
      throw PlatformError(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Unknown ring locale: ") + locale);
    playTone(ring_, std::move(pattern), ringOutput_);
    co_return Json();
  }
  if (method == QLatin1String("stopRing")) {
    if (ring_) ring_->stop();
    co_return Json();
  }
  if (method == QLatin1String("setRingAudioOutput")) {
    // This choice also serves the error, call-waiting and reconnection tones, and is the fallback
    // for playMp3.
    ringOutput_ = requireOutput(arguments, "outputDevice");
    co_return Json();
  }
  if (method == QLatin1String("playErrorTone")) {
    // The error and call-waiting tones share one slot, apart from the ring, so neither takes over
    // the ring's player.
    playTone(cue_, tones::error(), ringOutput_);
    co_return Json();
  }
  if (method == QLatin1String("playCallWaitingTone")) {
    playTone(cue_, tones::callWaiting(), ringOutput_);
    co_return Json();
  }
  if (method == QLatin1String("startReconnectionPing")) {
    playTone(ping_, tones::reconnectionPing(), ringOutput_);
    co_return Json();
  }
  if (method == QLatin1String("stopReconnectionPing")) {
    if (ping_) ping_->stop();
    co_return Json();
  }
  if (method == QLatin1String("playMp3")) co_return playMp3(arguments);
  if (method == QLatin1String("stopMp3")) {
    mp3_.reset();
    co_return Json();
  }
  if (method == QLatin1String("setSpeaker")) {
    const QString id = requireText(arguments, "id");
    const bool enabled = flag(arguments, "isEnabled").value_or(false);
    // Indexing creates the entry for an id not seen before, so the call need not be announced
    // first. A missing isEnabled counts as off.
    calls_[id].speaker = enabled;
    Json body = Json::object();
    body["id"] = core::toJson(id);
    body["uuidv5"] = core::toJson(id);
    body["isEnabled"] = enabled;
    // Passed on only when the caller gave it, so listeners can tell an absent flag from false.
    if (auto fromApp = flag(arguments, "speakerFromApp")) body["speakerFromApp"] = *fromApp;
    raiseAction(QStringLiteral("ACTION_CALL_TOGGLE_SPEAKER"), body);
    co_return Json();
  }
  if (method == QLatin1String("holdCall")) {
    const QString id = requireText(arguments, "id");
    const bool onHold = flag(arguments, "isOnHold").value_or(false);
    // Works as for the speaker: the state is stored first, so a listener that asks for it on the
    // event sees the new value.
    calls_[id].onHold = onHold;
    Json body = Json::object();
    body["id"] = core::toJson(id);
    body["uuidv5"] = core::toJson(id);
    body["isOnHold"] = onHold;
    if (auto fromApp = flag(arguments, "holdFromApp")) body["holdFromApp"] = *fromApp;
    raiseAction(QStringLiteral("ACTION_CALL_TOGGLE_HOLD"), body);
    co_return Json();
  }
  if (method == QLatin1String("endCall")) {
    // The event carries the caller's arguments along. Without an id no stored state changes, but
    // the event is still raised.
    Json body = arguments.is_object() ? arguments : Json::object();
    if (auto id = text(arguments, "id")) {
      calls_.remove(*id);
      // A waiting call may be known by either identifier, so {"id": "a", "uuidv5": "b"} is removed
      // by ending "a" or "b".
      pending_.removeIf([&id](const Json& call) { return text(call, "id") == id || text(call, "uuidv5") == id; });
      // A uuidv5 from the caller is kept; otherwise the id stands in for it.
      if (!body.contains("uuidv5")) body["uuidv5"] = core::toJson(*id);
    }
    raiseAction(QStringLiteral("ACTION_CALL_ENDED"), body);
    co_return Json();
  }
  if (method == QLatin1String("verifyMicrophoneAfterWebRTC")) co_return Json(OutputDevices::hasInput());
  if (method == QLatin1String("prepareAudioSession")) co_return Json();
  if (method == QLatin1String("getFirstPendingCallData")) {
    // Reading does not remove the call: it is returned again until endCall names it. An empty list
    // answers null.
    if (pending_.isEmpty()) co_return Json();
    // A copy: co_return would move out of the list.
    Json first = pending_.first();
    co_return first;
  }
  throw MissingPluginError(method, kMethodChannelName);
}

// Starts a sound file in place of the current one. The player is kept in mp3_ only after it has
// opened the file, so a failure on the way leaves none.
Json DesktopCallKitPlugin::playMp3(const Json& arguments) {
  const QString path = requireText(arguments, "filePath");
  const auto file = soundUri(path);
  if (!file) throw PlatformError(QStringLiteral("FILE_NOT_FOUND"), QStringLiteral("No sound file at ") + path);
  // The named output, else the ring output, else the system default.
  QString description = text(arguments, "deviceOutput").value_or(QString());
  if (description.isEmpty() && ringOutput_) description = ringOutput_->description;

  // The old player goes only after the file is found: a bad path leaves it in place, whereas a
  // later failure does not bring it back.
  mp3_.reset();
  auto player = KqMediaPlayer::createMediaPlayer();
  if (!player) throw PlatformError(QStringLiteral("AUDIO_UNAVAILABLE"), QStringLiteral("The media player did not start"));
  if (!description.isEmpty()) {
    // The output is known by its description but the player selects by name, so its device list is
    // searched. A requested device that is not found or not accepted is an error, with no fall
    // back to the default.
    bool chosen = false;
    for (const auto& d : player->audioDevices())
      if (d.description == description) chosen = player->setAudioDevice(d.name);
    if (!chosen)
      throw PlatformError(QStringLiteral("DEVICE_NOT_FOUND"), QStringLiteral("No audio output named \"%1\"").arg(description));
  }
  const double volume = arguments.is_object() && arguments.contains("volume") && arguments["volume"].is_number()
                            ? arguments["volume"].get<double>()
                            : 1.0;
  // The argument runs from 0 to 1 and is scaled to 0 to 100: 0.5 gives 50, 2 is held at 100, and a
  // missing or non-numeric value gives 100.
  player->setVolume(std::clamp(volume, 0.0, 1.0) * 100.0);
  // Repeats unless the caller passes false for "loop".
  player->setLooping(flag(arguments, "loop").value_or(true));
  QString refusal;
  // Collects the player's own error text while opening. The handler refers to a local variable, so
  // it must be disconnected before this function returns.
  auto connection = QObject::connect(player.get(), &media::MediaPlayer::errorOccurred,
                                     [&refusal](const QString& message) { refusal = message; });
  const bool opened = player->open(Media{*file});
  QObject::disconnect(connection);
  if (!opened)
    throw PlatformError(QStringLiteral("PLAYBACK_FAILED"),
                        QStringLiteral("Cannot play ") + path + (refusal.isEmpty() ? QString() : QStringLiteral(": ") + refusal));
  mp3_ = std::move(player);
  return Json("playing");
}

}  // namespace call_kit
