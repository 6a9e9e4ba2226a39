// Screenshots of CALL DETAILS on a real X server at 400 by 700: loading, the error text,
// the access-denied banner, an answered and a missed own call, an answered queue call
// and an abandoned one with its voicemail.

#include "../../call_details_fakes.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/app_fonts.h"
#include "features/call_details/presentation/pages/call_details_root.h"
#include "temp_home.h"
#include "utils/user_locale_provider.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace call_details {
namespace {

using namespace call_details::testing;
using namespace std::chrono_literals;

// Builds a call record by hand, opens the whole details page on it over scripted ports and writes
// the window to a PNG at each stage. The fixture holds one scripted repository and one page at a
// time: a step sets what the repository will answer, open() builds a new page from JSON arguments,
// and save() grabs it. The look-ups by object name before some of the grabs prove that the wanted
// state is on screen. The images themselves are not compared with anything.
entities::Call call(const QString& status, bool queue) {
  entities::Call c;
  c.id = QStringLiteral("ucd-7");
  c.callId = QStringLiteral("sess-7");
  c.typeName = QStringLiteral("ExternalCall");
  c.status = status;
  c.direction = QStringLiteral("INBOUND");
  c.calleeName = QStringLiteral("Echo test");
  c.calleePhoneNumber = QStringLiteral("600");
  c.callerName = QStringLiteral("Robin Demo");
  c.callerPhoneNumber = QStringLiteral("1001");
  c.userId = QStringLiteral("me-1");
  c.duration = entities::Number(qint64(65));
  c.createdAt = core::DateTime::local(2025, 3, 4, 10, 5, 0);
  if (queue) {
    c.interactionId = QStringLiteral("int-7");
    c.queueName = QStringLiteral("Support");
    c.queueNumber = QStringLiteral("+12125550100");
    c.callerName = QStringLiteral("Avery Hughes");
    c.callerPhoneNumber = QStringLiteral("+12125550177");
    c.vmRecordingUrl = QStringLiteral("https://vm.test/7.wav");
  }
  return c;
}

class CallDetailsScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    settings.callRecording = auth::UserPermissionSetting{true};
    auth::Settings companySettings;
    companySettings.callRecording = auth::CompanySetting{true};
    company.settings = companySettings;
  }
  // The page has to go before the other members: settings and company are declared after root, so
  // they would be destroyed first, while the page's ports still refer to them.
  void TearDown() override { root.reset(); }
  void open(const Json& extra) {
    // The old page is destroyed before the new one is built, so two pages do not work on the same
    // repository and AppBloc at once.
    root.reset();
    CallDetailsPorts b;
    // These ports read the fixture's members when they are called, not when they are built, so a
    // later change to settings reaches the next read.
    b.user.userSettings = [this] { return std::optional<auth::UserSettings>(settings); };
    b.user.company = [this] { return std::optional<auth::Company>(company); };
    b.user.isAgent = [] { return true; };
    b.user.storedUserId = [] { return std::optional<QString>(QStringLiteral("me-1")); };
    b.user.callSummaryRestricted = [] { return false; };
    b.user.rootShown = [] { return true; };
    b.probeWav = [](QString) -> QCoro::Task<double> { co_return 9.5; };
    CallDetailsScreenPorts s;
    s.cards.currentUserId = [] { return std::optional<QString>(QStringLiteral("me-1")); };
    s.cards.smsEnabled = [] { return true; };
    auto args = std::make_shared<CallDetailsArguments>(CallDetailsArguments::fromExtra(extra));
    root = std::make_unique<CallDetailsRoot>(app.get(), args, std::move(b), std::move(s), CallDetailsUseCase(repo));
    root->resize(400, 700);
    root->show();
    // A failed ASSERT in a helper leaves only the helper; the test body still goes on to its next
    // line.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    QTest::qWait(150);
  }
  void save(const QString& name) {
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    // Saving a pixmap does not create folders, so the path is made first.
    QDir().mkpath(dir);
    ASSERT_TRUE(root->grab().save(dir + QStringLiteral("/call_details_") + name + QStringLiteral(".png")));
  }
  static Json history(const entities::Call& c) {
    return Json{{"id", c.id.toStdString()}, {"isQueueCall", false}, {"contactType", "CRM"}, {"call_data", c.toJson()}};
  }

  kqtest::TempHome home;
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  // AppBloc is given plain pointers to tabs, feeds and net. They are declared above it so that
  // they outlive it.
  std::unique_ptr<bloc::AppBloc> app;
  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  std::unique_ptr<CallDetailsRoot> root;
  auth::UserSettings settings;
  auth::Company company;
};

TEST_F(CallDetailsScreens, StatesAndKindsOfCall) {
  // The access answer is held back for 60 s, far beyond the 150 ms that open() waits, so the page
  // is still loading when it is grabbed.
  repo->accessDelay = 60s;
  open(Json{{"id", "nobody"}, {"isDeepLink", true}});
  ASSERT_TRUE(root->findChild<QWidget*>(QStringLiteral("callDetailsLoading")));
  save(QStringLiteral("loading"));

  // A number stands where the call object belongs, which brings up the error text instead of a
  // call.
  open(Json{{"call_data", 42}});
  ASSERT_TRUE(root->findChild<QWidget*>(QStringLiteral("callDetailsError")));
  save(QStringLiteral("error"));

  repo->accessDelay = 0ms;
  // The same arguments as for the loading shot; only the delay differs, so this time the answer
  // arrives and access is refused.
  open(Json{{"id", "nobody"}, {"isDeepLink", true}});
  QTest::qWait(100);
  ASSERT_TRUE(root->findChild<QWidget*>(QStringLiteral("callDetailAccessDenied")));
  save(QStringLiteral("denied"));

  repo->recordingAnswers = {QStringLiteral("https://rec.test/7.wav")};
  open(history(call(QStringLiteral("COMPLETED"), false)));
  QTest::qWait(3600);  // the call-back button wakes up
  save(QStringLiteral("answered_own"));
  open(history(call(QStringLiteral("MISSED"), false)));
  save(QStringLiteral("missed_own"));
  open(history(call(QStringLiteral("COMPLETED"), true)));
  save(QStringLiteral("answered_queue"));
  open(history(call(QStringLiteral("MISSED"), true)));
  QTest::qWait(100);
  ASSERT_TRUE(root->findChild<QWidget*>(QStringLiteral("voicemailRecordingSection")));
  save(QStringLiteral("abandoned_queue"));
}

}  // namespace
}  // namespace call_details
