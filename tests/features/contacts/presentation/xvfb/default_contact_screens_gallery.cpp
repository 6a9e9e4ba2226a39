// Screenshots of the default-contact panel on a real X server, as the slide-up box of a
// 400 by 700 window shows it (0.6 of the height): loading, rows with the current
// default, no contacts, and a failed choice.
#include "features/contacts/presentation/widgets/default_contact_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "components/app_fonts.h"
#include "../scripted_default_contacts.h"

namespace contacts::testing {
namespace {

// Takes the default-contact panel through loading, rows, no contacts and a failed choice, and
// saves a PNG of each. The scripted service answers after a delay measured on the fixture's clock,
// so the loading state lasts until the test moves that clock. The later states reuse the same
// panel: the service is changed and the load event is sent again.
class DefaultContactScreens : public DefaultContactPanelFixture {
 protected:
  void SetUp() override { AppFonts::load(); }
  void show() {
    makePanel(QStringLiteral("+12125550177"), std::nullopt, [] {});
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    settle();
  }
  // Events and clock work can each give rise to more of the other, so they are run in turn before
  // a short real wait.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      clock.flush();
    }
    QTest::qWait(50);
  }
  void save(const QString& name) {
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(panel->grab().save(dir + QStringLiteral("/default_contact_") + name + QStringLiteral(".png")));
  }

};

TEST_F(DefaultContactScreens, LoadingRowsEmptyAndError) {
  // Set before show(), as the panel's first load must already meet the delay.
  service->wait = std::chrono::milliseconds(1000);
  show();
  save(QStringLiteral("loading"));
  // Filled while the request is waiting; the rows appear once the clock has moved the full 1000
  // ms.
  service->contacts = {row("c1", "Avery", "Hughes", "Contact", QStringLiteral("Northwind Traders"), true),
                       row("c2", "Carmen", "Ortiz", "Lead", QStringLiteral("Contoso Dental"), false),
                       row("c3", "Dmitri", "Volkov", "Contact", std::nullopt, false)};
  clock.advance(std::chrono::milliseconds(1000));
  settle();
  // Three rows but two buttons: the current default, c1, has none.
  ASSERT_EQ(panel->findChildren<QPushButton*>(QStringLiteral("defaultContactSelect")).size(), 2);
  save(QStringLiteral("rows"));

  // With no delay, settle() alone brings the answer and the clock need not be advanced.
  service->wait = std::chrono::milliseconds(0);
  service->contacts.clear();
  panel->bloc().add(LoadContactsByPhoneNumber{QStringLiteral("+12125550177")});
  settle();
  save(QStringLiteral("empty"));

  service->contacts = {row("c2", "Carmen", "Ortiz", "Lead", QStringLiteral("Contoso Dental"), false)};
  // The load still succeeds; it is the choice made by the click that is refused. The only row is
  // not the default, so front() is its button.
  service->accept = false;
  panel->bloc().add(LoadContactsByPhoneNumber{QStringLiteral("+12125550177")});
  settle();
  panel->findChildren<QPushButton*>(QStringLiteral("defaultContactSelect")).front()->click();
  settle();
  save(QStringLiteral("error"));
}

}  // namespace
}  // namespace contacts::testing
