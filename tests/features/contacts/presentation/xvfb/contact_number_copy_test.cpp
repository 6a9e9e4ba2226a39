// A contact's number copied through its menu lands on the real X clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include "components/app_fonts.h"
#include "components/contact_phone_number_item.h"
#include "x_clipboard.h"

namespace contacts_test {
namespace {

// Triggers the first action of a phone number's copy menu and reads the X clipboard back to see
// that the number arrived. The event loop is run by hand, so showing the widgets takes effect
// before the next step.
void settle() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

TEST(ContactNumberCopy, TheCopyMenuPutsTheNumberOnTheXClipboard) {
  AppFonts::load();
  QWidget host;
  host.resize(400, 200);
  auto* item = new ContactPhoneNumberItem({QStringLiteral("+442071234567"), QStringLiteral("work"), QStringLiteral("en_GB")}, &host);
  item->setGeometry(16, 20, 368, 66);
  host.show();
  settle();
  // A known other value, so a number left from an earlier run cannot pass the check.
  kqtest::writeXClipboard(QStringLiteral("before"));
  QMenu* menu = item->openCopyMenu();
  ASSERT_TRUE(menu);
  settle();
  menu->actions().front()->trigger();
  EXPECT_EQ(kqtest::readXClipboard(), QStringLiteral("+442071234567"));
}

}  // namespace
}  // namespace contacts_test
