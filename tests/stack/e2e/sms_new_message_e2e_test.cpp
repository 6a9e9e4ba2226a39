// A new user of ./run.sh starts a new SMS, end to end on a real X server: the demo
// account signed in, MESSAGES opened by its tab, the new-message button, "Ech" typed
// into the "To:" field offers Echo test from the service's contacts, choosing it opens
// the echo test's conversation at once, "hi 👍" is sent as the service receives it, and
// the conversation menu's "Call Echo test" calls the echo extension (SIPp takes the
// INVITE): our tone comes back; then a "conversations" link opened with xdg-open shows
// the echo test's SMS TRANSCRIPTION panel in the running client.

#include "app/call_wiring.h"
#include "app/entry.h"
#include "app/platform_wiring.h"
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "components/root_host.h"
#include "app/root_view.h"
#include "bloc/call/call_bloc.h"
#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "controller_features/messages/sms_messages/widgets/sms_chat_list_model.h"
#include "controller_features/messages/sms_messages/widgets/sms_conversation_menu.h"
#include "controller_features/messages/sms_messages/widgets/sms_messages.h"
#include "controller_features/messages/sms_threads/widgets/sms_threads.h"
#include "controller_features/messages/sms_threads/widgets/thread_list_model.h"
#include "controller_features/messages/widgets/text_input_chips.h"
#include "controller_features/messages/sms_transcription/widgets/sms_transcription_panel.h"
#include "platform/url_scheme/desktop_entry.h"
#include "core/navigation/navigator.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_analysis.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QProcess>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using SmsNewMessageEndToEnd = kqtest::StackClientTest;

