// The registration keeping on the virtual clock: the retry ladder and its
// guards against a real call manager over fake sockets. A restart of the call
// manager shows as a new socket; its time is the time of the retry.

#include "sip/registration_manager.h"

#include "call_manager_fixture.h"
#include "core/lifecycle/manual_sleep_state.h"

namespace {

using namespace std::chrono_literals;
using core::lifecycle::DesktopLifecycleState;
using sip::RegistrationStateEnum;
using sip::TransportStateEnum;
using kqtest::sipLog;

class RegistrationManagerTest : public kqtest::CallManagerFixture {
 protected:
  void SetUp() override {
    CallManagerFixture::SetUp();
    rm = std::make_unique<sip::RegistrationManager>();
    sip::RegistrationManager::setInstanceForTests(rm.get());
    rm->setCallManager(cm.get());
    rm->setConnectivity(&net);
    rm->setSleepSource(&sleep);
    rm->setSignedInFlag(&signedIn);
    rm->setAppBloc(&online);
    sip::CallManagerStartHook hook;
    rm->installInto(hook);
    cm->setStartHook(std::move(hook));
  }
  void TearDown() override {
    sip::RegistrationManager::setInstanceForTests(nullptr);
    // The starts still waiting for a registration end by their time limit; a
    // coroutine still suspended when the managers go is never freed.
    rm->stop();
    clock.advance(31s);
    // Before the sleep source it listens to.
    rm.reset();
    CallManagerFixture::TearDown();
  }
  // Started and registered; the manager's own start one loop step later.
  void startKept() {
    startRegistered();
    clock.advance(0ms);
    ASSERT_FALSE(rm->isStopped);
    // Past the call manager's own guard against starts in quick succession.
    clock.advance(2s);
    sipLog().clear();
  }
  // Fails the REGISTER of the newest start; returns when the failure arrived.
  qint64 failNewestRegister() {
    socket().fireOpen();
    // Past the call manager's own guard against starts in quick succession.
    clock.advance(2000ms);
    const QString reg = sentStartingWith("REGISTER ");
    EXPECT_FALSE(reg.isEmpty());
    const qint64 at = clock.monotonicMillis();
    answer(reg, 403);
    return at;
  }
  std::size_t starts() const { return sockets.size(); }

  std::unique_ptr<sip::RegistrationManager> rm;
  core::lifecycle::ManualSleepStateSource sleep;
  core::lifecycle::ManualSignedInFlag signedIn{true};
  core::lifecycle::ManualOnlineEventSink online;
};

TEST_F(RegistrationManagerTest, TwelveFailuresClimbTheLadderAndTheThirteenthStops) {
  const auto first = kqtest::runTask(cm->startWithConfig(config()));
  clock.advance(0ms);
  const std::vector<qint64> expected{0, 2, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44};
  std::vector<qint64> delays;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::size_t before = starts();
    const qint64 failedAt = failNewestRegister();
    // Step a second at a time until the next start appears (at most 60 s).
    for (int s = 0; s <= 60 && starts() == before; ++s) clock.advance(s == 0 ? 0ms : 1000ms);
    ASSERT_EQ(starts(), before + 1) << "no retry after failure " << i + 1;
    delays.push_back((startTimes.back() - failedAt) / 1000);
    clock.advance(0ms);
  }
  EXPECT_EQ(delays, expected);
  EXPECT_EQ(rm->retryCount, 12);
  sipLog().clear();
  failNewestRegister();
  clock.advance(120s);
  EXPECT_EQ(starts(), expected.size() + 1);
  EXPECT_EQ(logCount("RegistrationManager: Max retry attempts reached (12/12"), 1);
}

TEST_F(RegistrationManagerTest, DuplicateTriggersWithinASecondOrWhileARetryWaitsAddNothing) {
  startKept();
  const std::size_t before = starts();
  // Two transport losses 999 ms apart: one decision, one restart.
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  clock.advance(999ms);
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  clock.advance(0ms);
  EXPECT_EQ(starts(), before + 1);
  EXPECT_EQ(rm->retryCount, 1);
  EXPECT_EQ(logCount("Is Redundant Registration - blocking duplicate attempt"), 1);

  // The restart fails: the second retry waits 2 s; a trigger meanwhile is refused.
  failNewestRegister();
  EXPECT_TRUE(rm->retryPending());
  EXPECT_EQ(rm->retryCount, 2);
  clock.advance(1200ms);
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  EXPECT_EQ(logCount("RegistrationManager: Already waiting for retry"), 1);
  EXPECT_EQ(rm->retryCount, 2);
  clock.advance(800ms);
  EXPECT_EQ(starts(), before + 2);
}

