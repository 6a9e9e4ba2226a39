#pragma once
// The drawer's presence box and the own avatar's dot over a scripted own presence: a
// status set by hand, the choices recorded, and the session's emissions and refusals
// sent when the test says. The window is 400 by 700 with its layer host, as the
// program's main window.

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "components/app_fonts.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"
#include "features/presence/presentation/bloc/own_presence.h"
#include "features/presence/presentation/widgets/presence_status_view.h"
#include "features/presence/presentation/widgets/user_presence_status_indicator.h"

namespace presence_test {

using bloc::UserPresenceStatusEnum;

class ScriptedPresence : public presence::OwnPresence {
 public:
  UserPresenceStatusEnum status() const override { return status_; }
  void choose(UserPresenceStatusEnum s) override { chosen.push_back(s); }
  // The session emitted a state with this status (fetched unless told).
  void emitState(UserPresenceStatusEnum s, bool fetched = true) {
    status_ = s;
    Q_EMIT changed(fetched);
  }
  void refuse() { Q_EMIT refused(); }
  void set(UserPresenceStatusEnum s) { status_ = s; }
  std::vector<UserPresenceStatusEnum> chosen;

 private:
  UserPresenceStatusEnum status_ = UserPresenceStatusEnum::AVAILABLE;
};

class PresenceScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    window = std::make_unique<QWidget>();
    window->resize(400, 700);
    RootHost::install(window.get());
  }
  void TearDown() override {
    KestrelioDrawer::setPresenceView({});
    KestrelioDrawer::setAvatarIndicator({});
    drawer = nullptr;
    window.reset();
  }
  // The drawer as the program fills it: the status box and the avatar's dot over `own`.
  void showDrawer() {
    KestrelioDrawer::setPresenceView([this](const QString&, QWidget* parent) -> QWidget* {
      presence::PresenceStatusView::Ports ports;
      ports.track = [this](const QString& e) { tracked << e; };
      return new presence::PresenceStatusView(&own, ports, parent);
    });
    KestrelioDrawer::setAvatarIndicator(
        [this](QSizeF size) -> QWidget* { return new presence::UserPresenceStatusIndicator(&own, size); });
    users.setUser(home::DrawerUser{QStringLiteral("me"), QStringLiteral("Robin Demo"), QStringLiteral("Kestrelio Demo"), {}});
    users.setFetched(true);
    drawer = new KestrelioDrawer(nullptr, &users, home::HomeStartPorts{}, [] {}, window.get());
    drawer->setGeometry(0, 0, 320, 700);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
  }
  presence::PresenceStatusView* view() const { return drawer->findChild<presence::PresenceStatusView*>(); }
  presence::UserPresenceStatusIndicator* dot() const {
    return drawer->findChild<presence::UserPresenceStatusIndicator*>();
  }
  // The open menu's item of that row (0 Available, 1 Busy, 2 Offline).
  QWidget* menuItem(int i) const {
    auto* layer = view()->menu();
    return layer ? layer->findChild<QWidget*>(QStringLiteral("item%1").arg(i)) : nullptr;
  }
  bool itemChecked(int i) const {
    QWidget* item = menuItem(i);
    return item && item->findChild<QWidget*>(QStringLiteral("check"));
  }

  ScriptedPresence own;
  home::DrawerUserSource users;
  std::unique_ptr<QWidget> window;
  KestrelioDrawer* drawer = nullptr;
  QStringList tracked;
};

}  // namespace presence_test