TEST_F(SmsNewMessageEndToEnd, ANewMessageToEchoTestIsSentAndTheMenuCallsTheEcho) {
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  auto toneBack = [&] {
    for (int i = 0; i < 8; ++i) {
      playback.start();
      waitUntil([] { return false; }, 500);
      const std::vector<float> w = playback.stop();
      const double tone = kqtest::goertzelAmplitude(w, 440, 48000.0);
      const double other = kqtest::goertzelAmplitude(w, 1300, 48000.0);
      if (w.size() > 12000 && tone > 0.02 && tone > 4 * other) return true;
    }
    return false;
  };
  // Start-up as main runs it: the running instance receives the links later starts hand over.
  QWidget window;
  window.resize(400, 700);
  app::InstanceStart instance = app::claimInstance({QStringLiteral("kestrelio")});
  ASSERT_FALSE(instance.handedOver);
  sip::useApplicationLogs();
  app::wireAppBloc(instance.links.get(), [&window] { window.raise(); });
  QCoro::waitFor(app::initializeCredentials());
  QCoro::waitFor(app_storage::AppStorage::instance().createDatabases());
  platform::window::QtAppWindow appWindow(&window);
  appWindow.initialize();
  auto* l = new QVBoxLayout(&window);
  l->setContentsMargins(0, 0, 0, 0);
  app::RootView* root = app::composeProgram(&window, &appWindow);
  l->addWidget(root);
  ::RootHost::install(&window);
  window.show();
  auto location = [&] { return root->router()->location(); };
  auto* session = app::CallSession::current();
  ASSERT_TRUE(session);
  sip::CallManager& calls = kqtest::callSide(*session);
  ASSERT_TRUE(signIn(root));
  ASSERT_TRUE(registered(calls));

  auto* tabs = window.findChild<HomeTabBar*>();
  ASSERT_TRUE(tabs);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(bloc::MESSAGES).center());
  messages::SmsThreads* threads = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    threads = window.findChild<messages::SmsThreads*>();
    return threads && threads->area() == messages::SmsThreads::Area::list && threads->model()->rowCount() > 0;
  }, 30000)) << said();

  // The new-message button, then "Ech" in the "To:" field.
  QWidget* fab = threads->newMessageButton();
  ASSERT_TRUE(fab);
  fab = fab->findChild<QWidget*>(QStringLiteral("btnNewMessage"));
  ASSERT_TRUE(fab);
  QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
  messages::SmsMessages* page = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    page = window.findChild<messages::SmsMessages*>();
    return page && page->isVisible() && page->recipientField() && page->recipientField()->isVisible();
  }, 20000)) << location().toStdString() << said();
  QLineEdit* to = page->recipientField()->field();
  to->setFocus();
  QTest::keyClicks(to, QStringLiteral("Ech"));
  ASSERT_TRUE(waitUntil([&] {
    const auto* list = page->recipientField()->suggestionList();
    return list && list->isVisible() && !page->recipientField()->suggestions().empty();
  }, 20000)) << said();
  EXPECT_EQ(page->recipientField()->suggestions().front().title, QStringLiteral("Echo test"));
  waitUntil([] { return false; }, 300);
  screenshot(&window, QStringLiteral("sms_new_message_suggestions"));
  QListWidget* list = page->recipientField()->suggestionList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());

  // The echo test has a conversation: it opens before anything is sent.
  ASSERT_TRUE(waitUntil([&] {
    auto* c = page->controller();
    return c && !c->isNewMessage && c->thread && c->thread->id == QStringLiteral("sms-echo") &&
           page->area() == messages::SmsMessages::Area::list;
  }, 20000)) << said();
  screenshot(&window, QStringLiteral("sms_new_message_found"));

  const QString control = stack->state();
  page->input()->setFocus();
  QTest::keyClicks(page->input(), QStringLiteral("hi "));
  page->chooseEmoji(QString::fromUtf8("👍"));  // as the emoji panel's cell writes it
  ASSERT_TRUE(waitUntil([&] { return page->isSendEnabled(); }, 5000));
  QTest::keyClick(page->input(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] {
    const Json sent = kqtest::receivedByServer(control, "sendChannelMessage");
    return sent.is_object() && sent.contains("input") && sent["input"].value("text", std::string()) == "hi 👍";
  }, 15000)) << said();
  EXPECT_EQ(kqtest::receivedByServer(control, "sendChannelMessage")["input"]["channelId"], "sms-echo");

  // The conversation menu's call: the echo answers and our tone comes back.
  messages::SmsConversationMenu menu(page->controller(), page);
  bool callOffered = false;
  for (const auto& item : menu.items()) callOffered = callOffered || item.option == messages::SmsPopupMenuOption::makeCall;
  ASSERT_TRUE(callOffered);
  core::spawn(menu.choose(messages::SmsPopupMenuOption::makeCall));
  ASSERT_TRUE(established(calls)) << said();
  EXPECT_EQ(location(), QStringLiteral("/dialpad")) << "the keypad tab shows the call";
  EXPECT_TRUE(toneBack()) << "the echo of our tone";
  const bloc::CallPtr call = calls.callList.front();
  session->callBloc().add(bloc::OnHangupCallEvent(call));
  ASSERT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 10000)) << said();

  // The desktop opens a "conversations" link with the program registered for
  // "kestrelio:": the echo test's SMS TRANSCRIPTION panel of the last day shows.
  ASSERT_TRUE(url_scheme::registerUrlScheme(QStringLiteral(KQ_APP_BINARY)).ok);
  QTest::qWait(5100);  // links closer than 5 s to the last are dropped
  const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
  QProcess opener;
  opener.setProcessChannelMode(QProcess::MergedChannels);
  opener.start(QStringLiteral("xdg-open"), {QStringLiteral("kestrelio://conversations?channelId=sms-echo&startDateInMs=%1&endDateInMs=%2")
                                                .arg(nowMs - 86400000)
                                                .arg(nowMs + 60000)});
  ASSERT_TRUE(waitUntil([&] { return opener.state() == QProcess::NotRunning; }, 30000)) << said();
  messages::SmsTranscriptionPanel* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    panel = window.findChild<messages::SmsTranscriptionPanel*>();
    return panel && panel->isVisible();
  }, 30000)) << opener.readAll().toStdString() << said();
  auto* button = panel->findChild<QAbstractButton*>(QStringLiteral("transcriptionButton"));
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->text() == QStringLiteral("Continue Conversation") ||
              button->text() == QStringLiteral("Start New Conversation"))
      << button->text().toStdString();
  waitUntil([] { return false; }, 300);
  screenshot(&window, QStringLiteral("sms_transcription_link"));
}

}  // namespace
