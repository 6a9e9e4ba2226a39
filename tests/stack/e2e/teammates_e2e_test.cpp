// The colleagues of ./run.sh's demo seed end to end, on a real X server: the demo
// account signed in, the home shell's colleague list synchronising the seed's
// colleagues into the teammates file and their presence into the presence map, then
// the COLLEAGUE DETAILS of "Echo Colleague" (extension 600) opened by its route, its
// picture from the stack's media server, and its call button calling the echo, which
// answers.

#include "app/call_wiring.h"
#include "app/root_view.h"
#include "app/teammate_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "components/app_button.h"
#include "features/contacts/domain/presence_source.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "features/contacts/presentation/pages/teammate_details_screen.h"
#include "features/contacts/presentation/widgets/teammate_avatar.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

using kqtest::kDemoPassword;
using kqtest::screenshot;
using kqtest::waitUntil;

using TeammatesEndToEnd = kqtest::StackClientTest;

QStringList storedIds() {
  QStringList out;
  for (const auto& r : app_storage::AppStorage::instance().getTeammates().list()) out << r.id();
  out.sort();
  return out;
}

std::optional<entities::Teammate> storedTeammate(const char* id) {
  const auto found = app_storage::AppStorage::instance().getTeammates().where(
      object_db::Filter::equals(QStringLiteral("id"), QString::fromLatin1(id)));
  if (found.count() == 0) return std::nullopt;
  return found.first().toTeammate();
}

TEST_F(TeammatesEndToEnd, TheDemoColleaguesArriveWithPresenceAndEchoColleagueIsCalledFromItsDetails) {
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto location = [&] { return root->router()->location(); };
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);

    ASSERT_TRUE(signIn(root));

    // The shell's list was asked to load when the home screen opened: the seed's eight
    // colleagues and Echo Colleague land in the file, their presence in the map.
    const QStringList want{"teammate-1102", "teammate-1103", "teammate-1104", "teammate-1105", "teammate-1106",
                           "teammate-1107", "teammate-1108", "teammate-1109", "teammate-echo"};
    ASSERT_TRUE(waitUntil([&] { return storedIds() == want; }, 30000)) << storedIds().join(u',').toStdString() << "\n"
                                                                        << said();
    contacts::TeammateBloc* list = app::shellTeammateBloc();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->state().isLoaded() && list->state().teammates.size() == 9; }, 30000));
    auto& presence = app::programPresenceSource();
    using S = entities::TeammatePresenceStatus;
    ASSERT_TRUE(waitUntil([&] { return presence.statusOf(QStringLiteral("teammate-echo")) == S::AVAILABLE; }, 20000))
        << said();
    EXPECT_EQ(presence.statusOf(QStringLiteral("teammate-1103")), S::BUSY);
    EXPECT_EQ(presence.statusOf(QStringLiteral("teammate-1105")), S::OFFLINE);
    EXPECT_EQ(presence.statusOf(QStringLiteral("teammate-1104")), S::NONE);  // away
    // The list follows the map: every listed colleague carries its status.
    ASSERT_TRUE(waitUntil([&] {
      for (const auto& t : list->state().teammates)
        if (t.id == QStringLiteral("teammate-echo")) return t.presenceStatus == S::AVAILABLE;
      return false;
    }, 10000));

    // COLLEAGUE DETAILS of Echo Colleague, opened as the colleagues tab opens it.
    const auto echo = storedTeammate("teammate-echo");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->extension, QStringLiteral("600"));
    root->router()->push(QStringLiteral("/contacts/teammate-details"), Json{{"teammate-details", echo->toJson()}});
    contacts::TeammateDetailsScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = window.findChild<contacts::TeammateDetailsScreen*>()) && screen->callButton(); }, 10000))
        << said();
    auto* avatar = screen->findChild<contacts::TeammateAvatar*>();
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(waitUntil([&] { return avatar->hasPicture(); }, 10000)) << "the picture over https from the stack";
    EXPECT_EQ(avatar->status(), S::AVAILABLE);
    waitUntil([] { return false; }, 600);  // the page has slid in
    screenshot(&window, QStringLiteral("teammate-details-echo-colleague"));

    ASSERT_TRUE(registered(calls));
    QTest::mouseClick(screen->callButton(), Qt::LeftButton);
    ASSERT_TRUE(established(calls));
    const bloc::CallPtr call = calls.callList.front();
    EXPECT_TRUE(call->remote_identity().contains(QStringLiteral("600"))) << call->remote_identity().toStdString();
    EXPECT_EQ(location(), QStringLiteral("/dialpad")) << "the keypad tab shows the call";
    waitUntil([] { return false; }, 800);
    screenshot(&window, QStringLiteral("teammate-details-call-connected"));
    session->callBloc().add(bloc::OnHangupCallEvent(call));
    EXPECT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 10000)) << said();
  }
  app::setCallEngineFactory({});
  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
}

}  // namespace
