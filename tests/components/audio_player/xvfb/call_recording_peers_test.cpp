// CALL RECORDING of the call details page against real peers on a real X server: the
// recording link answered with a file nginx serves over TLS, libmpv opening it into a
// private PulseAudio server, and the summary asked for once, as soon as the player has
// told the recording's length; playing it moves the position on.

#include "../../../features/call_details/call_details_fakes.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "cache/audio_cache.h"
#include "components/audio_player/widgets/audio_player.h"
#include "features/call_details/presentation/pages/call_details_root.h"
#include "features/call_details/presentation/widgets/call_recording_widget.h"
#include "features/call_details/presentation/widgets/details_section_title_widget.h"
#include "nginx_peer.h"
#include "platform/media_player/kq_media_player.h"
#include "pulse_server.h"
#include "temp_home.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslConfiguration>

namespace {

using kqtest::waitUntil;
using namespace call_details;
using namespace call_details::testing;
using namespace std::chrono_literals;

// Follows one recording from its link to moving playback, with an nginx and a PulseAudio server
// started for the test. SetUp puts an mp3 on nginx, makes Qt and the player accept nginx's
// certificate authority, and fills the player ports that the page uses. The test scripts the
// repository's answers, builds the page, then waits in turn for the loaded player, the length, the
// summary and a later position. The ports, Qt's TLS configuration and the player's CA file are
// shared by the whole process, so TearDown destroys the page first and then puts them back.
class CallRecordingPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
    ASSERT_TRUE(nginx.started()) << nginx.log().toStdString();
    // The sink has to exist before the next line can make it the default; a negative result counts
    // as failure.
    ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")), 0);
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);
    QFile sound(QStringLiteral(KQ_SOURCE_DIR "/src/resources/assets/audio/ringtone.mp3"));
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
    ASSERT_TRUE(nginx.put(QStringLiteral("recordings/ucd-7.mp3"), sound.readAll()));
    // The authority is added to a copy, so savedSsl stays as it was and TearDown can set it back
    // unchanged.
    savedSsl = QSslConfiguration::defaultConfiguration();
    QSslConfiguration conf = savedSsl;
    conf.addCaCertificates(nginx.caFile());
    QSslConfiguration::setDefaultConfiguration(conf);
    // libmpv opens the link itself and does not read Qt's default configuration, so it is given
    // the same CA file separately.
    KqMediaPlayer::setDefaultTlsCaFile(nginx.caFile());
    // The program's player ports, as the recording section takes them.
    savedPorts = audio_player::AudioPlayerPorts::program();
    // This is a reference to the shared ports, so the assignments below change what the page will
    // use; the copy on the line above must come first.
    auto& p = audio_player::AudioPlayerPorts::program();
    p.createPlayer = [] { return KqMediaPlayer::createMediaPlayer(); };
    p.cachedFile = [](QUrl url) { return audio_cache::lookUp(url); };
    p.storeInCache = [](QUrl url, const QObject* row) { return audio_cache::store(url, row); };
    p.track = [](const QString&) {};
    // Failures are collected rather than shown, and the test ends by expecting none. The lambda
    // holds the fixture, so it must not stay in the shared ports once the fixture is gone.
    p.failureToast = [this](const QString& t) { toasts << t; };
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
  }
  void TearDown() override {
    root.reset();
    audio_player::AudioPlayerPorts::program() = savedPorts;
    QSslConfiguration::setDefaultConfiguration(savedSsl);
    KqMediaPlayer::setDefaultTlsCaFile(QString());
  }

  kqtest::TempHome home;
  kqtest::PulseServer pulse;
  kqtest::NginxPeer nginx;
  QSslConfiguration savedSsl;
  audio_player::AudioPlayerPorts savedPorts;
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  // Declared after tabs, feeds and net, whose addresses it is given, so it is destroyed before
  // them.
  std::unique_ptr<bloc::AppBloc> app;
  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  auth::UserSettings settings;
  auth::Company company;
  std::unique_ptr<CallDetailsRoot> root;
  QStringList toasts;
};

TEST_F(CallRecordingPeers, TheRecordingPlaysAndTheSummaryIsAskedOnceItsLengthIsKnown) {
  repo->recordingAnswers = {nginx.url(QStringLiteral("/recordings/ucd-7.mp3"))};
  repo->summaryAnswers = {summaryWith(QStringLiteral("COMPLETED"), QStringLiteral("Done."))};
  // Slow enough to see that nothing was asked before the length came.
  repo->summaryDelay = 200ms;
  switchesOn(settings, company);
  CallDetailsPorts b;
  b.user = userSource(&settings, &company);
  CallDetailsScreenPorts s;
  s.sections.companyCallSummaryEnabled = [] { return true; };
  entities::Call call;
  call.id = QStringLiteral("ucd-7");
  call.callId = QStringLiteral("sess-7");
  call.status = QStringLiteral("COMPLETED");
  call.typeName = QStringLiteral("ExternalCall");
  const Json extra{{"id", "ucd-7"}, {"isQueueCall", false}, {"call_data", call.toJson()}};
  auto args = std::make_shared<CallDetailsArguments>(CallDetailsArguments::fromExtra(extra));
  root = std::make_unique<CallDetailsRoot>(app.get(), args, std::move(b), std::move(s), CallDetailsUseCase(repo));
  root->resize(400, 700);
  root->show();

  AudioPlayer* player = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    auto* section = root->findChild<CallRecordingWidget*>();
    // The section may not exist yet, or may not hold an AudioPlayer yet; either leaves player null
    // and the wait goes on.
    player = section ? qobject_cast<AudioPlayer*>(section->playerView()) : nullptr;
    return player && player->bloc()->state().status == audio_player::AudioStatus::loaded;
  }, 20s)) << toasts.join(u' ').toStdString() << nginx.log().toStdString();
  // The player's loaded state and the page's own note of the length are separate states, so each
  // gets its own wait.
  ASSERT_TRUE(waitUntil([&] { return root->bloc().hasAudioDuration; }, 10s));
  const double length = root->bloc().state().audioDuration;
  EXPECT_GT(length, 0);
  // The expected text comes from the widget's own formatter, so the check holds whatever the
  // length of the mp3.
  EXPECT_EQ(root->findChild<CallRecordingWidget*>()->titleRow()->subtitle(), CallRecordingWidget::getCallDuration(length));
  EXPECT_TRUE(root->bloc().isRecordingAvailable);
  ASSERT_TRUE(waitUntil([&] { return root->bloc().callSummary.summary == QStringLiteral("Done."); }, 10s));
  // Counted only after the summary has arrived, so a repeated request made up to then would show
  // as 2.
  EXPECT_EQ(repo->summaryTimes.size(), 1u) << "the summary is asked once";
  EXPECT_FALSE(nginx.requestsFor(QStringLiteral("/recordings/ucd-7.mp3")).isEmpty());

  player->togglePlay();
  EXPECT_TRUE(waitUntil([&] { return player->bloc()->state().position.count() >= 300; }, 15s));
  EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u' ').toStdString();
}

}  // namespace
