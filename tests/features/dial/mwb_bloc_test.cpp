// The monitor/whisper/barge holder over a scripted back end on the virtual clock:
// every answer passes through SUCCESS or FAILED to INITIAL, a failed switch keeps the
// mode, leaving when the back end does not end the session hangs the leg up here, the
// input of each mode, and answers that arrive out of order.

// GCC 12 reports the tables' optional answers as maybe uninitialised; they are not.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "core/time/virtual_clock.h"
#include "features/dial/presentation/blocs/mwb/mwb_bloc.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace mwb;
using namespace std::chrono_literals;
using Mode = sip::MonitorWhisperBargeMode;

// One scripted reply, an immediate and empty one by default. The tables fill it by position, as in
// {ok(), false, 50ms}, so the order of the fields has to stay result, throws, delay.
struct Answer {
  std::optional<graphql::GenericStringValueResult> result{};
  bool throws = false;
  std::chrono::milliseconds delay{0};
};
Answer none(bool throws = false) {
  Answer a;
  a.throws = throws;
  return a;
}

// Shared by the fixture and the repositories the bloc works through: a test queues answers here,
// and each request takes one from the front and leaves its participant in the matching list.
struct Backend {
  std::deque<Answer> modify, stop;
  std::vector<sip::MwbParticipant> modified, stopped;
};

class FakeRepository final : public MWBRepository {
 public:
  explicit FakeRepository(std::shared_ptr<Backend> b) : b_(std::move(b)) {}
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> modifyMWB(sip::MwbParticipant p) override {
    b_->modified.push_back(p);
    // The answer is taken before the first suspension, so overlapping requests get theirs in the
    // order they were made, whatever the delays are.
    const Answer a = next(b_->modify);
    // A zero delay skips the sleep, so the coroutine ends without suspending; SwitchAnswers
    // depends on this, as it checks the states without moving the clock.
    if (a.delay.count() > 0) co_await core::time::sleep(a.delay);
    if (a.throws) throw std::runtime_error("network down");
    co_return a.result;
  }
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> hangUpMWB(sip::MwbParticipant p) override {
    b_->stopped.push_back(p);
    const Answer a = next(b_->stop);
    if (a.delay.count() > 0) co_await core::time::sleep(a.delay);
    // Thrown after the sleep, so a scripted error also arrives late: with 50ms it surfaces only
    // once the clock has moved that far.
    if (a.throws) throw std::runtime_error("network down");
    co_return a.result;
  }

 private:
  static Answer next(std::deque<Answer>& q) {
    // A request nobody scripted gets the default answer, no result and no error, instead of
    // reading an empty queue.
    if (q.empty()) return {};
    Answer a = q.front();
    q.pop_front();
    return a;
  }
  std::shared_ptr<Backend> b_;
};

graphql::GenericStringValueResult ok() {
  graphql::GenericStringValueResult r;
  r.success = true;
  return r;
}
// Without a message the error list is present but empty, which is the case where the bloc has to
// fall back to its own words.
graphql::GenericStringValueResult refused(std::optional<QString> message) {
  graphql::GenericStringValueResult r;
  r.success = false;
  r.errors = std::vector<graphql::ResultError>{};
  if (message) {
    r.errors->push_back(graphql::ResultError{});
    r.errors->back().message = *message;
  }
  return r;
}

sip::MwbParticipant participant(Mode m) { return sip::MwbParticipant{QStringLiteral("m1"), QStringLiteral("d1"), m}; }

// Holds one bloc for a whole test, so state carries over between table rows. The clock is declared
// before the bloc and therefore outlives it, since members are destroyed in reverse order.
class MwbBlocTest : public ::testing::Test {
 protected:
  MwbBlocTest() {
    MWBPorts p;
    // The lambda copies the shared pointer, so every use case gets a new repository but reads the
    // same script.
    p.useCase = [b = backend] { return std::make_shared<MWBUseCase>(std::make_shared<FakeRepository>(b)); };
    p.hangUpLeg = [this](std::shared_ptr<sip::Call> c) { hungUp.push_back(c); };
    p.showHangUpFailure = [this](const QString& m) { told << m; };
    bloc = std::make_unique<MWBBloc>(std::move(p));
    // Listening does not deliver the current state: seen stays empty until the bloc emits
    // something, and the tests below count on that.
    bloc->listen(&ctx, [this](const MWBState& s) { seen.push_back(s); });
  }
  std::vector<MWBEnum> statuses() const {
    std::vector<MWBEnum> out;
    for (const auto& s : seen) out.push_back(s.status);
    return out;
  }
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  std::shared_ptr<Backend> backend = std::make_shared<Backend>();
  std::vector<std::shared_ptr<sip::Call>> hungUp;
  QStringList told;  // refusals told once the leg has gone
  std::vector<MWBState> seen;
  QObject ctx;
  std::unique_ptr<MWBBloc> bloc;
};

