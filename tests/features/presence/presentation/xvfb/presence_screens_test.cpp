// Screenshots of the drawer's presence box on a real X server, 400 by 700: each status,
// the spinner of a change on its way, the menu open, and the own avatar's dot.
#include "../presence_screen_fixture.h"

#include <QDir>

namespace presence_test {
namespace {

using U = UserPresenceStatusEnum;

class PresenceScreens : public PresenceScreenFixture {
 protected:
  void save(const QString& name) {
    QTest::qWait(80);
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
  }
};

TEST_F(PresenceScreens, DrawerBoxPerStatusSpinnerMenuAndDot) {
  showDrawer();
  const struct {
    U status;
    const char* name;
  } rows[] = {{U::AVAILABLE, "drawer_available"}, {U::BUSY, "drawer_busy"}, {U::OFFLINE, "drawer_offline"},
              {U::NONE, "drawer_none"}};
  for (const auto& r : rows) {
    own.emitState(r.status);
    save(QString::fromLatin1(r.name));
  }
  own.emitState(U::AVAILABLE);
  view()->choose(U::BUSY);
  ASSERT_TRUE(view()->isUpdating());
  save(QStringLiteral("drawer_spinner"));
  own.emitState(U::BUSY);
  view()->openMenu();
  ASSERT_TRUE(view()->menu());
  save(QStringLiteral("drawer_menu_open"));
  view()->menu()->finish(std::nullopt);
  own.emitState(U::NONE);
  view()->openMenu();
  save(QStringLiteral("drawer_menu_none"));
  view()->menu()->finish(std::nullopt);
  QTest::qWait(20);
  // The dots on the avatar, enlarged: available, busy, offline.
  for (const auto& [status, name] : {std::pair{U::AVAILABLE, "dot_available"}, std::pair{U::BUSY, "dot_busy"},
                                     std::pair{U::OFFLINE, "dot_offline"}}) {
    own.emitState(status);
    QTest::qWait(40);
    QWidget* avatar = drawer->findChild<QWidget*>(QStringLiteral("avatar"));
    ASSERT_TRUE(avatar);
    const QPixmap shot = avatar->grab().scaled(avatar->size() * 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/") + QString::fromLatin1(name) + QStringLiteral(".png")));
  }
}

}  // namespace
}  // namespace presence_test
