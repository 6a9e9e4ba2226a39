// The transfer sheet and the contact panel of ./run.sh, end to end on a real X server:
// the local stack started through its script, the demo account signed in, a call to
// the echo extension placed on the KEYPAD tab's keys; the info button opens CONTACT
// DETAILS for the call; TRANSFER, KEYPAD, 600 and "Blind transfer" send the echo
// extension a REFER to 600, which it accepts and reports done, and our call ends. In the
// second case a seeded contact is added to the echo call from ADD TO CALL, and MERGE joins
// the two calls into a conference that "Leave Conference" ends.

#include "app/call_wiring.h"
#include "app/root_view.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_sheet.h"
#include "features/dial/presentation/widgets/add_to_call/colleague_tab.h"
#include "features/dial/presentation/widgets/add_to_call/contact_tab.h"
#include <QListView>
#include "features/dial/presentation/widgets/add_to_call/transfer_call_modal_dialog.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/dial/presentation/widgets/participant_info/participant_info.h"
#include "platform/web_view/web_view.h"
#include "platform/window/qt_app_window.h"
#include "secret_service_peer.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "widgets/keypad_widget.h"
#include "echo_free_engine.h"
#include "../stack_run.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

using kqtest::rowShowsPicture;
using kqtest::screenshot;
using kqtest::waitUntil;

using AddToCallEndToEnd = kqtest::StackClientTest;

void clickWidget(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
}

QWidget* visibleNamed(QWidget* root, const QString& name) {
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w->accessibleName() == name && w->isVisible()) return w;
  return nullptr;
}

