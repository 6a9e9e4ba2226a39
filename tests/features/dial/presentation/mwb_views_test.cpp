// The monitor/whisper/barge leg's banner and grid over the holder and a scripted back
// end: the banner per mode, the current mode's tile sending nothing, MUTE and HOLD per
// mode, and a switch's answer (unmute, unhold and the new mode current; the refusal's
// toast with the mode kept).

#include "in_call_fixture.h"

#include "features/dial/presentation/blocs/mwb/mwb_bloc.h"
#include "features/dial/presentation/widgets/in_call/mwb_views.h"

using namespace kqtest;
using Mode = sip::MonitorWhisperBargeMode;

namespace {

// Runs the banner and the grid over one MWBBloc whose repository is scripted: a tap on a mode tile
// goes through the holder and the use case into modifyMWB, which records the participant and
// returns the preset answer. A test builds a call with leg(), shows widgets over it, then reads
// the repository's record, the sent events and the toasts. The answer must be set before the tap,
// because it is read when the request is made. Widgets and test share the call object, so a mode
// change is checked on the call itself.
class ScriptedMwb final : public mwb::MWBRepository {
 public:
  std::optional<graphql::GenericStringValueResult> answer;
  std::vector<sip::MwbParticipant> modified;
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> modifyMWB(sip::MwbParticipant p) override {
    modified.push_back(p);
    // Left unset, the answer is nullopt, which means no result at all rather than a refusal with
    // success false.
    const auto a = answer;
    co_return a;
  }
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> hangUpMWB(sip::MwbParticipant) override {
    const auto a = answer;
    co_return a;
  }
};

class MwbViewsTest : public InCallTest {
 protected:
  void SetUp() override {
    InCallTest::SetUp();
    mwb::MWBPorts p;
    // Use cases made here wrap the same repo, so a request lands in one record whichever use case
    // carried it.
    p.useCase = [this] { return std::make_shared<mwb::MWBUseCase>(repo); };
    p.hangUpLeg = [](std::shared_ptr<sip::Call>) {};
    holder = std::make_unique<mwb::MWBBloc>(std::move(p));
  }
  bloc::CallPtr leg(Mode m, bool muted = false, bool held = false) {
    dial::CallFacts f;
    f.isMwb = true;
    f.isMuted = muted;
    f.isOnHold = held;
    f.mwbParticipants = {sip::MwbParticipant{QStringLiteral("m1"), QStringLiteral("d1"), m}};
    auto c = call("leg", f);
    // The participant is put on the call as well as in the facts, because the switch tests read
    // the mode back from the call.
    c->mwbParticipants = f.mwbParticipants;
    return c;
  }
  std::shared_ptr<ScriptedMwb> repo = std::make_shared<ScriptedMwb>();
  std::unique_ptr<mwb::MWBBloc> holder;
  QStringList toasts;
};

TEST_F(MwbViewsTest, TheBannerSaysWhatTheSupervisorDoes) {
  struct Case {
    Mode mode;
    const char* text;
  };
  const Case cases[] = {{Mode::MONITOR, "You are monitoring this call"},
                        {Mode::WHISPER, "You are speaking to the agent"},
                        {Mode::BARGE, "You joined this call"}};
  for (const auto& c : cases) {
    auto* banner = show(new dial::MwbBanner(holder.get(), leg(c.mode)));
    EXPECT_EQ(banner->text(), QString::fromUtf8(c.text));
    delete banner;
  }
}

TEST_F(MwbViewsTest, TheCurrentModeSendsNothingAndMuteAndHoldFollowTheMode) {
  struct Case {
    Mode mode;
    bool muteActs, holdActs;
  };
  // Monitoring lets neither button act, whispering only MUTE, barging both. BARGE therefore
  // expects OnMuteCallEvent followed by OnHoldCallEvent, in the order of the taps.
  const Case cases[] = {{Mode::MONITOR, false, false}, {Mode::WHISPER, true, false}, {Mode::BARGE, true, true}};
  for (const auto& c : cases) {
    // Both records outlive a pass of the loop. Without the reset, the mute sent under WHISPER
    // would be counted again under BARGE.
    sent.clear();
    repo->modified.clear();
    auto* grid = show(new dial::MwbGrid(holder.get(), ports, leg(c.mode), [this](const QString& m) { toasts << m; }));
    const QString current = c.mode == Mode::MONITOR ? "MONITOR" : c.mode == Mode::WHISPER ? "WHISPER" : "BARGE";
    // The cast is unchecked, so the name must be that of a mode tile; the assertion below stops
    // only a missing button.
    auto* tile = static_cast<dial::MwbTile*>(grid->button(current));
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->isCurrent());
    tap(tile);
    EXPECT_TRUE(repo->modified.empty()) << current.toStdString();
    tap(grid->button(QStringLiteral("MUTE")));
    tap(grid->button(QStringLiteral("HOLD")));
    QStringList expected;
    if (c.muteActs) expected << QStringLiteral("OnMuteCallEvent");
    if (c.holdActs) expected << QStringLiteral("OnHoldCallEvent");
    EXPECT_EQ(sentNames(), expected) << current.toStdString();
    // The keypad is off in all three modes.
    EXPECT_FALSE(grid->button(QStringLiteral("KEYPAD"))->isEnabled());
    delete grid;
  }
}