TEST_F(RegistrationManagerTest, ConnectivityLossCancelsTheRetryAndItsReturnKeepsTheCount) {
  startKept();
  const std::size_t before = starts();
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  clock.advance(0ms);
  failNewestRegister();
  ASSERT_TRUE(rm->retryPending());
  ASSERT_EQ(rm->retryCount, 2);
  net.setOnline(false);
  EXPECT_FALSE(rm->retryPending());
  clock.advance(30s);
  EXPECT_EQ(starts(), before + 1);
  EXPECT_EQ(rm->retryCount, 2);

  // The link goes too: offline with nothing connected, no decision passes.
  socket().fireClose();
  EXPECT_EQ(logCount("No internet connection detected, skipping registration retry"), 1);
  EXPECT_FALSE(rm->retryPending());
  ASSERT_EQ(starts(), before + 1);
  // Back: a new decision, at the count's own step (8 s).
  clock.advance(1s);
  net.setOnline(true);
  EXPECT_TRUE(rm->retryPending());
  EXPECT_EQ(rm->retryCount, 3);
  clock.advance(7999ms);
  EXPECT_EQ(starts(), before + 1);
  clock.advance(1ms);
  EXPECT_EQ(starts(), before + 2);
}

TEST_F(RegistrationManagerTest, FailOverExpiryResetsTheCountAndTriesAgain) {
  startKept();
  rm->retryCount = 12;  // the ladder is spent
  const std::size_t before = starts();
  // A start whose REGISTER is never answered.
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  EXPECT_EQ(logCount("Max retry attempts reached"), 1);
  EXPECT_EQ(starts(), before);
  const auto restart = kqtest::runTask(cm->restartWithStoredConfig(cm->endpoint));
  ASSERT_EQ(starts(), before + 1);
  ASSERT_TRUE(rm->failOverArmed());
  clock.advance(19999ms);
  EXPECT_EQ(starts(), before + 1);
  clock.advance(1ms);
  EXPECT_EQ(logCount("Registration timed out after a total of 20 seconds"), 1);
  EXPECT_EQ(starts(), before + 2);
  EXPECT_EQ(rm->retryCount, 1);
}

TEST_F(RegistrationManagerTest, ARegistrationStateCancelsTheFailOver) {
  const auto first = kqtest::runTask(cm->startWithConfig(config()));
  ASSERT_TRUE(rm->failOverArmed());
  socket().fireOpen();
  clock.advance(300ms);
  answer(sentStartingWith("REGISTER "), 200, "Contact: <" + cm->ua()->contact().uri->toString() + ">;expires=300\r\n");
  EXPECT_FALSE(rm->failOverArmed());
  const std::size_t before = starts();
  clock.advance(25s);
  EXPECT_EQ(starts(), before);
}

TEST_F(RegistrationManagerTest, SleepPausesARetryFiringAsleepUnregistersAndWakeRegisters) {
  startKept();
  const std::size_t before = starts();
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  clock.advance(0ms);
  // The restart registers; a later failure schedules a retry 2 s out.
  openAndAnswerRegister(200);
  ASSERT_EQ(rm->retryCount, 0);
  rm->retryCount = 1;
  clock.advance(1500ms);
  rm->registrationStateChanged({RegistrationStateEnum::REGISTRATION_FAILED, std::nullopt});
  ASSERT_TRUE(rm->retryPending());
  take();

  sleep.setState(DesktopLifecycleState::sleep);
  EXPECT_TRUE(rm->pauseRegistrationAttempts());
  EXPECT_TRUE(rm->isSleeping);
  clock.advance(1500ms);
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  EXPECT_EQ(logCount("Registration attempts paused, skipping retry"), 1);

  // The pending retry fires asleep: the contacts go, the call manager stays.
  clock.advance(1000ms);
  EXPECT_EQ(starts(), before + 1);
  const QString unregister = sentStartingWith("REGISTER ");
  ASSERT_FALSE(unregister.isEmpty());
  EXPECT_TRUE(unregister.contains("expires=0") || unregister.contains("Expires: 0")) << unregister.toStdString();
  answer(unregister, 200);
  clock.advance(5s);
  EXPECT_EQ(starts(), before + 1);
  ASSERT_FALSE(cm->ua()->isRegistered());

  // Wake: the pause ends and the existing user agent registers again.
  sleep.setState(DesktopLifecycleState::active);
  EXPECT_FALSE(rm->pauseRegistrationAttempts());
  EXPECT_FALSE(rm->isSleeping);
  clock.advance(300ms);
  const QString reg = sentStartingWith("REGISTER ");
  ASSERT_FALSE(reg.isEmpty());
  EXPECT_FALSE(reg.contains("expires=0"));
  EXPECT_EQ(starts(), before + 1);
}

