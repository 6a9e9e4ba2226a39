#pragma once
// `co_await GatheringDone(pc)`: resumes when the connection's ICE gathering is complete
// (at once when it already is), for the benchmarks that time a call's steps.

#include "platform/webrtc/peer_connection.h"

#include <QObject>
#include <coroutine>

namespace kqtest {

class GatheringDone {
 public:
  explicit GatheringDone(webrtc::PeerConnection& pc) : pc_(pc) {}
  bool await_ready() const { return pc_.iceGatheringState() == webrtc::IceGatheringState::Complete; }
  void await_suspend(std::coroutine_handle<> h) {
    connection_ = QObject::connect(&pc_, &webrtc::PeerConnection::iceGatheringStateChanged,
                                   [this, h](webrtc::IceGatheringState s) {
                                     if (s != webrtc::IceGatheringState::Complete) return;
                                     QObject::disconnect(connection_);
                                     h.resume();
                                   });
  }
  void await_resume() const {}

 private:
  webrtc::PeerConnection& pc_;
  QMetaObject::Connection connection_;
};

}  // namespace kqtest
