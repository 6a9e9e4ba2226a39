// The contacts of ./run.sh's demo seed end to end, on a real X server: the demo account
// signed in through the provider's form, its contacts file filled by the signed-in shell
// with the seed's CRM contacts and leads, its own private contacts and the shared ones;
// a call to the echo extension 600, during which the default-contact panel of the number
// two CRM contacts share is opened, one of them chosen there, the call's participant
// shows it, the call is mapped to it on the back end and the contacts file keeps the
// choice; then the second demo account, without CRM access, whose contacts file holds
// only its own private contacts and the shared ones.

#include "app/call_wiring.h"
#include "app/config_file.h"
#include "app/home_wiring.h"
#include "app/platform_wiring.h"
#include "app/root_view.h"
#include "app/services_wiring.h"
#include "app/sign_in_wiring.h"
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/user_bloc.h"
#include "features/auth/presentation/login_screen.h"
#include "features/contacts/presentation/widgets/default_contact_panel.h"
#include "features/home/presentation/pages/home_screen.h"
#include "loggers/log_output.h"
#include "models/participant.h"
#include "platform/web_view/web_view.h"
#include "platform/window/qt_app_window.h"
#include "services/contact_lookup_service.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

using kqtest::kDemoPassword;
using kqtest::runScript;
using kqtest::screenshot;
using kqtest::waitUntil;

using ContactsEndToEnd = kqtest::StackClientTest;

// The stored contacts as "type entity creator" counts, and their ids.
struct StoredContacts {
  std::map<QString, int> kinds;
  QStringList ids;
};

StoredContacts stored() {
  StoredContacts out;
  for (const entities::Contact& c : kqtest::storedContacts()) {
    out.ids << c.id;
    ++out.kinds[c.type.value_or(QStringLiteral("-")) + u' ' + c.entity.value_or(QStringLiteral("-")) + u' ' +
                c.createdByUserId.value_or(QStringLiteral("-"))];
  }
  return out;
}

std::optional<entities::Contact> storedContact(const char* id) { return kqtest::storedContactWithId(QString::fromLatin1(id)); }