TEST_F(MwbBlocTest, SwitchAnswers) {
  struct Case {
    const char* what;
    Answer answer;
    std::vector<MWBEnum> statuses;
    QString message;
    bool participantTaken;
  };
  // The success has to come first: it gives the bloc a participant, and the four failures after it
  // then show that a failed switch does not take it away.
  const Case cases[] = {
      {"success", {ok()}, {MWBEnum::SUCCESS, MWBEnum::INITIAL}, QString(), true},
      {"refused", {refused(QStringLiteral("Not allowed"))}, {MWBEnum::FAILED, MWBEnum::INITIAL}, "Not allowed", false},
      {"refused without words", {refused(std::nullopt)}, {MWBEnum::FAILED, MWBEnum::INITIAL}, "Please Try again.", false},
      {"no answer", none(), {MWBEnum::FAILED, MWBEnum::INITIAL}, "Please Try again.", false},
      {"request error", none(true), {MWBEnum::FAILED, MWBEnum::INITIAL}, "Please Try again.", false},
  };
  for (const auto& c : cases) {
    seen.clear();
    backend->modify.push_back(c.answer);
    // Copied before the event, because the last check compares against what the bloc held
    // beforehand. In the "refused" row participantTaken is false but before.hasParticipant is
    // true, so a participant is still expected.
    const MWBState before = bloc->state();
    bloc->add(MWBSwitchModeEvent{participant(Mode::WHISPER)});
    EXPECT_EQ(statuses(), c.statuses) << c.what;
    ASSERT_FALSE(seen.empty());
    if (c.statuses.front() == MWBEnum::FAILED) {
      EXPECT_EQ(seen.front().errorMessage, c.message) << c.what;
    }
    EXPECT_EQ(seen.back().hasParticipant, c.participantTaken || before.hasParticipant) << c.what;
    if (c.participantTaken) {
      EXPECT_EQ(seen.front().mwbParticipant.mode, Mode::WHISPER) << c.what;
    }
  }
  EXPECT_TRUE(hungUp.empty());  // switching never ends the leg
}