TEST_F(MwbViewsTest, ASwitchThatSucceedsUnmutesUnholdsAndBecomesCurrent) {
  graphql::GenericStringValueResult ok;
  ok.success = true;
  repo->answer = ok;
  auto c = leg(Mode::MONITOR);
  auto* grid = show(new dial::MwbGrid(holder.get(), ports, c, [this](const QString& m) { toasts << m; }));
  auto* banner = show(new dial::MwbBanner(holder.get(), c));
  tap(grid->button(QStringLiteral("WHISPER")));
  // The answer comes back through a coroutine, so the results are read only after pending work has
  // run.
  settle();
  ASSERT_EQ(repo->modified.size(), 1u);
  EXPECT_EQ(repo->modified[0], (sip::MwbParticipant{QStringLiteral("m1"), QStringLiteral("d1"), Mode::WHISPER}));
  // The leg started neither muted nor held, yet both events are expected: the switch sends them
  // whatever the current flags are, unmute first.
  EXPECT_EQ(sentNames(), (QStringList{"OnUnmuteCallEvent", "OnUnholdCallEvent"}));
  EXPECT_EQ(c->mwbParticipants.front().mode, Mode::WHISPER);
  // The banner was built while the mode was MONITOR and is not rebuilt by the test, so the new
  // text shows that it follows the switch.
  EXPECT_EQ(banner->text(), QStringLiteral("You are speaking to the agent"));
  EXPECT_TRUE(static_cast<dial::MwbTile*>(grid->button(QStringLiteral("WHISPER")))->isCurrent());
  EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(MwbViewsTest, ARefusedSwitchIsToldAndTheModeStays) {
  graphql::GenericStringValueResult no;
  no.success = false;
  // The errors are an optional list, so it is created with one blank entry before the message is
  // filled in through front().
  no.errors = std::vector<graphql::ResultError>{graphql::ResultError{}};
  no.errors->front().message = QStringLiteral("Mode change refused");
  repo->answer = no;
  auto c = leg(Mode::MONITOR);
  auto* grid = show(new dial::MwbGrid(holder.get(), ports, c, [this](const QString& m) { toasts << m; }));
  tap(grid->button(QStringLiteral("BARGE")));
  settle();
  EXPECT_EQ(toasts, (QStringList{"Mode change refused"}));
  EXPECT_EQ(c->mwbParticipants.front().mode, Mode::MONITOR);
  // A refusal must leave the audio alone too: no unmute or unhold may go out before the back end
  // has agreed.
  EXPECT_TRUE(sent.empty());
}

}  // namespace