TEST_F(ContactsEndToEnd, EachDemoAccountStoresItsContactsAndTheDemoUserChoosesADefaultDuringACall) {
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
    // Start-up as the program runs it.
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

    auto signIn = [&](const QString& login) {
      web_view::WebView* view = kqtest::providerForm(root->router());
      ASSERT_TRUE(view) << location().toStdString() << "\n" << said();
      kqtest::submitSignIn(view, login, kDemoPassword);
      ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/dialpad"); }, 45000)) << said();
    };
    auto signOut = [&](int count) {
      app->add(bloc::AppLogoutEvent{});
      ASSERT_TRUE(waitUntil([&] { return loggedOut >= count; }, 30000)) << said();
      ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/login"); }, 30000)) << said();
    };

    // ---- the demo user: CRM access ----
    signIn(kqtest::kDemoLogin);
    ASSERT_TRUE(waitUntil([&] { return stored().ids.size() == 33; }, 30000)) << stored().ids.size() << "\n" << said();
    const std::map<QString, int> demoKinds{{"CRM Contact demo-user", 14}, {"CRM Lead demo-user", 6},
                                           {"Private Local demo-user", 5}, {"Shared Local demo-user", 8}};
    EXPECT_EQ(stored().kinds, demoKinds);
    EXPECT_TRUE(stored().ids.contains(QStringLiteral("contact-echo")));

    // A call to the echo extension through the call state machine.
    ASSERT_TRUE(registered(calls));
    session->callBloc().add(bloc::OnMakeCallEvent(models::Participant::makeCallParticipant(Json{{"number", "600"}})));
    ASSERT_TRUE(established(calls));
    const bloc::CallPtr call = calls.callList.front();
    // The call's back-end record: the record lookup names it once the call is answered;
    // the demo back end gives every call in progress the record "cdr-live-call".
    waitUntil([&] { return !call->cdrCallId.isEmpty(); }, 5000);
    const QString record = call->cdrCallId.isEmpty() ? QStringLiteral("cdr-live-call") : call->cdrCallId;

    // The panel of the number Avery Hughes and Carmen Ortiz share, opened for this call.
    app->add(bloc::OnAppShowSlidingDefaultContactSelectEvent{QStringLiteral("+12125550177"), QStringLiteral("contact-1"),
                                                             record});
    contacts::DefaultContactPanel* panel = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          panel = window.findChild<contacts::DefaultContactPanel*>();
          return panel && panel->findChildren<QWidget*>(QStringLiteral("defaultContactRow")).size() == 2;
        },
        15000))
        << said();
    waitUntil([] { return false; }, 600);  // the panel has slid up
    screenshot(&window, QStringLiteral("default-contact-panel-in-call"));
    QPushButton* select = nullptr;
    for (QWidget* row : panel->findChildren<QWidget*>(QStringLiteral("defaultContactRow")))
      if (row->property("contactId").toString() == QStringLiteral("contact-3"))
        select = row->findChild<QPushButton*>(QStringLiteral("defaultContactSelect"));
    ASSERT_TRUE(select) << "Carmen Ortiz is not the default yet";
    QTest::mouseClick(select, Qt::LeftButton, Qt::NoModifier, select->rect().center());

    // The panel closes (slides away); the call shows Carmen; the back end maps the call;
    // the file keeps it.
    auto* home = window.findChild<HomeScreen*>();
    ASSERT_TRUE(home);
    EXPECT_TRUE(waitUntil([&] { return !home->panelOpen() && home->panelPosition() == 0.0; }, 20000)) << said();
    EXPECT_FALSE(app->state().is(bloc::AppStateKind::ShowSelectDefaultContactCall));
    ASSERT_TRUE(waitUntil([&] { return call->contact() && call->contact()->id == QStringLiteral("contact-3"); }, 10000))
        << said();
    ASSERT_TRUE(waitUntil([&] {
      const auto& shown = session->callBloc().state();
      return !shown->participants.empty() && shown->participants.front().firstName == QStringLiteral("Carmen");
    }, 10000));
    EXPECT_EQ(session->callBloc().state()->participants.front().lastName, QStringLiteral("Ortiz"));
    services::ContactLookupService lookups;
    EXPECT_EQ(QCoro::waitFor(lookups.queryContactIdWithCallId(record)), QStringLiteral("contact-3"));
    ASSERT_TRUE(waitUntil([&] { return storedContact("contact-3") && storedContact("contact-3")->defaultContact == true; }, 10000));
    EXPECT_EQ(storedContact("contact-3")->defaultSetByFullName, QStringLiteral("Robin Demo"));
    EXPECT_EQ(storedContact("contact-1")->defaultContact, false);
    EXPECT_EQ(storedContact("contact-3")->companyName, QStringLiteral("Contoso Dental")) << "nothing else of it changed";
    screenshot(&window, QStringLiteral("default-contact-chosen-in-call"));

    session->callBloc().add(bloc::OnHangupCallEvent(call));
    EXPECT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 10000)) << said();
    signOut(1);

    // ---- the second account: no CRM access ----
    signIn(QStringLiteral("demo2"));
    ASSERT_TRUE(waitUntil([&] {
      const StoredContacts s = stored();
      return s.ids.size() == 10 && s.kinds.size() == 2;
    }, 45000)) << stored().ids.join(u',').toStdString() << "\n" << said();
    const std::map<QString, int> agentKinds{{"Private Local demo-agent", 2}, {"Shared Local demo-user", 8}};
    EXPECT_EQ(stored().kinds, agentKinds);
    // The demo user's default choice is no contact of this account's file.
    EXPECT_FALSE(storedContact("contact-3"));
    signOut(2);
  }
  app::setCallEngineFactory({});
  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
}

}  // namespace