// The end button ends the leg here at once, whatever the back end answers and however
// long it takes: a leg whose far end died is never ended by the platform.
TEST_F(MwbBlocTest, LeavingHangsTheLegUpAtOnceAndTellsTheBackEndsRefusal) {
  auto call = std::make_shared<sip::Call>(QStringLiteral("leg"), nullptr, true);
  struct Case {
    const char* what;
    Answer answer;
    std::vector<MWBEnum> statuses;
    QString message;
  };
  // Each answer takes 50ms, which leaves a moment in which the request is out but unanswered; the
  // hang-up is checked in that moment.
  const Case cases[] = {
      {"stopped", {ok(), false, 50ms}, {MWBEnum::INITIAL}, QString()},
      {"refused", {refused(QStringLiteral("Session unknown")), false, 50ms}, {MWBEnum::FAILED, MWBEnum::INITIAL}, "Session unknown"},
      {"refused without words", {refused(std::nullopt), false, 50ms}, {MWBEnum::FAILED, MWBEnum::INITIAL}, "Please Try again."},
      {"request error", {std::nullopt, true, 50ms}, {MWBEnum::FAILED, MWBEnum::INITIAL}, "Please Try again."},
  };
  for (const auto& c : cases) {
    seen.clear();
    hungUp.clear();
    told.clear();
    backend->stop.push_back(c.answer);
    bloc->add(MWBHangUpEvent{participant(Mode::MONITOR), call});
    // An assertion, because the next line reads the first element.
    ASSERT_EQ(hungUp.size(), 1u) << c.what << ": not before the back end answers";
    EXPECT_EQ(hungUp[0], call);
    EXPECT_TRUE(seen.empty()) << c.what;
    clock.advance(50ms);
    // A success whose state equals the one shown emits nothing new.
    if (c.statuses.size() > 1 || !seen.empty()) {
      EXPECT_EQ(statuses(), c.statuses) << c.what;
    }
    if (c.statuses.front() == MWBEnum::FAILED) {
      EXPECT_EQ(seen.front().errorMessage, c.message) << c.what;
    }
    // The refusal is expected through the port as well as in the state, since the leg has already
    // gone by then; a success tells nothing.
    EXPECT_EQ(told, c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.what;
    EXPECT_EQ(hungUp.size(), 1u) << c.what << ": the leg is ended once";
  }
}

TEST_F(MwbBlocTest, LeavingThatGetsNoAnswerInTimeIsToldAsAFailure) {
  auto call = std::make_shared<sip::Call>(QStringLiteral("leg"), nullptr, true);
  // The success is scripted for 30s, well after the bloc gives up at 10s: nothing has been emitted
  // at 9999ms, and one more millisecond brings the failure. The final advance goes to 40s, past
  // the late success.
  backend->stop.push_back({ok(), false, 30s});
  bloc->add(MWBHangUpEvent{participant(Mode::BARGE), call});
  ASSERT_EQ(hungUp.size(), 1u);
  EXPECT_EQ(hungUp[0], call);
  clock.advance(9999ms);
  EXPECT_TRUE(seen.empty());
  clock.advance(1ms);
  EXPECT_EQ(statuses(), (std::vector<MWBEnum>{MWBEnum::FAILED, MWBEnum::INITIAL}));
  EXPECT_EQ(seen.front().errorMessage, QStringLiteral("Please Try again."));
  EXPECT_EQ(told, QStringList{"Please Try again."});
  // The late answer changes nothing.
  clock.advance(30s);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(hungUp.size(), 1u);
}

TEST_F(MwbBlocTest, EachModeGoesOutByNameAndUnknownOnesListenOnly) {
  struct Case {
    Mode mode;
    const char* wire;
  };
  // The value 7 lies outside the named modes and has to go out as MONITOR, the mode that does not
  // speak into the call.
  const Case cases[] = {{Mode::MONITOR, "MONITOR"}, {Mode::WHISPER, "WHISPER"}, {Mode::BARGE, "BARGE"},
                        {static_cast<Mode>(7), "MONITOR"}};
  for (const auto& c : cases) {
    const graphql::InputMWBInput input = mwbInputOf(participant(c.mode));
    EXPECT_EQ(input.toWireJson()["mode"], c.wire);
    EXPECT_EQ(input.toWireJson()["destCallId"], "d1");
    EXPECT_EQ(input.toWireJson()["managerId"], "m1");
    EXPECT_FALSE(input.toWireJson().contains("callerId"));
  }
  // With a null manager id the key may be left out or be a JSON null; both are accepted, and the
  // dump shows what was sent if neither holds.
  const Json noManager = mwbInputOf(sip::MwbParticipant{QString(), QStringLiteral("d1"), Mode::BARGE}).toWireJson();
  EXPECT_TRUE(!noManager.contains("managerId") || noManager["managerId"].is_null()) << noManager.dump();
}

TEST_F(MwbBlocTest, AnswersOutOfOrderAreShownAsTheyArrive) {
  // The first request, WHISPER, gets the refusal at 300ms and the second, BARGE, the success at
  // 100ms, so the answers come back in reverse order.
  backend->modify.push_back({refused(QStringLiteral("slow refusal")), false, 300ms});
  backend->modify.push_back({ok(), false, 100ms});
  bloc->add(MWBSwitchModeEvent{participant(Mode::WHISPER)});
  bloc->add(MWBSwitchModeEvent{participant(Mode::BARGE)});
  EXPECT_TRUE(seen.empty());
  clock.advance(100ms);
  EXPECT_EQ(statuses(), (std::vector<MWBEnum>{MWBEnum::SUCCESS, MWBEnum::INITIAL}));
  EXPECT_EQ(bloc->state().mwbParticipant.mode, Mode::BARGE);
  // Reaches 300ms in total, when the refusal of the older request arrives and is still shown.
  clock.advance(200ms);
  EXPECT_EQ(statuses(), (std::vector<MWBEnum>{MWBEnum::SUCCESS, MWBEnum::INITIAL, MWBEnum::FAILED, MWBEnum::INITIAL}));
  // The late refusal names its failure and leaves the participant of the last success.
  EXPECT_EQ(seen[2].errorMessage, QStringLiteral("slow refusal"));
  EXPECT_EQ(bloc->state().mwbParticipant.mode, Mode::BARGE);
}

}  // namespace