TEST_F(RegistrationManagerTest, NothingRestartsAfterStop) {
  startKept();
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  clock.advance(0ms);
  failNewestRegister();
  ASSERT_TRUE(rm->retryPending());
  const std::size_t before = starts();
  cm->stopAndLogout();
  EXPECT_TRUE(rm->isStopped);
  EXPECT_EQ(sleep.listenerCount(), 0u);
  clock.advance(60s);
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  rm->registrationStateChanged({RegistrationStateEnum::REGISTRATION_FAILED, std::nullopt});
  rm->registrationStateChanged({RegistrationStateEnum::UNREGISTERED, std::nullopt});
  net.setOnline(false);
  net.setOnline(true);
  clock.advance(60s);
  EXPECT_EQ(starts(), before);
}

TEST_F(RegistrationManagerTest, TransportLossDuringACallDoesNotRetry) {
  startKept();
  const auto call = incoming("call-1");
  ASSERT_TRUE(call);
  establish(call, "call-1");
  // The monitor's view reaches only the registration manager here: the call's own
  // transport recovery is not under test.
  sip::ManualConnectivitySource monitor;
  rm->setConnectivity(&monitor);
  const std::size_t before = starts();
  sipLog().clear();
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  monitor.setOnline(false);
  monitor.setOnline(true);
  clock.advance(60s);
  EXPECT_EQ(starts(), before);
  EXPECT_EQ(rm->retryCount, 0);
  EXPECT_EQ(logCount("_shouldAttemptRetry"), 0);
}

TEST_F(RegistrationManagerTest, RegisteredSendsTheOnlineEventAndResetsTheCount) {
  startKept();
  EXPECT_EQ(online.count, 1);
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  clock.advance(0ms);
  failNewestRegister();
  ASSERT_EQ(rm->retryCount, 2);
  clock.advance(2s);
  openAndAnswerRegister(200);
  EXPECT_EQ(rm->retryCount, 0);
  EXPECT_EQ(online.count, 2);
}

TEST_F(RegistrationManagerTest, NotSignedInNothingIsTried) {
  startKept();
  signedIn.set(false);
  const std::size_t before = starts();
  rm->transportStateChanged({TransportStateEnum::DISCONNECTED, std::nullopt});
  rm->registrationStateChanged({RegistrationStateEnum::REGISTRATION_FAILED, std::nullopt});
  clock.advance(60s);
  EXPECT_EQ(starts(), before);
}

TEST_F(RegistrationManagerTest, AttemptsAreASecondApart) {
  startKept();
  rm->register_(true);
  clock.advance(0ms);
  const std::size_t afterFirst = starts();
  rm->registrationInProgress = false;
  cm->clearRegistering();
  clock.advance(999ms);
  rm->register_(true);
  EXPECT_EQ(logCount("Too soon since last registration attempt, blocking"), 1);
  EXPECT_EQ(starts(), afterFirst);
}

TEST_F(RegistrationManagerTest, EndpointChoice) {
  startKept();
  rm->endpointSetting = "wss://sip.example.net:19306/ws";
  EXPECT_EQ(rm->getEndpoint(true), "wss://sip.example.net:19306/ws");
  EXPECT_EQ(rm->getEndpoint(false), "wss://sip.example.com/ws");
  cm->endpoint.clear();
  EXPECT_EQ(rm->getEndpoint(false), "wss://sip.example.net:19306/ws");
}

}  // namespace
