// The CALL SUMMARY and CRM SETTINGS pages on a real X server (400 by 700) over scripted
// back ends: what is greyed and what a flip sends, the information sheet, the radios'
// states and the busy layer, with their screenshots.
#include "components/app_fonts.h"
#include "components/app_switch.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "features/menu/crm_settings/presentation/pages/crm_settings_screen.h"
#include "features/menu/settings/call_summary/presentation/pages/call_summary_page.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QGraphicsEffect>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture with one window that hosts the page under test. put() makes the page a child filling the
// window, settle() lets queued work finish, and save() grabs the window rather than the page, so a
// layer lying over the page is in the picture too.
class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    window.resize(400, 700);
    // The background is painted white explicitly, because the icon check below measures darkness
    // against a white page and must not depend on the desktop's palette.
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setAutoFillBackground(true);
    RootHost::install(&window);
    window.show();
    settle();
  }
  void TearDown() override {
    // The page goes before the window that is its parent. The QPointer turns null if the page was
    // already destroyed, and deleting null does nothing.
    delete page;
    settle();
  }
  // Ten rounds of at least 10 ms give the event loop about 100 ms, since a flip or a coroutine may
  // need several turns before its result is on the page.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      QTest::qWait(10);
    }
  }
  void put(QWidget* w) {
    page = w;
    // setParent hides a widget, so the show() below is needed, and the geometry is set afterwards
    // because it is relative to the new parent.
    w->setParent(&window);
    w->setGeometry(window.rect());
    w->show();
    settle();
  }
  void save(const QString& name) {
    settle();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    // A failed ASSERT returns from this helper only: the test is marked as failed but goes on
    // after the call.
    ASSERT_TRUE(window.grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
  }
  QWidget window;
  QPointer<QWidget> page;
};

// Answers every update at once with no user, so a flip needs no network.
class ScriptedRemote : public menu::CallSummarySettingsRemoteDataSource {
 public:
  QCoro::Task<std::optional<graphql::User>> updateUserCallSummarySettings(bool, bool, bool) override { co_return std::nullopt; }
};

TEST_F(Screens, CallSummaryGreysWhatTheCompanyTurnedOffAndExplainsIt) {
  auth::UserSettings u;
  u.callSummary = auth::UserPermissionSetting{true};
  // The user's own summary setting is on while recording is off: item 0 must then show off, though
  // the stored value is true.
  u.callRecording = auth::UserPermissionSetting{false};
  auth::Company c;
  auth::Settings s;
  s.callSummary = auth::CompanySetting{true};
  // The company keeps the summary itself on and turns the other two off, so item 0 stays usable
  // while items 1 and 2 are greyed.
  s.aiAutoCallSummary = auth::CompanySetting{false};
  s.aiSyncSummaryToCRM = auth::CompanySetting{false};
  c.settings = s;
  // The lambdas hold copies of the user settings and the company, so later reads do not depend on
  // the locals above.
  auto local = std::make_shared<menu::CallSummarySettingsLocalDataSource>([u] { return std::optional(u); },
                                                                          [c] { return std::optional(c); });
  menu::CallSummaryPorts ports;
  ports.useCase = std::make_shared<menu::GetCallSummaryUserSettings>(
      std::make_shared<menu::CallSummaryUserSettingsRepositoryImpl>(local, std::make_shared<ScriptedRemote>()));
  QStringList tracked;
  menu::CallSummaryPagePorts pagePorts;
  pagePorts.isRestricted = [] { return false; };
  pagePorts.track = [&tracked](const QString& e, const Json&) { tracked << e; };
  auto* p = new menu::CallSummaryPage(ports, pagePorts);
  put(p);
  EXPECT_FALSE(p->shownValue(0)) << "calls are not recorded";
  EXPECT_FALSE(p->isGreyed(0));
  EXPECT_TRUE(p->isGreyed(1));
  EXPECT_TRUE(p->isGreyed(2));
  EXPECT_EQ(p->information(0), QStringLiteral("Call Summary is disabled because call recordings are not active"));
  EXPECT_EQ(p->information(2), QStringLiteral("This setting is disabled at account level"));
  // Greying is checked on the widget as well: a greyed item carries a graphics effect, so
  // isGreyed() alone is not taken as proof of what is drawn.
  EXPECT_TRUE(p->findChild<QWidget*>(QStringLiteral("item1"))->graphicsEffect());
  // The information icon of an item drawn in full stands out from the white page.
  {
    QWidget* info = p->findChild<QWidget*>(QStringLiteral("item0"))->findChild<QWidget*>(QStringLiteral("info"));
    ASSERT_NE(info, nullptr);
    const QImage icon = info->grab().toImage();
    // Grey runs from 0 for black to 255 for white. Starting at 255 and keeping the minimum finds
    // the darkest pixel, so a single one below 160 is enough to pass.
    int darkest = 255;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x) darkest = std::min(darkest, qGray(icon.pixel(x, y)));
    EXPECT_LT(darkest, 160) << "the icon is nearly white on white";
  }
  // The greyed item is flipped first, while the list of tracked events is still empty, so any
  // entry could come only from this flip.
  p->flip(1);
  EXPECT_TRUE(tracked.isEmpty()) << "a flip the company does not allow is not taken";
  // Item 0 shows off but is not greyed, so its flip is taken and tracked once.
  p->flip(0);
  EXPECT_EQ(tracked, QStringList{"Toggle Call Summary"});
  save(QStringLiteral("call_summary_greyed"));
  p->openInformation(1);
  settle();
  save(QStringLiteral("call_summary_information"));
  // The information layer is closed without a result, so that it is not still open when TearDown
  // deletes the page.
  if (auto* layer = window.findChild<DialogLayer*>()) layer->finish(std::nullopt);
}

