// The SUPPORT page: its six tiles, each reporting its own event and then handing its
// help-centre link to the desktop's https handler, here a script registered the
// freedesktop way in a fresh home. Screenshot: build/screenshots/settings/support.png.
#include "features/menu/support/presentation/pages/support_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "components/app_fonts.h"
#include "platform/url_launcher/url_launcher.h"
#include "bare_desktop.h"

namespace support {
namespace {

// Clicks the tiles of a SupportScreen and checks the link that comes out at the far end, in the
// handler registered for https. The fixture registers that handler with received.txt as its
// output, and links() reads the file back, one link per line. The handler's output arrives some
// time after the click, so the test polls the file while running the event loop. A separate test
// without the fixture checks how the base address is read from the environment.
class SupportScreenTest : public kqtest::BareDesktopTest {
 protected:
  void SetUp() override {
    // The base class goes first because the handler is registered in the home it prepares.
    BareDesktopTest::SetUp();
    AppFonts::load();
    received = home.root() + "/received.txt";
    ASSERT_TRUE(registerHandler(QStringLiteral("https"), received, false));
  }
  QStringList links() const {
    QFile f(received);
    // Before the first link arrives the file may not exist; that counts as no links, not as a
    // failure.
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Skipping empty parts drops the piece after a closing newline, so two lines give two links,
    // not three.
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  QString received;
};

TEST_F(SupportScreenTest, EachTileReportsItsEventThenOpensItsLink) {
  QStringList events;
  QList<int> linksAtEvent;  // how many links the handler had got when each event went
  SupportScreenPorts ports;
  ports.track = [&](const QString& e) {
    events << e;
    // The file is read at the moment of the event. For tile i it should still hold i links, which
    // shows the launch had not yet delivered its own.
    linksAtEvent << int(links().size());
  };
  // The lambda captures nothing and takes the address by value, so across a suspension the
  // coroutine frame itself holds the address and the launcher.
  ports.launch = [](QString url) -> QCoro::Task<> {
    launcher::UrlLauncher launcher;
    co_await launcher.launch(url);
  };
  ports.helpCenterBase = [] { return QStringLiteral("https://help.example.test"); };
  SupportScreen page(ports);
  page.resize(400, 700);
  page.show();
  QApplication::processEvents();
  QStringList shown;
  for (QLabel* l : page.findChildren<QLabel*>()) shown << l->text();
  EXPECT_TRUE(shown.contains(QStringLiteral(
      "Find out how to set up, fix problems, and become skilled in using your Kestrelio phone system, explore some "
      "of the most popular articles listed below.")));
  const QString dir = qEnvironmentVariable(
      "KQ_SCREENSHOT_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/settings"));
  QDir().mkpath(dir);
  page.grab().save(dir + QStringLiteral("/support.png"));

  const std::vector<std::pair<const char*, const char*>> expected = {
      {"Click OnProductFeatures Tile", "/hc/en-gb/categories/13257048543889-Product-Features-"},
      {"Click OnIntegrations Tile", "/hc/en-gb/categories/13261603561233-Integrations"},
      {"Click OnSupportedHardware Tile", "/hc/en-gb/categories/13261663989649-Supported-Hardware"},
      {"Click OnCallQuality Tile", "/hc/en-gb/categories/13261747462929-Call-Quality"},
      {"Click OnAccountManagement Tile", "/hc/en-gb/categories/13261751255825-Account-Management"},
      {"Click OnUsefulLinks Tile", "/hc/en-gb/categories/10364363990673-Useful-Links"},
  };
  // The sizes are checked before the loop because it indexes both lists with the same i.
  ASSERT_EQ(SupportScreen::options().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const SupportOption& o = SupportScreen::options()[i];
    // Tiles are found by object name, which has to equal the option's title.
    auto* tile = page.findChild<QWidget*>(QString::fromLatin1(o.title));
    ASSERT_NE(tile, nullptr) << o.title;
    QTest::mouseClick(tile, Qt::LeftButton);
    // Each tile gets up to ten seconds. The loop keeps processing events because the launch
    // coroutine may need them to go on.
    QElapsedTimer t;
    t.start();
    while (links().size() <= int(i) && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(links().size(), int(i) + 1) << o.title;
    EXPECT_EQ(links().last(), QStringLiteral("https://help.example.test") + QString::fromLatin1(expected[i].second));
    EXPECT_EQ(events.size(), int(i) + 1);
    EXPECT_EQ(events.last(), QString::fromLatin1(expected[i].first));
    EXPECT_EQ(linksAtEvent.last(), int(i)) << "the event goes before the browser opens";
  }
}

TEST(SupportScreenBase, TheSettingNamesTheHelpCentre) {
  // The closing slash is dropped, since the paths joined to the base begin with one.
  qputenv("KQ_HELP_CENTER_URL", "https://support.example.test/");
  EXPECT_EQ(SupportScreen::configuredHelpCenterBase(), "https://support.example.test");
  // Unsetting the variable tests the default and also keeps the value from reaching later tests.
  qunsetenv("KQ_HELP_CENTER_URL");
  EXPECT_EQ(SupportScreen::configuredHelpCenterBase(), "https://help.kestrelio.com");
}

}  // namespace
}  // namespace support
