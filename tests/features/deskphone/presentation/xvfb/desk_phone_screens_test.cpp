// Screenshots of the desk-phone call's notes panel and banner on a real X server, 400 by
// 700: the panel loading, with categories, with Vincere goals, as Save Draft, as Apply
// and disabled; the banner with and without its notes icon, at both clamps.
#include "../desk_phone_screen_fixture.h"

#include <QDir>
#include <QLabel>

namespace deskphone_test {
namespace {

using deskphone::DeskPhoneCallOverlay;

class DeskPhoneScreens : public DeskPhoneScreenFixture {
 protected:
  void save(const QString& name) {
    QTest::qWait(80);
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
  }
  // A stand-in page under the banner, as any screen of the program would be.
  void page() {
    auto* p = new QLabel(QStringLiteral("KEYPAD"), window.get());
    p->setAlignment(Qt::AlignCenter);
    p->setGeometry(0, 0, 400, 700);
    p->setStyleSheet(QStringLiteral("background: #F5F6F7; color: #818181;"));
    p->show();
  }
};

TEST_F(DeskPhoneScreens, Panel) {
  open(deskCall("IN_PROGRESS"), std::nullopt, false);
  save(QStringLiteral("panel_loading"));
  open(deskCall("IN_PROGRESS"), QStringLiteral("CONTACT"));
  save(QStringLiteral("panel_categories_disabled"));
  type(QStringLiteral("Called back about the renewal; send the quote on Monday."));
  save(QStringLiteral("panel_save_draft"));
  setTracked(deskCall("COMPLETED"));
  save(QStringLiteral("panel_apply"));
  crm = QStringLiteral("Vincere");
  open(deskCall("COMPLETED", false), QStringLiteral("CANDIDATE"));
  ASSERT_TRUE(holder->chosenCategory());
  EXPECT_EQ(holder->chosenCategory()->name, QStringLiteral("Interview"));
  auto* dropdown = panel->findChild<AppDropdown*>(QStringLiteral("categoryDropdown"));
  ASSERT_TRUE(dropdown);
  EXPECT_EQ(dropdown->shownText(), QStringLiteral("Interview")) << "the draft's category, shown";
  save(QStringLiteral("panel_vincere_goals"));
}

TEST_F(DeskPhoneScreens, Banner) {
  page();
  window->show();
  (void)QTest::qWaitForWindowExposed(window.get());
  DeskPhoneCallOverlay::showDeskPhoneCallOverlay(deskCall("IN_PROGRESS"), [] {},
                                                 deskphone::NotesIconFacts{QStringLiteral("desk-user"), true, true});
  save(QStringLiteral("banner_notes_icon_top"));
  DeskPhoneCallOverlay::current()->dragBy(10000);
  save(QStringLiteral("banner_notes_icon_bottom_clamp"));
  DeskPhoneCallOverlay::showDeskPhoneCallOverlay(deskCall("IN_PROGRESS"), [] {},
                                                 deskphone::NotesIconFacts{QStringLiteral("someone-else"), true, true});
  DeskPhoneCallOverlay::current()->dragBy(-10000);
  save(QStringLiteral("banner_no_icon_top_clamp"));
}

}  // namespace
}  // namespace deskphone_test
