// The VOICEMAILS tab of ./run.sh's demo seed end to end, on a real X server: the demo
// account signed in through the provider's form opens the tab and sees the five seeded
// voicemails; opening one plays the recording from the stack's https media server on a
// private sound server (the chime's notes come out of the default output) and lowers the
// unread count; Download lands in Downloads and "Show
// File" runs the file manager; Delete removes the row.

#include "app/root_view.h"
#include "platform/window/qt_app_window.h"
#include "platform/web_view/web_view.h"
#include "bloc/app_bloc.h"
#include "components/audio_player/widgets/audio_player.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "features/calls/voicemail/presentation/pages/voicemail_tab.h"
#include "features/calls/voicemail/presentation/widgets/voicemail_list_item.h"
#include "e2e_support.h"
#include "monitor_recorder.h"
#include "pulse_server.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

using kqtest::kDemoPassword;
using kqtest::screenshot;
using kqtest::waitUntil;

using VoicemailEndToEnd = kqtest::StackClientTest;

// The loudest 100 ms window of `hz` in what the sink played.
double peak(const std::vector<float>& played, double hz) {
  double most = 0;
  for (double l : kqtest::envelope(played, hz, 100)) most = std::max(most, l);
  return most;
}

TEST_F(VoicemailEndToEnd, TheDemoUserPlaysDownloadsAndDeletesASeededVoicemail) {
  kqtest::PulseServer pulse;
  ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
  ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);
  kqtest::MonitorRecorder speakers(QStringLiteral("speakers"));
  ASSERT_TRUE(speakers.waitRunning());

  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  ASSERT_TRUE(signIn(root));

  root->router()->go(QStringLiteral("/calls"));
  call_activity::CallsTabBar* tabs = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tabs = window.findChild<call_activity::CallsTabBar*>()) != nullptr; }, 15000));
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->label(i) == QStringLiteral("VOICEMAILS")) tabs->setCurrentIndex(i);
  voicemail::VoicemailTab* tab = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    tab = window.findChild<voicemail::VoicemailTab*>();
    if (!tab) return false;
    int rows = 0;
    for (const auto& e : tab->model()->entries()) rows += e.kind == voicemail::VoicemailListModel::Kind::row;
    return rows == 5;
  }, 30000)) << said();
  screenshot(&window, QStringLiteral("voicemails"));

  bloc::AppBloc* app = root->holders().appBloc();
  QString first;
  int unreadBefore = 0;
  for (const auto& e : tab->model()->entries())
    if (e.kind == voicemail::VoicemailListModel::Kind::row && !e.voicemail.isRead) {
      if (first.isEmpty()) first = e.voicemail.id;
      ++unreadBefore;
    }
  ASSERT_FALSE(first.isEmpty()) << "an unread seeded voicemail";
  // The badge's count follows the stored voicemails' changes, a moment after the rows.
  ASSERT_TRUE(waitUntil([&] { return app->state().common.voicemailUnreadCount == unreadBefore; }, 15000))
      << unreadBefore << " unread rows, " << app->state().common.voicemailUnreadCount << " on the badge";
  tab->toggleRow(first);
  AudioPlayer* player = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    player = tab->openPart() ? tab->openPart()->player() : nullptr;
    return player && player->bloc()->state().status == audio_player::AudioStatus::loaded;
  }, 30000)) << said();
  const size_t before = speakers.size();
  player->togglePlay();
  ASSERT_TRUE(waitUntil([&] { return player->bloc()->state().position.count() >= 500; }, 15000)) << said();
  // The recording opens on three notes of half a second each (C5, E5, G5): each is heard.
  waitUntil([] { return false; }, 2500);
  const std::vector<float> played = speakers.samples(before);
  for (double hz : {523.25, 659.25, 783.99})
    EXPECT_GT(peak(played, hz), 0.05) << hz << " Hz in " << played.size() << " samples";
  EXPECT_LT(peak(played, 440.0), peak(played, 523.25) / 4) << "a note the recording does not hold";
  screenshot(&window, QStringLiteral("voicemail-playing"));
  EXPECT_TRUE(waitUntil([&] { return app->state().common.voicemailUnreadCount < unreadBefore; }, 15000))
      << unreadBefore << " " << app->state().common.voicemailUnreadCount;

  // The file manager is a script that writes down what it was asked to open.
  QTemporaryDir bin;
  const QString record = kqtest::recordFileManager(bin);
  ASSERT_FALSE(record.isEmpty());
  const QDir downloads(home.downloads());
  QDir().mkpath(downloads.path());
  tab->openPart()->downloadButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !downloads.entryList(QDir::Files).isEmpty(); }, 20000)) << said();
  EXPECT_TRUE(downloads.entryList(QDir::Files).front().endsWith(QStringLiteral(".wav")));
  QWidget* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<QWidget*>(QStringLiteral("downloadComplete"))) != nullptr; }, 10000));
  screenshot(&window, QStringLiteral("voicemail-downloaded"));
  QAbstractButton* show = nullptr;
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("Show File")) show = b;
  ASSERT_TRUE(show);
  show->click();
  EXPECT_TRUE(waitUntil([&] { return kqtest::fileManagerOpened(record, QDir(downloads).absolutePath()); }, 10000))
      << "the file manager on the Downloads folder";

  tab->openPart()->button(QStringLiteral("Delete"))->click();
  QAbstractButton* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (confirm = window.findChild<QAbstractButton*>(QStringLiteral("confirmDelete"))) != nullptr; }, 10000));
  confirm->click();
  EXPECT_TRUE(waitUntil([&] {
    int rows = 0;
    for (const auto& e : tab->model()->entries()) rows += e.kind == voicemail::VoicemailListModel::Kind::row;
    return rows == 4;
  }, 15000)) << said();
}

}  // namespace