// One stack a process: each case runs alone in its program (its CTest entry picks it).
TEST_F(AddToCallEndToEnd, TheEchoCallIsShownInContactDetailsAndTransferredBlindFromTheKeypadTab) {
  const QString state = stack->state();
  // A tone for a microphone and a collecting sink for a speaker: no sound card here.
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
  QWidget window;
  window.resize(420, 760);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  auto location = [&] { return root->router()->location(); };
  auto* session = app::CallSession::current();
  ASSERT_TRUE(session);
  sip::CallManager& calls = session->callManager();
  calls.iceServers = Json::array();

  ASSERT_TRUE(signIn(root));
  ASSERT_TRUE(registered(calls));

  auto echoLog = [&] {
    QFile f(state + QStringLiteral("/logs/sipp_messages.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };

  // 600 on the keys, then the call button.
  auto* page = window.findChild<dial::DialPadWidget*>();
  ASSERT_TRUE(page);
  auto* keypad = page->findChild<KeypadWidget*>();
  ASSERT_TRUE(keypad);
  for (const char* k : {"6", "0", "0"}) {
    QWidget* key = keypad->key(QString::fromLatin1(k));
    ASSERT_TRUE(key);
    QTest::mousePress(key, Qt::LeftButton);
    QTest::qWait(80);
    QTest::mouseRelease(key, Qt::LeftButton);
    QTest::qWait(80);
  }
  auto* button = page->findChild<dial::CallButton*>();
  ASSERT_TRUE(button);
  ASSERT_TRUE(waitUntil([&] { return button->bloc().state() == dial::CallButtonState::CallButtonEnabled; }, 10000));
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 20000)) << said();
  const bloc::CallPtr call = calls.callList.front();
  ASSERT_TRUE(waitUntil([&] { return call->session && call->session->isEstablished(); }, 10000));
  waitUntil([] { return false; }, 1200);
  auto partyName = [&] {
    const auto& parties = session->callBloc().state().base().participants;
    return parties.empty() ? QString() : parties.front().fullName();
  };
  EXPECT_TRUE(waitUntil([&] { return partyName() == QStringLiteral("Echo Colleague"); }, 10000))
      << partyName().toStdString();

  // The info button: CONTACT DETAILS of the answered call, its party and number.
  QWidget* info = page->currentViewWidget()->findChild<QWidget*>(QStringLiteral("infoButton"));
  ASSERT_TRUE(info);
  clickWidget(info);
  dial::ParticipantInfo* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    panel = window.findChild<dial::ParticipantInfo*>();
    return panel && panel->isVisible();
  }, 5000));
  waitUntil([] { return false; }, 600);  // slid up
  EXPECT_TRUE(panel->answered());
  // 600 is the extension of the colleague "Echo Colleague": the typed number is named
  // after the colleague, though the shared contact "Echo test" is on it as well.
  QStringList names;
  EXPECT_TRUE(waitUntil([&] {
    names.clear();
    if (auto* shown = window.findChild<dial::ParticipantInfo*>())
      for (auto* l : shown->findChildren<QLabel*>(QStringLiteral("partyName")))
        if (l->isVisible()) names << l->text();
    return names == QStringList{QStringLiteral("Echo Colleague")};
  }, 10000)) << names.join(QStringLiteral(", ")).toStdString();
  screenshot(&window, QStringLiteral("add-to-call-contact-details"));
  std::cout << "CONTACT DETAILS parties: " << names.join(QStringLiteral(", ")).toStdString() << std::endl;
  root->holders().appBloc()->add(bloc::AppDismissSlidingBoxEvent{});
  ASSERT_TRUE(waitUntil([&] { return !window.findChild<dial::ParticipantInfo*>() ||
                                     !window.findChild<dial::ParticipantInfo*>()->isVisible(); }, 5000));

  // TRANSFER, KEYPAD, 600, the transfer button, then "Blind transfer".
  QWidget* transfer = visibleNamed(page->currentViewWidget(), QStringLiteral("Transfer button"));
  ASSERT_TRUE(transfer);
  clickWidget(transfer);
  dial::TransferCallBottomSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = window.findChild<dial::TransferCallBottomSheet*>();
    return sheet && sheet->isVisible();
  }, 5000));
  waitUntil([] { return false; }, 600);
  EXPECT_EQ(sheet->call(), call);
  // COLLEAGUES, the sheet's first tab: Echo Colleague's row shows its picture from the
  // stack's media server, as the contacts' COLLEAGUES list does.
  {
    dial::ColleaguesAddOrTransferTab* mates = sheet->colleaguesTab();
    ASSERT_TRUE(mates);
    int echoRow = -1;
    ASSERT_TRUE(waitUntil([&] {
      if (mates->shown() != dial::ColleaguesAddOrTransferTab::Shown::List) return false;
      for (int i = 0; i < mates->model()->rowCount(); ++i)
        if (mates->model()->index(i).data(dial::ColleagueListModel::NameRole).toString() == QStringLiteral("Echo Colleague"))
          echoRow = i;
      return echoRow >= 0;
    }, 20000)) << said();
    const QModelIndex echo = mates->model()->index(echoRow);
    ASSERT_TRUE(waitUntil([&] { return !echo.data(dial::ColleagueListModel::PictureRole).value<QImage>().isNull(); },
                          15000))
        << "the picture over https from the stack";
    mates->list()->scrollTo(echo);
    waitUntil([] { return false; }, 400);
    // The avatar is the row's first 42 px after its 16 px margin.
    EXPECT_TRUE(rowShowsPicture(mates->list(), echo, echo.data(dial::ColleagueListModel::PictureRole).value<QImage>(),
                                16, 42));
    screenshot(&window, QStringLiteral("add-to-call-transfer-colleagues"));
  }
  QTest::mouseClick(sheet->tabBar(), Qt::LeftButton, Qt::NoModifier, sheet->tabBar()->tabRect(2).center());
  ASSERT_EQ(sheet->currentTab(), 2);
  for (const char* k : {"6", "0", "0"}) {
    QWidget* key = sheet->keypad()->key(QString::fromLatin1(k));
    QTest::mousePress(key, Qt::LeftButton);
    QTest::qWait(80);
    QTest::mouseRelease(key, Qt::LeftButton);
    QTest::qWait(80);
  }
  screenshot(&window, QStringLiteral("add-to-call-transfer-keypad"));
  QWidget* action = visibleNamed(sheet, QStringLiteral("Transfer button"));
  ASSERT_TRUE(action);
  clickWidget(action);
  dial::TransferCallModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    dialog = window.findChild<dial::TransferCallModalDialog*>();
    return dialog && dialog->isVisible();
  }, 5000));
  waitUntil([] { return false; }, 400);
  EXPECT_TRUE(dialog->question()->text().endsWith(QStringLiteral("Ext: 600"))) << dialog->question()->text().toStdString();
  screenshot(&window, QStringLiteral("add-to-call-transfer-dialog"));
  QWidget* blind = visibleNamed(dialog, QStringLiteral("Blind transfer"));
  ASSERT_TRUE(blind);
  clickWidget(blind);

  // The echo extension received the REFER to 600, accepted it and said it was done;
  // our call ends.
  ASSERT_TRUE(waitUntil([&] { return echoLog().contains(QRegularExpression(QStringLiteral("^REFER sip:"),
                                                                          QRegularExpression::MultilineOption)); },
                        10000))
      << said();
  const auto referTo = QRegularExpression(QStringLiteral("^Refer-To: *(\\S+)"), QRegularExpression::MultilineOption)
                           .match(echoLog())
                           .captured(1);
  EXPECT_TRUE(referTo.contains(QStringLiteral(":600@"))) << referTo.toStdString();
  EXPECT_TRUE(echoLog().contains(QStringLiteral("SIP/2.0 202 Accepted")));
  EXPECT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 15000)) << said();
  EXPECT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::dialPad; }, 5000));
  screenshot(&window, QStringLiteral("add-to-call-transferred"));

  root->holders().appBloc()->add(bloc::AppLogoutEvent{});
  waitUntil([&] { return location() == QStringLiteral("/login"); }, 30000);
  }
  app::setCallEngineFactory({});
  stack->stop();
}

