#pragma once
// A call between two engines of one process, negotiated as the call sessions do it: the
// offer and the answer each sent once its candidates are gathered into it.

#include "loop_wait.h"
#include "platform/webrtc/media_devices.h"
#include "platform/webrtc/peer_connection.h"

#include "core/coro/lifetime.h"
#include "core/time/clock.h"

#include <QCoro/QCoroTask>

namespace kqtest {

// Until the connection has gathered its candidates (at most 3 s).
inline QCoro::Task<> gathered(webrtc::PeerConnection& pc) {
  for (int i = 0; i < 100 && pc.iceGatheringState() != webrtc::IceGatheringState::Complete; ++i)
    co_await core::time::sleep(std::chrono::milliseconds(30));
}

// `caller` offers what it has been given to send, `answerer` answers.
inline QCoro::Task<> negotiateDirectly(webrtc::PeerConnection& caller, webrtc::PeerConnection& answerer) {
  const webrtc::OfferOptions options;
  const auto offer = co_await caller.createOffer(options);
  co_await caller.setLocalDescription(offer);
  co_await gathered(caller);
  const auto fullOffer = *caller.localDescription();
  co_await answerer.setRemoteDescription(fullOffer);
  const auto answer = co_await answerer.createAnswer();
  co_await answerer.setLocalDescription(answer);
  co_await gathered(answerer);
  const auto fullAnswer = *answerer.localDescription();
  co_await caller.setRemoteDescription(fullAnswer);
}

// `caller` takes the microphone `constraints` name from `devices` and calls `answerer`,
// the loop kept running until that is done: the error, or nothing.
inline QString callDirectly(webrtc::MediaDevices& devices, const webrtc::AudioConstraints& constraints,
                            webrtc::PeerConnection& caller, webrtc::PeerConnection& answerer) {
  bool negotiated = false;
  QString error;
  auto body = [&]() -> QCoro::Task<> {
    try {
      auto stream = co_await devices.getUserMedia(constraints);
      caller.addTrack(stream.tracks.first(), {stream.id});
      co_await negotiateDirectly(caller, answerer);
      negotiated = true;
    } catch (const webrtc::WebRtcError& e) {
      error = e.message();
    }
  };
  core::spawn(body());
  if (!spinUntil([&] { return negotiated || !error.isEmpty(); }, 10000)) return QStringLiteral("no answer in 10 s");
  return error;
}

}  // namespace kqtest
