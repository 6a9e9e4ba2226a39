// The CALLS tab of ./run.sh's demo account end to end, on a real X server: the demo
// account signed in through the provider's form, the seed's history on the CALL
// ACTIVITY tab, the "Missed" pill showing only missed calls and clearing its dot, a
// search for "Echo" typed into the search box finding the echo test's calls, and the
// call button painted on one of their rows calling the echo extension 600, which is
// then hung up from the connected call's view. The missed call that lights the pill's
// dot is pushed by the GraphQL service, as the company's call events are.

#include "app/call_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "widgets/labels.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

namespace {

using kqtest::kDemoPassword;
using kqtest::screenshot;
using kqtest::waitUntil;
using call_activity::CallRowDelegate;
using call_activity::HistoryListModel;

using CallsEndToEnd = kqtest::StackClientTest;

// Pushes one event of a subscription field through the GraphQL simulator's control
// port, which the first line of its log names ("graphql <port> control <port>").
bool publish(const QString& state, const char* field, const Json& set) {
  QFile log(state + QStringLiteral("/logs/graphql.log"));
  if (!log.open(QIODevice::ReadOnly)) return false;
  static const QRegularExpression ports(QStringLiteral("control (\\d+)"));
  const QRegularExpressionMatch m = ports.match(QString::fromUtf8(log.readAll()));
  if (!m.hasMatch()) return false;
  QNetworkAccessManager nam;
  QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/publish").arg(m.captured(1))));
  req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  const Json body{{"field", field}, {"set", set}};
  std::unique_ptr<QNetworkReply> reply(nam.post(req, QByteArray::fromStdString(body.dump())));
  waitUntil([&] { return reply->isFinished(); }, 10000);
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 204;
}

TEST_F(CallsEndToEnd, TheDemoUserFiltersMissedSearchesEchoAndCallsItBackFromARow) {
  const QString state = stack->state();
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
    bloc::AppBloc* app = root->holders().appBloc();
    int loggedOut = 0;
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, &window, [&](const bloc::AppEventEnvelope& e) {
      if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++loggedOut;
    });

    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));

    // The CALLS tab with the seed's history.
    bloc::nav::navigateToCalls();
    call_activity::CallsPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<call_activity::CallsPage*>()) != nullptr; }, 10000))
        << location().toStdString();
    EXPECT_EQ(page->tabBar()->count(), 3) << "the demo user is an admin";
    call_activity::CallActivityTab* tab = page->callActivityTab();
    HistoryListModel* rows = tab->callsView()->model();
    ASSERT_TRUE(waitUntil([&] { return rows->itemCount() >= 30; }, 20000)) << rows->itemCount();
    auto shown = [&] {
      std::vector<entities::Call> out;
      for (int i = 0; i < rows->rowCount(); ++i)
        if (rows->kindAt(i) == HistoryListModel::Kind::call) out.push_back(rows->callAt(i));
      return out;
    };
    auto pill = [&](const QString& label) -> FilterPill* {
      for (FilterPill* p : tab->pills())
        if (p->objectName() == label && p->isVisible()) return p;
      return nullptr;
    };
    auto tap = [&](const QString& label) {
      FilterPill* p = pill(label);
      if (!p) return false;
      QTest::mouseClick(p->pill(), Qt::LeftButton, Qt::NoModifier, p->pill()->rect().center());
      return true;
    };

    // A call of the user missed now, pushed by the GraphQL service: the Missed pill gets
    // its dot.
    ASSERT_TRUE(publish(state, "callCreated",
                        Json{{"customerId", "demo-customer"}, {"userId", "demo-user"}, {"status", "MISSED"},
                             {"direction", "INBOUND"}, {"callId", "pushed-missed-call"}, {"id", "pushed-missed-call"}}));
    ASSERT_TRUE(waitUntil([&] { return pill(QStringLiteral("Missed")) && pill(QStringLiteral("Missed"))->showsDot(); }, 15000))
        << said();
    EXPECT_EQ(app->state().common.missedCallCount, 1);

    // "Missed": only missed calls, and the dot goes.
    ASSERT_TRUE(tap(QStringLiteral("Missed")));
    ASSERT_TRUE(waitUntil([&] {
      const auto list = shown();
      return list.size() >= 4 && std::all_of(list.begin(), list.end(), [](const entities::Call& c) { return c.status == u"MISSED"; });
    }, 15000)) << shown().size();
    EXPECT_EQ(app->state().common.missedCallCount, 0);
    ASSERT_TRUE(waitUntil([&] { return pill(QStringLiteral("Missed")) && !pill(QStringLiteral("Missed"))->showsDot(); }, 5000));
    waitUntil([] { return false; }, 400);
    screenshot(&window, QStringLiteral("calls-missed"));

    // Back to all, then "Echo" typed into the search box: the echo test's calls.
    ASSERT_TRUE(tap(QStringLiteral("All")));
    ASSERT_TRUE(waitUntil([&] { return shown().size() >= 30; }, 15000)) << shown().size();
    QLineEdit* search = tab->searchField();
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, QStringLiteral("Echo"));
    ASSERT_TRUE(waitUntil([&] {
      const auto list = shown();
      return list.size() == 4 && std::all_of(list.begin(), list.end(), [](const entities::Call& c) {
               return c.calleeName.value_or(QString()).contains(QStringLiteral("Echo"));
             });
    }, 10000)) << shown().size();
    for (const entities::Call& c : shown()) EXPECT_TRUE(c.calleePhoneNumber.value_or(QString()).endsWith(u"600"));
    waitUntil([] { return false; }, 400);
    screenshot(&window, QStringLiteral("calls-search-echo"));

    // The call button painted on the first echo row calls 600; the KEYPAD tab shows it.
    QListView* list = tab->callsView()->list();
    int first = -1;
    for (int i = 0; i < rows->rowCount() && first < 0; ++i)
      if (rows->kindAt(i) == HistoryListModel::Kind::call) first = i;
    ASSERT_GE(first, 0);
    const QRect card = CallRowDelegate::cardRect(list->visualRect(rows->index(first, 0)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      CallRowDelegate::buttonRect(card, CallRowDelegate::Button::call).center());
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/dialpad"); }, 10000)) << location().toStdString();
    ASSERT_TRUE(established(calls));
    const bloc::CallPtr call = calls.callList.front();
    EXPECT_EQ(session->callBloc().dialledNumber(), QStringLiteral("600"));
    dial::DialPadWidget* keypad = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      keypad = window.findChild<dial::DialPadWidget*>();
      return keypad && keypad->isVisible() && keypad->currentView() == dial::DialViewKind::callConnected;
    }, 10000));
    waitUntil([] { return false; }, 500);
    screenshot(&window, QStringLiteral("calls-row-call-connected"));

    // Hung up from the connected call's view: the echo extension receives the BYE.
    QWidget* end = nullptr;
    for (QWidget* w : keypad->currentViewWidget()->findChildren<QWidget*>())
      if (w->accessibleName() == QStringLiteral("End call button") && w->isVisible()) end = w;
    ASSERT_TRUE(end);
    QTest::mouseClick(end, Qt::LeftButton, Qt::NoModifier, end->rect().center());
    EXPECT_TRUE(waitUntil([&] { return call->session->isEnded() && calls.callList.empty(); }, 10000)) << said();
    EXPECT_TRUE(waitUntil([&] { return keypad->currentView() == dial::DialViewKind::dialPad; }, 5000));
    auto echoLog = [&] {
      QFile f(state + QStringLiteral("/logs/sipp_messages.log"));
      return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The extension's INVITE was for 600 (sips: over the secure WebSocket).
    EXPECT_TRUE(echoLog().contains(QRegularExpression(QStringLiteral("^INVITE sips?:600@"), QRegularExpression::MultilineOption)))
        << echoLog().left(3000).toStdString();
    EXPECT_TRUE(waitUntil([&] { return echoLog().contains(QRegularExpression(QStringLiteral("^BYE sip:"),
                                                                                QRegularExpression::MultilineOption)); },
                          10000));

    app->add(bloc::AppLogoutEvent{});
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/login"); }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
}

}  // namespace