// Keeps a save pending for as long as `hold` is true, so the busy state lasts long enough to be
// checked and photographed. It looks at the flag every 20 ms and gives control back to the event
// loop in between.
class HeldCrm : public crm_settings::CrmSettingsService {
 public:
  bool hold = true;
  QCoro::Task<std::optional<graphql::User>> updateUserCrmSettings(std::optional<bool>, std::optional<graphql::LocationForNotesType>,
                                                                  std::optional<bool>) override {
    while (hold) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return std::nullopt;
  }
};

TEST_F(Screens, CrmSettingsGreysTheRadiosByTheOptionsAndBlursWhileSaving) {
  auto service = std::make_shared<HeldCrm>();
  crm_settings::CrmSettingsPorts ports;
  // One option is on and the other off: enough for the softphone radio, not for the CRM one.
  ports.userSettings = [] {
    auth::UserSettings s;
    s.crmOpenDeeplinkWhenCallingInSoftphone = false;
    s.crmNotesAndCategoriesInSoftphone = true;
    s.crmLocationForNotesInSoftphone = QStringLiteral("SOFTPHONE");
    return std::optional(s);
  };
  ports.service = service;
  auto* p = new crm_settings::CRMSettingsScreen(ports, {});
  put(p);
  EXPECT_FALSE(p->crmRadio()->isEnabled()) << "CRM needs both options";
  EXPECT_TRUE(p->softphoneRadio()->isEnabled());
  EXPECT_TRUE(p->softphoneRadio()->isChecked());
  EXPECT_EQ(p->softphoneRadio()->text(), QStringLiteral("Softphone"));
  save(QStringLiteral("crm_settings"));
  p->bloc()->add(crm_settings::ToggleNotesAndCategoriesEvent{false});
  settle();
  // The save is still held after settle(), so the layer must be there. This is an ASSERT because
  // the screenshot of the busy page makes no sense without it.
  ASSERT_TRUE(p->blurLayer());
  save(QStringLiteral("crm_settings_busy"));
  // The coroutine sees the flag at its next 20 ms check. The wait then polls for the layer to go
  // instead of relying on a fixed delay.
  service->hold = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p->blurLayer(); }));
  EXPECT_FALSE(p->softphoneRadio()->isEnabled()) << "notes off greys both radios";
}

}  // namespace
