#pragma once
// The program's calling side on the local stack, made as the program makes it: the call
// manager with a media engine (the program's own unless a test gives another), registered
// over the stack's secure WebSocket as the demo user. Calls go through the manager's own
// path (call manager -> call session -> engine, with the program's constraints).

#include "app/call_wiring.h"
#include "core/coro/lifetime.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "stack_run.h"

#include <QFile>

#include <memory>

namespace kqtest {

// A secret the stack made at its first start (secrets/<name>).
inline QString stackSecret(const StackRun& stack, const QString& name) {
  QFile f(stack.state() + QStringLiteral("/secrets/") + name);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

class ProgramPhone {
 public:
  explicit ProgramPhone(std::unique_ptr<webrtc::WebRtcEngine> engine = app::makeProgramEngine())
      : engine_(std::move(engine)), cm_(std::make_unique<sip::CallManager>()) {
    sip::CallManager::setInstanceForTests(cm_.get());
    cm_->setWebRtcEngine(engine_.get());
    cm_->iceServers = Json::array();  // no internet here
  }
  ~ProgramPhone() {
    cm_->terminateCalls();
    waitUntil([&] { return cm_->calls().empty(); }, 5000);
    if (cm_->ua()) cm_->stop();
    pump(20);
    sip::CallManager::setInstanceForTests(nullptr);
    cm_.reset();
    engine_.reset();
  }
  ProgramPhone(const ProgramPhone&) = delete;
  ProgramPhone& operator=(const ProgramPhone&) = delete;

  sip::CallManager& manager() { return *cm_; }
  webrtc::WebRtcEngine& engine() { return *engine_; }

  // Registers as the demo user at the stack this process uses (useStackSettings).
  bool registerDemo(const StackRun& stack) {
    bool started = false, done = false;
    core::spawn(
        [](sip::CallManager* m, sip::CallManagerConfig c, bool* out, bool* finished) -> QCoro::Task<> {
          *out = co_await m->startWithConfig(c);
          *finished = true;
        }(cm_.get(),
          sip::CallManagerConfig{qEnvironmentVariable("KQ_SIP_WEBSOCKET_URL"), "demo", stackSecret(stack, QStringLiteral("sip_password")),
                                 "WSS", sip::TransportType::WS, std::nullopt, std::nullopt, "1.0.0"},
          &started, &done),
        "start");
    return waitUntil([&] { return done; }, 35000) && started;
  }

  // Places a call as the keypad does; the call once the far end answered, else null.
  std::shared_ptr<sip::Call> dial(const QString& number, int answerWithinMs = 20000) {
    core::spawn(cm_->call(Json{{"number", number.toStdString()}}).then([](bool) {}), "call");
    std::shared_ptr<sip::Call> call;
    const bool answered = waitUntil(
        [&] {
          call = cm_->activeCall();
          return call && call->session && call->session->isEstablished();
        },
        answerWithinMs);
    return answered ? call : nullptr;
  }

  // Answers the first incoming call that rings within the time; the call once
  // established, else null.
  std::shared_ptr<sip::Call> answerIncoming(int ringsWithinMs = 20000) {
    std::shared_ptr<sip::Call> call;
    if (!waitUntil(
            [&] {
              call = cm_->activeCall();
              return call && call->session && call->direction == sip::CallDirectionEnum::INBOUND;
            },
            ringsWithinMs))
      return nullptr;
    core::spawn(call->answer(cm_->_answerOptions()), "answer");
    return waitUntil([&] { return call->session->isEstablished(); }, 10000) ? call : nullptr;
  }

 private:
  std::unique_ptr<webrtc::WebRtcEngine> engine_;
  std::unique_ptr<sip::CallManager> cm_;
};

}  // namespace kqtest
