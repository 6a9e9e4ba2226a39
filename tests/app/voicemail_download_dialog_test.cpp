// The "Download Complete" dialog of the voicemail inbox on the home screen's modal layer.
#include "../components/ui_fixture.h"

#include "app/voicemail_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/nav_manager.h"
#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "components/icon_tap.h"
#include "components/modal_overlay.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "features/home/presentation/pages/home_screen.h"

#include <QDir>

using namespace bloc;

namespace {

// Puts a real home screen over an AppBloc with empty ports, so a modal event travels the whole way
// from the bloc to the modal layer.
class DownloadDialog : public kqtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    app = std::make_unique<AppBloc>(AppBlocPorts{}, &tabs, &feeds, &net);
    nav::setHolders(app.get(), &tabs);
    // The window becomes the parent and comes from the base SetUp, which therefore has to run
    // first.
    home = new HomeScreen(app.get(), &tabs, &users, {}, window.get());
    home->setGeometry(window->rect());
    home->show();
    settle();
  }
  // The screen goes first because it was given the bloc's raw pointer, and the navigation holders
  // are cleared before the bloc they point to is freed.
  void TearDown() override {
    delete home;
    nav::setHolders(nullptr, nullptr);
    app.reset();
    UiTest::TearDown();
  }
  void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  // Null while no such dialog is open. Look it up afresh for each case, since dismissing may
  // destroy the previous one.
  AppAlertDialog* dialog() const { return home->modalLayer()->findChild<AppAlertDialog*>(QStringLiteral("downloadComplete")); }

  BottomNavCubit tabs{KEYPAD};
  AppFeeds feeds;
  StandInConnectivity net;
  std::unique_ptr<AppBloc> app;
  home::DrawerUserSource users;
  HomeScreen* home = nullptr;
};

TEST_F(DownloadDialog, ShowFileOpensTheFolderAndEveryWayOutDismisses) {
  struct Case {
    const char* name;
    std::function<void(AppAlertDialog*)> act;
    int opened;
  };
  int opened = 0;
  const std::vector<Case> cases = {
      {"Show File", [&](AppAlertDialog* d) { click(d->findChild<AppButton*>(QStringLiteral("showFile"))); }, 1},
      {"Cancel", [&](AppAlertDialog* d) { click(d->findChild<AppButton*>(QStringLiteral("cancel"))); }, 0},
      {"cross", [&](AppAlertDialog* d) { click(d->closeButton()); }, 0},
  };
  for (const Case& c : cases) {
    // Without this reset the 1 from Show File would carry over into the Cancel row, which expects
    // 0.
    opened = 0;
    voicemail::DownloadCompleteActions actions;
    // A QPointer turns null when the bloc is destroyed, so a dismiss called after that does
    // nothing.
    QPointer<AppBloc> a(app.get());
    actions.dismiss = [a] {
      if (a) a->add(AppDismissModalEvent{});
    };
    // The dismiss closure is copied in, so this action does not depend on the actions object
    // staying alive.
    actions.showFile = [&opened, dismiss = actions.dismiss] {
      ++opened;
      dismiss();
    };
    app->add(AppShowModalEvent{app::downloadCompleteView(actions)});
    settle();
    AppAlertDialog* d = dialog();
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->title(), QStringLiteral("Download Complete"));
    EXPECT_EQ(d->message(), QStringLiteral("Your voicemail has been downloaded successfully."));
    // A picture is saved only on request through the environment, and only for the Show File row,
    // the one whose expected count is not 0.
    if (qEnvironmentVariableIsSet("KQ_SCREENSHOT_DIR") && c.opened) {
      QDir().mkpath(qEnvironmentVariable("KQ_SCREENSHOT_DIR"));
      window->grab().save(qEnvironmentVariable("KQ_SCREENSHOT_DIR") + QStringLiteral("/voicemail_download_complete.png"));
    }
    c.act(d);
    // Gives the dialog 600 ms to leave; d may no longer be valid afterwards and is not used again.
    advance(600);
    EXPECT_FALSE(home->modalLayer()->isShown()) << c.name;
    EXPECT_EQ(opened, c.opened) << c.name;
  }
}

}  // namespace
