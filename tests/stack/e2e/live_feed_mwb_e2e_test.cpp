// The demo administrator of ./run.sh on the local stack joins a teammate's call from the
// live feed: the LIVE FEED tab lists the seeded calls with their times ticking; Monitor
// on one, confirmed in its dialog, goes out as initiateMWB, and the stack rings the
// softphone with the monitoring leg (a SIPp caller through Kamailio with
// "X-Mwb-Destcallid" and "X-Mwb-Mode"). Answered, the call shows the amber banner and
// the MWB grid; WHISPER reaches modifyMWB, and the end button reaches stopMWB, after
// which the stack ends the leg (SIPp's BYE). The stack runs as a normal user.
#include "app/call_wiring.h"
#include "app/root_view.h"
#include "bloc/nav_manager.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/live_feed/presentation/pages/live_feed_tab.h"
#include "features/calls/live_feed/presentation/widgets/live_feed_card_delegate.h"
#include "features/calls/live_feed/presentation/widgets/live_feed_list_model.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "features/dial/presentation/widgets/in_call/mwb_views.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_analysis.h"
#include "../../platform/webrtc/tools/tone_source.h"
#include "sipp_message_log.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QTest>

namespace {

using kqtest::waitUntil;
using live_feed::LiveFeedCardDelegate;
using live_feed::LiveFeedListModel;

// The stack runs as a normal user: its monitoring leg must play without the raw
// sockets only root may open.
class LiveFeedMwbEndToEnd : public kqtest::StackClientTest {
 protected:
  bool stackAsNormalUser() const override { return true; }
};

// The seeded teammate's inbound call in progress.
const QString kMonitored = QStringLiteral("live-call-1");

template <typename T>
T* visibleChild(QWidget& window, const QString& name = {}) {
  for (T* w : window.findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

QWidget* visibleNamed(QWidget& window, const QString& accessibleName) {
  for (QWidget* w : window.findChildren<QWidget*>())
    if (w->accessibleName() == accessibleName && w->isVisible()) return w;
  return nullptr;
}

// The window as it renders itself (no web view is shown here): once the leg rings, the
// X server's copy of the window comes back empty in this run.
void shot(QWidget& window, const QString& name) {
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  EXPECT_TRUE(window.grab().save(dir + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
}

void clickCentre(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

QString modeSent(const Json& received) {
  if (!received.is_object() || !received.contains("input") || !received["input"].is_object()) return {};
  const Json& in = received["input"];
  if (!in.contains("destCallId") || in["destCallId"] != kMonitored.toStdString()) return {};
  return in.contains("mode") && in["mode"].is_string() ? QString::fromStdString(in["mode"].get<std::string>())
                                                        : QStringLiteral("(none)");
}

// The real user id of a process, -1 when it is gone.
long realUid(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("Uid:")) return line.mid(4).simplified().split(' ').value(0).toLong();
  return -1;
}

TEST_F(LiveFeedMwbEndToEnd, MonitorFromTheLiveFeedRingsTheLegWhispersAndEnds) {
  const QString state = stack->state();
  if (stackUser->made()) {
    // Made for the test (run as root): every service of the stack is that user's.
    const auto services = stack->recorded();
    ASSERT_FALSE(services.empty());
    for (const auto& r : services) EXPECT_EQ(realUid(r.pid), long(stackUser->uid())) << r.name.toStdString();
  }
  // The call side hears what the leg plays (our own microphone is a tone too, which the
  // leg does not send back).
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  auto* session = app::CallSession::current();
  ASSERT_TRUE(session);
  sip::CallManager& calls = kqtest::callSide(*session);
  ASSERT_TRUE(signIn(root));
  ASSERT_TRUE(registered(calls));

  // CALLS, then its LIVE FEED tab, as a user clicks them.
  bloc::nav::navigateToCalls();
  call_activity::CallsPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = visibleChild<call_activity::CallsPage>(window)) != nullptr; }, 10000));
  call_activity::CallsTabBar* bar = page->tabBar();
  int liveTab = -1;
  for (int i = 0; i < bar->count(); ++i)
    if (bar->label(i) == QStringLiteral("LIVE FEED")) liveTab = i;
  ASSERT_GE(liveTab, 0) << "the administrator has no LIVE FEED tab";
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                    QPoint(bar->width() * (2 * liveTab + 1) / (2 * bar->count()), bar->height() / 2));
  live_feed::LiveFeedTab* tab = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tab = visibleChild<live_feed::LiveFeedTab>(window)) != nullptr; }, 10000));
  LiveFeedListModel* model = tab->model();
  ASSERT_TRUE(waitUntil([&] { return model->rowOfCallId(kMonitored) >= 0; }, 20000)) << said();
  EXPECT_GE(model->rowCount(), 3);

  // The seeded calls' times tick.
  auto timeText = [&] {
    const int row = model->rowOfCallId(kMonitored);
    return row < 0 ? QString() : model->data(model->index(row), LiveFeedListModel::TimeTextRole).toString();
  };
  const QString before = timeText();
  EXPECT_TRUE(before.startsWith(QStringLiteral("Talking for"))) << before.toStdString();
  ASSERT_TRUE(waitUntil([&] { return timeText() != before && !timeText().isEmpty(); }, 5000)) << before.toStdString();
  shot(window, QStringLiteral("e2e_live_feed"));

  // Monitor on the card, where a user clicks it.
  const int row = model->rowOfCallId(kMonitored);
  const entities::LiveFeed* entry = model->entry(row);
  ASSERT_TRUE(entry);
  const QString entryName = QStringLiteral("Jordan Lee");  // the seeded teammate on the call
  QListView* list = tab->list();
  list->scrollTo(model->index(row));
  QTest::qWait(100);
  const QRect card = LiveFeedCardDelegate::cardRect(list->visualRect(model->index(row)));
  const QRect monitor = tab->delegate()->buttonRect(card, *entry, LiveFeedCardDelegate::Button::monitor);
  ASSERT_FALSE(monitor.isEmpty());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, monitor.center());
  QAbstractButton* shown = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] { return (shown = visibleChild<QAbstractButton>(window, QStringLiteral("mwbDialogOk"))) != nullptr; }, 5000));
  // The request is out at once; the dialog closes itself when it is answered, so it is
  // confirmed while it shows.
  QPointer<QAbstractButton> ok = shown;
  shot(window, QStringLiteral("e2e_live_feed_monitor_dialog"));
  if (ok) clickCentre(ok);
  ASSERT_TRUE(waitUntil([&] { return modeSent(kqtest::receivedByServer(state, "initiateMWB")) == QStringLiteral("MONITOR"); },
                        10000))
      << kqtest::receivedByServer(state, "initiateMWB").dump();
  EXPECT_TRUE(waitUntil([&] { return visibleChild<QAbstractButton>(window, QStringLiteral("mwbDialogOk")) == nullptr; }, 5000));

  // The softphone rings with the monitoring leg.
  ASSERT_TRUE(waitUntil([&] { return !calls.callList.empty(); }, 20000)) << said();
  const std::shared_ptr<sip::Call> leg = calls.callList.front();
  EXPECT_TRUE(leg->isMwb());
  EXPECT_EQ(leg->getMWBMode(), QStringLiteral("MONITOR"));
  QWidget* answer = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (answer = visibleNamed(window, QStringLiteral("Answer call button"))) != nullptr; }, 15000))
      << root->router()->location().toStdString();
  QTest::qWait(300);
  shot(window, QStringLiteral("e2e_mwb_ringing"));
  // The ringing view may have been built anew meanwhile: the button as it is now.
  answer = visibleNamed(window, QStringLiteral("Answer call button"));
  ASSERT_TRUE(answer);
  clickCentre(answer);

  auto simulatorLog = [&] {
    std::string out;
    for (const char* name : {"graphql.log", "mwb_leg_live-call-1.log"}) {
      QFile f(state + QStringLiteral("/logs/") + QString::fromLatin1(name));
      out += f.open(QIODevice::ReadOnly) ? f.readAll().right(5000).toStdString() : std::string("no ") + name;
    }
    return out;
  };
  // Answered: the banner and the grid of the leg.
  dial::MwbBanner* banner = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        banner = visibleChild<dial::MwbBanner>(window);
        return banner && banner->text() == QStringLiteral("You are monitoring this call");
      },
      20000))
      << simulatorLog() << "\n" << said();
  // The leg's tone reaches the speaker.
  double amp = 0;
  for (int i = 0; i < 8 && amp < 0.02; ++i) {
    playback.start();
    QTest::qWait(500);
    const std::vector<float> samples = playback.stop();
    if (samples.size() >= 12000) amp = kqtest::goertzelAmplitude(samples, 440, 48000.0);
  }
  EXPECT_GE(amp, 0.02);
  dial::MwbGrid* grid = visibleChild<dial::MwbGrid>(window);
  ASSERT_TRUE(grid);
  EXPECT_EQ(visibleNamed(window, QStringLiteral("Transfer button")), nullptr);
  // The leg is named after the monitored call's agent, the supervisor beside them.
  QString partyName;
  for (auto* w : window.findChildren<dial::ElidedLabel*>(QStringLiteral("name")))
    if (w->isVisible()) partyName = w->text();
  EXPECT_EQ(partyName, QStringLiteral("You & ") + entryName) << partyName.toStdString();
  QTest::qWait(300);
  shot(window, QStringLiteral("e2e_mwb_monitor"));

  // WHISPER reaches modifyMWB, and the banner follows.
  // The grid as it is now: the view is rebuilt with the call's states.
  grid = visibleChild<dial::MwbGrid>(window);
  ASSERT_TRUE(grid);
  clickCentre(grid->button(QStringLiteral("WHISPER")));
  ASSERT_TRUE(waitUntil([&] { return modeSent(kqtest::receivedByServer(state, "modifyMWB")) == QStringLiteral("WHISPER"); },
                        10000))
      << kqtest::receivedByServer(state, "modifyMWB").dump();
  ASSERT_TRUE(waitUntil(
      [&] {
        banner = visibleChild<dial::MwbBanner>(window);
        return banner && banner->text() == QStringLiteral("You are speaking to the agent");
      },
      10000));
  QTest::qWait(300);
  shot(window, QStringLiteral("e2e_mwb_whisper"));

  // The end button reaches stopMWB; the stack then ends the leg.
  QWidget* end = visibleNamed(window, QStringLiteral("End call button"));
  ASSERT_TRUE(end);
  clickCentre(end);
  ASSERT_TRUE(waitUntil([&] { return !modeSent(kqtest::receivedByServer(state, "stopMWB")).isEmpty(); }, 10000))
      << kqtest::receivedByServer(state, "stopMWB").dump();
  ASSERT_TRUE(waitUntil([&] { return calls.calls().empty(); }, 15000)) << said();
  // The platform ended the leg: SIPp sent the BYE and our 200 came back.
  const QString legLog = state + QStringLiteral("/logs/mwb_leg_") + kMonitored + QStringLiteral(".log");
  EXPECT_TRUE(waitUntil([&] { return kqtest::sippByeExchanged(legLog, true); }, 10000));
  EXPECT_TRUE(waitUntil([&] { return visibleChild<dial::MwbBanner>(window) == nullptr; }, 10000));
  shot(window, QStringLiteral("e2e_mwb_ended"));
}

}  // namespace