// ADD TO CALL, CONTACTS, "Echo test" from the seed: the echo call is held (re-INVITE)
// and a second call to 600 is placed; MERGE joins the two into the conference view, and
// "Leave Conference" ends the call.
TEST_F(AddToCallEndToEnd, ASeededContactIsAddedToTheEchoCallAndMergedIntoAConference) {
  const QString state = stack->state();
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
    QWidget window;
    window.resize(420, 760);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto location = [&] { return root->router()->location(); };
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = session->callManager();
    calls.iceServers = Json::array();
    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));
    auto echoLog = [&] {
      QFile f(state + QStringLiteral("/logs/sipp_messages.log"));
      return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    auto* page = window.findChild<dial::DialPadWidget*>();
    ASSERT_TRUE(page);
    auto* keypad = page->findChild<KeypadWidget*>();
    for (const char* k : {"6", "0", "0"}) {
      QWidget* key = keypad->key(QString::fromLatin1(k));
      QTest::mousePress(key, Qt::LeftButton);
      QTest::qWait(80);
      QTest::mouseRelease(key, Qt::LeftButton);
      QTest::qWait(80);
    }
    auto* button = page->findChild<dial::CallButton*>();
    ASSERT_TRUE(waitUntil([&] { return button->bloc().state() == dial::CallButtonState::CallButtonEnabled; }, 10000));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 20000)) << said();
    const bloc::CallPtr first = calls.callList.front();
    ASSERT_TRUE(waitUntil([&] { return first->session && first->session->isEstablished(); }, 10000));
    waitUntil([] { return false; }, 1200);

    QWidget* add = visibleNamed(page->currentViewWidget(), QStringLiteral("Add 2 call button"));
    ASSERT_TRUE(add);
    clickWidget(add);
    dial::AddOrCallBottomSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      sheet = window.findChild<dial::AddOrCallBottomSheet*>();
      return sheet && sheet->isVisible();
    }, 5000));
    waitUntil([] { return false; }, 600);
    QTest::mouseClick(sheet->tabBar(), Qt::LeftButton, Qt::NoModifier, sheet->tabBar()->tabRect(1).center());
    // The seed's contacts arrive from the contact list's holder.
    int echoRow = -1;
    ASSERT_TRUE(waitUntil([&] {
      auto* tab = sheet->contactsTab();
      if (!tab || tab->shown() != dial::ContactsAddOrTransferTab::Shown::List) return false;
      for (int i = 0; i < tab->model()->rowCount(); ++i)
        if (tab->model()->data(tab->model()->index(i), dial::ContactListModel::NameRole).toString() ==
            QStringLiteral("Echo test"))
          echoRow = i;
      return echoRow >= 0;
    }, 20000)) << said();
    screenshot(&window, QStringLiteral("add-to-call-contacts"));
    const QRect r = sheet->contactsTab()->list()->visualRect(sheet->contactsTab()->model()->index(echoRow));
    if (r.isValid() && sheet->contactsTab()->list()->viewport()->rect().contains(r.center()))
      QTest::mouseClick(sheet->contactsTab()->list()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    else
      sheet->contactsTab()->pick(echoRow);
    ASSERT_TRUE(waitUntil([&] { return calls.callList.size() == 2; }, 15000)) << said();
    EXPECT_TRUE(calls.callList.front()->isAdd2Call);
    ASSERT_TRUE(waitUntil([&] { return first->isOnHold(); }, 15000)) << said();
    // The hold re-INVITE as the echo extension logged it (its log is written behind).
    EXPECT_TRUE(waitUntil([&] { return echoLog().contains(QStringLiteral("a=sendonly")); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return calls.callList.front()->isConfirmed; }, 15000)) << said();
    waitUntil([] { return false; }, 600);
    screenshot(&window, QStringLiteral("add-to-call-second-call"));

    // The info button of the call placed from the contact's row: the panel names the contact.
    QWidget* info = page->currentViewWidget()->findChild<QWidget*>(QStringLiteral("infoButton"));
    ASSERT_TRUE(info);
    clickWidget(info);
    dial::ParticipantInfo* panel = nullptr;
    QStringList names;
    ASSERT_TRUE(waitUntil([&] {
      panel = window.findChild<dial::ParticipantInfo*>();
      if (!panel || !panel->isVisible()) return false;
      names.clear();
      for (auto* l : panel->findChildren<QLabel*>(QStringLiteral("partyName")))
        if (l->isVisible()) names << l->text();
      return names.contains(QStringLiteral("Echo test"));
    }, 10000)) << "the panel named: " << names.join(QStringLiteral(", ")).toStdString();
    waitUntil([] { return false; }, 600);  // slid up
    // The call placed from the contact keeps its name once the look-ups after the answer
    // are done: the colleague on the same extension never takes its place.
    waitUntil([] { return false; }, 2500);
    {
      const auto& parties = session->callBloc().state().base().participants;
      ASSERT_FALSE(parties.empty());
      EXPECT_EQ(parties.front().fullName(), QStringLiteral("Echo test"));
      EXPECT_EQ(calls.callList.front()->session->participants.front().fullName(), QStringLiteral("Echo test"));
    }
    screenshot(&window, QStringLiteral("add-to-call-contact-panel-echo-test"));
    root->holders().appBloc()->add(bloc::AppDismissSlidingBoxEvent{});
    ASSERT_TRUE(waitUntil([&] { return !window.findChild<dial::ParticipantInfo*>() ||
                                       !window.findChild<dial::ParticipantInfo*>()->isVisible(); }, 5000));

    // The first call waits on the hold card; MERGE sends the platform's merge REFER on it
    // ("twc" and the platform id of the call shown). The echo accepts it and, as the
    // platform does, ends the merged leg: the call shown is now the conference, with the
    // two parties side by side and no hold card.
    const bloc::CallPtr second = calls.callList.front();
    ASSERT_NE(second, first);
    QWidget* merge = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (merge = visibleNamed(page->currentViewWidget(), QStringLiteral("Merge Call Button"))); },
                          5000))
        << said();
    screenshot(&window, QStringLiteral("add-to-call-hold-card"));
    clickWidget(merge);
    const QRegularExpression mergeRefer(QStringLiteral("^Refer-To: *<sips?:twc[^>]*>"), QRegularExpression::MultilineOption);
    ASSERT_TRUE(waitUntil([&] { return echoLog().contains(mergeRefer); }, 10000)) << said();
    const QString target = mergeRefer.match(echoLog()).captured(0);
    EXPECT_TRUE(target.contains(QStringLiteral("twc") + second->orvixCallId() + QLatin1Char('@'))) << target.toStdString();
    ASSERT_TRUE(waitUntil([&] { return calls.callList.size() == 1 && calls.callList.front() == second; }, 15000)) << said();
    EXPECT_TRUE(second->isConference);
    ASSERT_TRUE(waitUntil([&] { return session->callBloc().state().is<bloc::CallConferenceState>(); }, 8000))
        << said();
    QList<QWidget*> avatars;
    ASSERT_TRUE(waitUntil([&] {
      avatars.clear();
      if (page->currentView() != dial::DialViewKind::callConnected) return false;
      for (auto* a : page->currentViewWidget()->findChildren<QWidget*>(QStringLiteral("partyAvatar")))
        if (a->isVisible()) avatars << a;
      return avatars.size() == 2;
    }, 5000)) << "avatars: " << avatars.size();
    EXPECT_FALSE(visibleNamed(page->currentViewWidget(), QStringLiteral("Merge Call Button")));
    waitUntil([] { return false; }, 400);
    screenshot(&window, QStringLiteral("add-to-call-conference"));

    // The end-call button asks first; "Leave Conference" ends our call.
    QWidget* end = visibleNamed(page->currentViewWidget(), QStringLiteral("End call button"));
    ASSERT_TRUE(end);
    clickWidget(end);
    QPushButton* leave = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (auto* b : window.findChildren<QPushButton*>(QStringLiteral("Leave Conference")))
        if (b->isVisible()) leave = b;
      return leave != nullptr;
    }, 5000)) << said();
    waitUntil([] { return false; }, 400);
    screenshot(&window, QStringLiteral("add-to-call-leave-conference"));
    clickWidget(leave);
    EXPECT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 15000)) << said();
    EXPECT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::dialPad; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return echoLog().count(QRegularExpression(QStringLiteral("^BYE sip:"),
                                                                           QRegularExpression::MultilineOption)) >= 2; },
                          10000));
    root->holders().appBloc()->add(bloc::AppLogoutEvent{});
    waitUntil([&] { return location() == QStringLiteral("/login"); }, 30000);
  }
  app::setCallEngineFactory({});
  stack->stop();
}

}  // namespace
