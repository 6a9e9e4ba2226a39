// A new user of ./run.sh on the CONTACTS tab, end to end on a real X server: the demo
// account signed in, CONTACTS opened by its tab, "echo" typed into the search box finds
// "Echo test", its row's call icon calls the echo extension and our tone comes back;
// the contact filter panel, opened by the search box's filter button, narrows the list
// to the Shared contacts; on COLLEAGUES "Echo Colleague" shows its presence dot.

#include "app/call_wiring.h"
#include "app/root_view.h"
#include "bloc/call/call_bloc.h"
#include "components/search_box.h"
#include "components/icon_tap.h"
#include "components/app_button.h"
#include "features/contacts/presentation/pages/colleagues_tab.h"
#include "features/contacts/presentation/pages/contacts_page.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/contacts/presentation/widgets/contact_filter_select_panel.h"
#include "features/contacts/presentation/widgets/contact_item.h"
#include "features/contacts/presentation/widgets/filter_panel_frame.h"
#include "features/dial/presentation/pages/notes_bottom_sheet.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "widgets/button_panel.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_analysis.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QListView>
#include <QTest>

namespace {

using kqtest::kDemoPassword;
using kqtest::screenshot;
using kqtest::waitUntil;

using ContactsPageEndToEnd = kqtest::StackClientTest;

QStringList rowIds(contacts::ContactsTab* tab) {
  QStringList out;
  for (const auto& c : tab->model()->contacts()) out << c.id;
  return out;
}

TEST_F(ContactsPageEndToEnd, EchoTestIsFoundCalledAndHeardSharedFilteredAndEchoColleagueShowsPresence) {
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  auto toneBack = [&] {
    for (int i = 0; i < 8; ++i) {
      playback.start();
      waitUntil([] { return false; }, 500);
      const std::vector<float> w = playback.stop();
      const double tone = kqtest::goertzelAmplitude(w, 440, 48000.0);
      const double other = kqtest::goertzelAmplitude(w, 1300, 48000.0);
      if (w.size() > 12000 && tone > 0.02 && tone > 4 * other) return true;
    }
    return false;
  };
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto location = [&] { return root->router()->location(); };
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);
    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));

    // CONTACTS by its tab.
    auto* tabs = window.findChild<HomeTabBar*>();
    ASSERT_TRUE(tabs);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(bloc::CONTACTS).center());
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/contacts"); }, 10000)) << location().toStdString();
    contacts::ContactsPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<contacts::ContactsPage*>()) && page->isVisible(); }, 10000));
    contacts::ContactsTab* list = page->contactsTab();
    ASSERT_TRUE(waitUntil([&] { return list->shown() == contacts::ContactsTab::Shown::List && list->model()->rowCount() > 8; },
                          30000))
        << rowIds(list).join(u',').toStdString() << "\n" << said();
    waitUntil([] { return false; }, 400);
    screenshot(&window, QStringLiteral("contacts-page-demo"));

    // "echo" typed: after the pause the list holds Echo test.
    QLineEdit* field = page->searchBox()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("echo"));
    ASSERT_TRUE(waitUntil([&] {
      return list->shown() == contacts::ContactsTab::Shown::List && rowIds(list).contains(QStringLiteral("contact-echo")) &&
             rowIds(list).size() < 8;
    }, 20000)) << rowIds(list).join(u',').toStdString() << "\n" << said();
    int row = int(rowIds(list).indexOf(QStringLiteral("contact-echo")));
    EXPECT_EQ(list->model()->index(row).data(contacts::ContactRowsModel::NameRole).toString(), QStringLiteral("Echo test"));
    screenshot(&window, QStringLiteral("contacts-page-echo-found"));

    // Its row's call icon: the echo answers and our tone comes back.
    QListView* view = list->list();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      contacts::ContactItem::callRect(view->visualRect(list->model()->index(row))).center());
    ASSERT_TRUE(established(calls));
    const bloc::CallPtr call = calls.callList.front();
    EXPECT_EQ(location(), QStringLiteral("/dialpad")) << "the keypad tab shows the call";
    EXPECT_TRUE(toneBack()) << "the echo of our tone";
    session->callBloc().add(bloc::OnHangupCallEvent(call));
    ASSERT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 10000)) << said();
    // The ended call's notes panel: left with its Cancel.
    auto shownNotes = [&]() -> dial::NotesBottomSheet* {
      for (auto* p : window.findChildren<dial::NotesBottomSheet*>())
        if (p->isVisible()) return p;
      return nullptr;
    };
    if (waitUntil([&] { return shownNotes() != nullptr; }, 5000)) {
      auto* cancel = shownNotes()->findChild<AppButton*>(QStringLiteral("notesCancel"));
      ASSERT_TRUE(cancel);
      QTest::mouseClick(cancel, Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return shownNotes() == nullptr; }, 5000)) << "the notes panel closed";
    }

    // Back on CONTACTS (a new page, its search text empty): the filter panel to the
    // Shared contacts, the echo and the seed's seven others.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(bloc::CONTACTS).center());
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<contacts::ContactsPage*>()) && page->isVisible(); }, 10000));
    list = page->contactsTab();
    page->clearSearchTextField();
    ASSERT_TRUE(waitUntil([&] { return list->shown() == contacts::ContactsTab::Shown::List && list->model()->rowCount() > 8; },
                          20000)) << rowIds(list).join(u',').toStdString();
    ASSERT_TRUE(page->searchBox()->filterButton());
    QTest::mouseClick(page->searchBox()->filterButton(), Qt::LeftButton);
    contacts::ContactFilterSelectPanelWithProvider* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      panel = window.findChild<contacts::ContactFilterSelectPanelWithProvider*>();
      return panel && panel->panel()->shown() == contacts::contact_filter::TeamFilterSelectPanel::Shown::Sections;
    }, 15000)) << said();
    panel->panel()->chooseType(QStringLiteral("Shared"));
    QPointer<contacts::ContactFilterSelectPanelWithProvider> open(panel);
    waitUntil([] { return false; }, 500);
    ASSERT_TRUE(open) << "the panel stays while it is used";
    screenshot(&window, QStringLiteral("contacts-page-filter-shared"));
    QTest::mouseClick(panel->panel()->frame()->footer()->applyButton(), Qt::LeftButton);
    auto allShared = [&] {
      const auto& rows = list->model()->contacts();
      if (rows.empty()) return false;
      for (const auto& c : rows)
        if (c.type != QStringLiteral("Shared")) return false;
      return true;
    };
    ASSERT_TRUE(waitUntil([&] { return list->shown() == contacts::ContactsTab::Shown::List && allShared() &&
                                       rowIds(list).contains(QStringLiteral("contact-echo")) &&
                                       rowIds(list).size() >= 8; }, 20000))
        << rowIds(list).join(u',').toStdString() << "\n" << said();
    EXPECT_EQ(page->searchBox()->field()->placeholderText(), QStringLiteral("Please reset filters"));
    waitUntil([] { return false; }, 600);  // the panel has gone
    screenshot(&window, QStringLiteral("contacts-page-shared-only"));

    // COLLEAGUES: Echo Colleague with its presence dot.
    page->selectTab(1);
    contacts::ColleaguesTab* mates = nullptr;
    int echoRow = -1;
    ASSERT_TRUE(waitUntil([&] {
      mates = page->colleaguesTab();
      if (!mates || mates->shown() != contacts::ColleaguesTab::Shown::List) return false;
      for (int i = 0; i < mates->model()->rowCount(); ++i)
        if (mates->model()->index(i).data(contacts::ColleagueRowsModel::NameRole).toString() == QStringLiteral("Echo Colleague"))
          echoRow = i;
      return echoRow >= 0;
    }, 30000)) << said();
    ASSERT_TRUE(waitUntil([&] {
      return mates->model()->index(echoRow).data(contacts::ColleagueRowsModel::PresenceRole).toInt() ==
             int(entities::TeammatePresenceStatus::AVAILABLE);
    }, 20000)) << "the dot is green";
    EXPECT_TRUE(mates->model()->index(echoRow).data(contacts::ColleagueRowsModel::HasCallRole).toBool());
    // Its picture from the stack's media server stands in the row, as on its details
    // screen: the middle of the round avatar is drawn from the picture, not the initials'
    // light ground.
    ASSERT_TRUE(waitUntil([&] {
      return !mates->model()->index(echoRow).data(contacts::ColleagueRowsModel::PictureRole).value<QImage>().isNull();
    }, 15000)) << "the picture over https from the stack";
    waitUntil([] { return false; }, 400);
    // The avatar is the row's first 42 px after its 16 px margin.
    EXPECT_TRUE(kqtest::rowShowsPicture(
        mates->list(), mates->model()->index(echoRow),
        mates->model()->index(echoRow).data(contacts::ColleagueRowsModel::PictureRole).value<QImage>(), 16, 42));
    screenshot(&window, QStringLiteral("contacts-page-echo-colleague"));
  }
  app::setCallEngineFactory({});
  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
}

}  // namespace
