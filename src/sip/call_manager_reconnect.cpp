// Recovery of live calls after the transport reconnected (network change, server
// restart), and the two audio-device operations that act on live calls.
//
// The desktop engine's audio pipeline does not resume by itself after the
// network moved under it: every call is renegotiated (restarting ICE when the
// connection is gone), ICE is given time to come back, restarted once more when
// it does not, and the audio tracks are toggled on both sides at the end.

#include "sip/call_manager.h"

#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "sip/connectivity_source.h"
#include "sip/logger.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "platform/webrtc/media_devices.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/webrtc_engine.h"

#include <QRegularExpression>

namespace sip {

namespace {

using namespace std::chrono_literals;
using webrtc::IceConnectionState;

void info(const QString& text) { logger().i(text); }
void warn(const QString& text) { logger().w(text); }
QString flagText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

std::optional<IceConnectionState> iceStateOf(const Call& call) {
  if (const auto* pc = call.peerConnection()) return pc->iceConnectionState();
  return std::nullopt;
}

QString iceText(const std::optional<IceConnectionState>& s) {
  return s ? webrtc::toText(*s) : QStringLiteral("null");
}

QCoro::Task<bool> waitForIce(std::shared_ptr<Call> call) {
  if (!call->session) co_return false;
  const auto session = call->session;
  co_return co_await session->waitForIceConnected();
}

}  // namespace

// ---- reconnection ----------------------------------------------------------------------

void CallManager::handleReconnectToCall() {
  const qint64 now = core::time::monotonicMillis();
  if (lastReconnectAt && now - *lastReconnectAt < kReconnectDebounceMs) {
    info(QStringLiteral("CallManager handleReconnectToCall - Debouncing reconnection (") +
         QString::number(now - *lastReconnectAt) + QStringLiteral("ms since last, limit ") +
         QString::number(kReconnectDebounceMs) + QStringLiteral("ms)"));
    return;
  }
  lastReconnectAt = now;
  const bool networkLost = std::exchange(networkLostSinceReconnect, false);
  if (!hasActiveCalls()) return;

  info(QStringLiteral("CallManager handleReconnectToCall - Handling reconnection for active calls"));
  info(QStringLiteral("CallManager handleReconnectToCall - Last known public IP: ") +
       lastPublicIp.value_or(QStringLiteral("null")));

  // A copy: a call may end (and leave the map) while the others are handled.
  const auto calls = calls_;
  for (const auto& [id, call] : calls) {
    const auto state = iceStateOf(*call);
    info(QStringLiteral("CallManager handleReconnectToCall - Call ") + id + QStringLiteral(" ICE state: ") +
         iceText(state));
    bool iceRestart = state && (*state == IceConnectionState::Failed ||
                                *state == IceConnectionState::Disconnected ||
                                *state == IceConnectionState::Closed);
    // After a network loss the local address may be another: the engine has not
    // necessarily noticed yet, and without new credentials ICE never looks again.
    if (networkLost && state && !iceRestart) {
      info(QStringLiteral("CallManager handleReconnectToCall - The network was lost since the last reconnection, "
                          "restarting ICE although it reports ") + iceText(state));
      iceRestart = true;
    }
    if (state && (*state == IceConnectionState::Connected || *state == IceConnectionState::Completed))
      info(QStringLiteral("CallManager handleReconnectToCall - ICE connected, renegotiating anyway for the "
                          "desktop audio pipeline"));
    info(QStringLiteral("Attempting to renegotiate call: ") + id + QStringLiteral(", iceRestart: ") +
         flagText(iceRestart));
    const std::weak_ptr<bool> alive = alive_;
    renegotiate(
        call,
        [this, alive, call, iceRestart](const std::shared_ptr<IncomingResponse>& response) {
          if (!alive.lock() || !*alive.lock()) return;
          info(QStringLiteral("Call renegotiation after reconnect completed for ") + call->id);
          if (response) _checkForIpChangeInResponse(*response);
          core::spawn(_refreshAudioAfterReconnection(call, iceRestart), "CallManager refresh audio");
        },
        iceRestart);
  }
}

void CallManager::renegotiate(const std::shared_ptr<Call>& call,
                              std::function<void(const std::shared_ptr<IncomingResponse>&)> done, bool iceRestart) {
  if (!call || !call->session) return;
  // The fresh offer is sendrecv: a held call is put back on hold before anyone
  // hears of the outcome.
  const bool wasOnHold = call->isOnHold();
  const std::weak_ptr<Call> weakCall = call;
  call->session->renegotiate(
      [weakCall, wasOnHold, done = std::move(done)](const std::shared_ptr<IncomingResponse>& response) {
        if (const auto c = weakCall.lock(); c && wasOnHold) c->hold();
        if (done) done(response);
      },
      iceRestart, FreshMediaOptions{});
}

QCoro::Task<void> CallManager::_refreshAudioAfterReconnection(std::shared_ptr<Call> call, bool iceRestart) {
  const std::weak_ptr<bool> aliveWeak = alive_;
  const auto alive = [&aliveWeak] {
    const auto a = aliveWeak.lock();
    return a && *a;
  };
  info(QStringLiteral("CallManager: _refreshAudioAfterReconnection - Refreshing audio for call ") + call->id +
       QStringLiteral(", iceRestart: ") + flagText(iceRestart));

  const bool connected = co_await waitForIce(call);
  if (!alive()) co_return;
  if (connected) {
    if (iceRestart) {
      // The DTLS handshake of the new ICE pair needs a moment before audio flows.
      co_await core::time::sleep(500ms);
      if (!alive()) co_return;
      if (iceStateOf(*call) == IceConnectionState::Connected) {
        for (int i = 0; i < 5; ++i) {
          co_await core::time::sleep(100ms);
          if (!alive()) co_return;
          if (iceStateOf(*call) == IceConnectionState::Completed) break;
        }
      }
    }
  } else {
    const auto state = iceStateOf(*call);
    warn(QStringLiteral("CallManager: _refreshAudioAfterReconnection - ICE not connected after 5s, state: ") +
         iceText(state));
    if (state == IceConnectionState::Checking) {
      warn(QStringLiteral("CallManager: ICE still checking - the local address may have changed, the NAT may be "
                          "symmetric, or no TURN server is available"));
      if (lastPublicIp) info(QStringLiteral("CallManager: Last known public IP was: ") + *lastPublicIp);
      const bool second = co_await waitForIce(call);
      if (!alive()) co_return;
      if (second) {
        _performAudioRefresh(call);
        co_return;
      }
      const auto now = iceStateOf(*call);
      if (now == IceConnectionState::Checking || now == IceConnectionState::Failed) {
        co_await _attemptIceRestart(call);
        if (!alive()) co_return;
      }
    } else if (state == IceConnectionState::Failed) {
      co_await _attemptIceRestart(call);
      if (!alive()) co_return;
    } else if (state == IceConnectionState::Disconnected) {
      const bool again = co_await waitForIce(call);
      if (!alive()) co_return;
      if (!again) {
        co_await _attemptIceRestart(call);
        if (!alive()) co_return;
      }
    }
    warn(QStringLiteral("CallManager: _refreshAudioAfterReconnection - Proceeding with audio refresh despite ICE "
                        "issues"));
  }
  _performAudioRefresh(call);
}

QCoro::Task<void> CallManager::_attemptIceRestart(std::shared_ptr<Call> call) {
  const std::weak_ptr<bool> aliveWeak = alive_;
  try {
    info(QStringLiteral("CallManager: _attemptIceRestart - Initiating ICE restart for call ") + call->id);
    if (!call->session || !call->session->isReadyToReOffer()) {
      info(QStringLiteral("CallManager: _attemptIceRestart - Session not ready for re-offer, skipping ICE restart"));
      co_return;
    }
    info(QStringLiteral("CallManager: _attemptIceRestart - Sending re-INVITE with ICE restart"));
    renegotiate(
        call,
        [this, aliveWeak](const std::shared_ptr<IncomingResponse>& response) {
          const auto a = aliveWeak.lock();
          if (!a || !*a) return;
          info(QStringLiteral("CallManager: _attemptIceRestart - ICE restart renegotiation completed"));
          if (response) _checkForIpChangeInResponse(*response);
        },
        true);
    co_await core::time::sleep(3s);
    const auto a = aliveWeak.lock();
    if (!a || !*a) co_return;
    info(QStringLiteral("CallManager: _attemptIceRestart - Post-restart ICE state: ") + iceText(iceStateOf(*call)));
  } catch (const std::exception& e) {
    info(QStringLiteral("CallManager: _attemptIceRestart - Error during ICE restart: ") + QString::fromUtf8(e.what()));
  }
}

void CallManager::_performAudioRefresh(const std::shared_ptr<Call>& call) {
  if (!call->session) return;
  // The session puts a muted or held call's tracks back to silent after the toggle.
  core::spawn([](std::shared_ptr<RTCSession> session) -> QCoro::Task<> {
    co_await session->refreshAudioTracks();
  }(call->session), "CallManager audio refresh");
  const std::weak_ptr<Call> weakCall = call;
  later(500ms, [this, weakCall] {
    const auto c = weakCall.lock();
    if (!c) return;
    info(QStringLiteral("CallManager: _refreshAudioAfterReconnection - Re-applying speaker settings"));
    _reapplyRemoteAudioStreams(c);
  });
}

void CallManager::_reapplyRemoteAudioStreams(const std::shared_ptr<Call>& call) {
  try {
    auto* pc = call->peerConnection();
    if (!pc) {
      info(QStringLiteral("CallManager: _reapplyRemoteAudioStreams - No connection, skipping"));
      return;
    }
    // The engine carries the far end's audio as one stream of tracks.
    const auto tracks = pc->remoteTracks();
    const int streams = tracks.isEmpty() ? 0 : 1;
    info(QStringLiteral("CallManager: _reapplyRemoteAudioStreams - Found ") + QString::number(streams) +
         QStringLiteral(" remote streams"));
    if (streams) {
      info(QStringLiteral("CallManager: _reapplyRemoteAudioStreams - Stream has ") + QString::number(tracks.size()) +
           QStringLiteral(" audio tracks"));
      for (const auto& track : tracks) {
        if (!track) continue;
        if (!track->enabled()) {
          info(QStringLiteral("CallManager: _reapplyRemoteAudioStreams - Enabling disabled track ") + track->id());
          track->setEnabled(true);
        }
        info(QStringLiteral("CallManager: _reapplyRemoteAudioStreams - Toggling track ") + track->id() +
             QStringLiteral(" to refresh audio"));
        track->setEnabled(false);
        track->setEnabled(true);
      }
    }
    info(QStringLiteral("CallManager: _reapplyRemoteAudioStreams - Completed audio refresh"));
  } catch (const std::exception& e) {
    info(QStringLiteral("CallManager: _reapplyRemoteAudioStreams - Error: ") + QString::fromUtf8(e.what()));
  }
}

void CallManager::watchConnectivityForReconnect() {
  QObject::disconnect(connectivityWatch_);
  if (!connectivity_) return;
  connectivityWatch_ = QObject::connect(connectivity_.data(), &ConnectivitySource::statusChanged, context_.get(),
                                        [this](bool online) {
                                          if (!online) networkLostSinceReconnect = true;
                                        });
}

// ---- the public address the server sees ------------------------------------------------

void CallManager::_checkForIpChangeInResponse(const IncomingResponse& response) {
  try {
    auto via = response.getHeader(QStringLiteral("via"));
    if (!via || via->isEmpty()) via = response.getHeader(QStringLiteral("Via"));
    if (!via || via->isEmpty()) return;
    static const QRegularExpression received(QStringLiteral("received=([^;,\\s]+)"));
    static const QRegularExpression rport(QStringLiteral("rport=(\\d+)"));
    const auto r = received.match(*via);
    if (!r.hasMatch()) return;
    const QString address = r.captured(1);
    const auto p = rport.match(*via);
    const std::optional<QString> port = p.hasMatch() ? std::optional<QString>(p.captured(1)) : std::nullopt;
    if (hasPublicIpChanged(address)) {
      warn(QStringLiteral("CallManager: ⚠️ Public IP change detected in response"));
      warn(QStringLiteral("CallManager: Old IP: ") + *lastPublicIp + QStringLiteral(" → New IP: ") + address +
           QLatin1Char(':') + port.value_or(QString()));
      warn(QStringLiteral("CallManager: ICE may fail across the change without a TURN server"));
    }
    updatePublicIpFromVia(address, port);
  } catch (const std::exception& e) {
    info(QStringLiteral("CallManager: Error parsing Via header for IP change detection: ") +
         QString::fromUtf8(e.what()));
  }
}

void CallManager::updatePublicIpFromVia(const QString& ip, const std::optional<QString>& port) {
  if (ip.isEmpty()) return;
  if (lastPublicIp && *lastPublicIp != ip) {
    warn(QStringLiteral("CallManager: Public IP changed: ") + *lastPublicIp + QStringLiteral(" → ") + ip);
    warn(QStringLiteral("CallManager: ICE may fail without a TURN server"));
  }
  const bool first = !lastPublicIp;
  lastPublicIp = ip;
  lastPublicPort = port;
  if (first)
    info(QStringLiteral("CallManager: Public IP from Via: ") + ip + QLatin1Char(':') +
         port.value_or(QStringLiteral("null")));
}

bool CallManager::hasPublicIpChanged(const QString& ip) const { return lastPublicIp && *lastPublicIp != ip; }

// ---- audio devices -----------------------------------------------------------------------

QCoro::Task<bool> CallManager::switchInputDevice(QString deviceId) {
  try {
    auto* pc = callList.empty() ? nullptr : callList.front()->peerConnection();
    if (!pc) throw std::runtime_error("No active RTCPeerConnection found");
    webrtc::SenderPtr sender;
    for (const auto& s : pc->senders())
      if (s && s->track() && s->track()->kind() == QLatin1String("audio")) {
        sender = s;
        break;
      }
    if (!sender) throw std::runtime_error("No audio sender found in connection");
    const auto oldTrack = sender->track();
    const bool wasEnabled = oldTrack ? oldTrack->enabled() : true;
    if (!engine_) throw std::runtime_error("No WebRTC engine");
    auto& devices = engine_->mediaDevices();
    QString selectionError;
    try {
      // The engine takes any id; one it does not list is a failed selection.
      bool known = false;
      for (const auto& d : devices.enumerateDevices())
        if (d.kind == QLatin1String("audioinput") && d.deviceId == deviceId) known = true;
      if (!known) throw std::runtime_error(("Unknown input device: " + deviceId).toStdString());
      if (oldTrack) oldTrack->setEnabled(false);
      devices.selectAudioInput(deviceId);
      if (oldTrack) oldTrack->setEnabled(wasEnabled);
      info(QStringLiteral("CallManager: switchInputDevice - Selected input device ") + deviceId);
    } catch (const std::exception& e) {
      if (oldTrack) oldTrack->setEnabled(wasEnabled);
      selectionError = QString::fromUtf8(e.what());
    }
    if (!selectionError.isEmpty()) {
      info(QStringLiteral("CallManager: switchInputDevice - Selecting the device failed: ") + selectionError +
           QStringLiteral(", falling back to the default microphone"));
      webrtc::AudioConstraints constraints;
      constraints.deviceId = QStringLiteral("default");
      const webrtc::MediaStream stream = co_await devices.getUserMedia(constraints);
      const auto tracks = stream.audioTracks();
      if (tracks.isEmpty() || !tracks.front()) throw std::runtime_error("Default microphone gave no audio track");
      const auto fresh = tracks.front();
      sender->replaceTrack(fresh);
      if (oldTrack && oldTrack != fresh) oldTrack->stop();
      fresh->setEnabled(wasEnabled);
      for (const auto& t : tracks)
        if (t && t != fresh) t->stop();
      info(QStringLiteral("Windows: fallback replaceTrack(default) succeeded"));
    }
    co_return true;
  } catch (const std::exception& e) {
    info(QStringLiteral("Error switching input device: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

QCoro::Task<bool> CallManager::setOutputVolume(double volume) {
  try {
    for (const auto& [id, call] : calls_) {
      auto* pc = call->peerConnection();
      if (!pc) continue;
      for (const auto& track : pc->remoteTracks()) {
        if (!track) continue;
        track->setVolume(volume);
        info(QStringLiteral("Setting output volume ") + QString::number(volume) +
             QStringLiteral(" on remote track: ") + track->id());
      }
    }
    info(QStringLiteral("Successfully set WebRTC output volume: ") + QString::number(volume));
    co_return true;
  } catch (const std::exception& e) {
    info(QStringLiteral("Error setting WebRTC output volume: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

}  // namespace sip
