// The program's composition of the call views: every port the views read is filled
// (the later features' read interfaces keep their neutral defaults), the KEYPAD tab's
// registry builds the real views, and the badge layer over the pages is the call
// badge overlay.

#include "../components/ui_fixture.h"

#include "app/in_call_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/badge_overlay_container.h"
#include "core/ports/unfilled.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/widgets/badges/call_badge_overlay.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"
#include "features/dial/presentation/widgets/in_call/in_call_views.h"

namespace {

class InCallWiring : public kqtest::UiTest {
 protected:
  void TearDown() override {
    dial::unregisterInCallViews();
    BadgeOverlayContainer::setCallBadgeOverlay({});
    UiTest::TearDown();
  }
};

TEST_F(InCallWiring, FillsEveryPortAndRegistersTheViewsAndTheBadgeLayer) {
  app::wireInCallViews();
  const dial::InCallPorts& ports = dial::InCallPorts::program();
  const QStringList empty = core::ports::unfilled(ports);
  EXPECT_EQ(empty, QStringList()) << empty.join(u',').toStdString();
  // The recording source is filled (its holder is made on first use).
  EXPECT_FALSE(ports.recording.isNull());
  // The drop button opens the drop holder's sheet.
  EXPECT_TRUE(ports.showVoicemailDrop);
  // A monitoring leg is left through the monitor/whisper/barge holder.
  EXPECT_TRUE(ports.mwbHangUp);
  // A port forgotten is listed.
  dial::InCallPorts missing = ports;
  missing.queueNameByCallId = {};
  EXPECT_EQ(core::ports::unfilled(missing), QStringList{"queueNameByCallId"});

  dial::DialPageState connected;
  connected.facts = {dial::DialStateKind::CallConnectedState, 1, false, true};
  for (auto [kind, name] : {std::pair(dial::DialViewKind::callConnected, "callConnected"),
                            std::pair(dial::DialViewKind::callConnecting, "callConnecting"),
                            std::pair(dial::DialViewKind::callInboundWhileIncall, "callInboundWhileIncall"),
                            std::pair(dial::DialViewKind::callInboundNotificationConnecting,
                                      "callInboundNotificationConnecting")}) {
    std::unique_ptr<QWidget> view(dial::DialViewRegistry::build(kind, connected, nullptr, window.get()));
    EXPECT_EQ(view->objectName(), QString::fromLatin1(name));
  }

  bloc::BottomNavCubit tabs;
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  bloc::AppBloc appBloc(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
  BadgeOverlayContainer box(new QWidget, &appBloc, window.get());
  EXPECT_NE(qobject_cast<dial::CallBadgeOverlay*>(box.callBadgeLayer()), nullptr);
}

// The recording holder follows the calls from the moment the KEYPAD page is built, not
// from the first call view: a call whose ready-to-record event came before its view
// was built went unrecorded.
TEST_F(InCallWiring, TheKeypadPageProvidesTheRecordingHolderWhenItIsBuilt) {
  struct CountingSource final : dial::CallRecordingSource {
    dial::CallRecordingStatus status() const override { return dial::CallRecordingStatus::INITIAL; }
    bool recordingAllowed() const override { return false; }
    bool pauseResumePermitted() const override { return false; }
    void pause(const dial::CallPtr&) override {}
    void resume(const dial::CallPtr&) override {}
    void provide() override { ++provided; }
    int provided = 0;
  } source;
  dial::InCallPorts& ports = dial::InCallPorts::program();
  const auto kept = ports.recording;
  ports.recording = QPointer<dial::CallRecordingSource>(&source);
  {
    std::unique_ptr<QWidget> root(dial::makeProgramDialPadRoot(window.get()));
    EXPECT_EQ(source.provided, 1);
  }
  ports.recording = kept;
}

}  // namespace
