// A contact row's call icon and a colleague row's call icon against real peers: the
// rows' participant maps go to the call state machine, which registers at Kamailio
// and calls a SIPp far end; SIPp's log shows the INVITE of the number or extension.
#include "../contacts_page_fixture.h"
#include "dial_on_kamailio.h"
#include "features/contacts/presentation/pages/colleagues_tab.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/contacts/presentation/widgets/contact_item.h"
#include "temp_home.h"

#include <QRegularExpression>

namespace {

using kqtest::waitUntil;
using namespace contacts;
using namespace contacts_test;

class ContactRowCallSipp : public kqtest::DialOnKamailio {
 protected:
  // The base is set up first. Storage gets its key store before createDatabases runs, and that
  // task is awaited because the tests hand the storage straight to a bloc.
  void SetUp() override {
    DialOnKamailio::SetUp();
    storage = std::make_unique<app_storage::AppStorage>();
    storage->setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    kqtest::awaitTask(storage->createDatabases());
    // Captures the fixture, so callBloc is read when an icon is clicked and not when the port is
    // set.
    ports.makeCall = [this](const Json& participant) { callBloc->add(bloc::OnMakeCallEvent(participant)); };
    ports.navigateToKeypad = [this] { ++toKeypad; };
    ports.viewer = [] {
      ContactViewer v;
      v.userId = QStringLiteral("me");
      return v;
    };
  }
  // Goes from user to used: the tabs hold raw pointers to the blocs, and the blocs to the storage.
  // Resetting a bloc before its tab, or the storage before a bloc, would leave a dangling pointer.
  // The base goes last, as its call objects serve the ports.
  void TearDown() override {
    contactsTab.reset();
    colleaguesTab.reset();
    contactsHolder.reset();
    teammatesHolder.reset();
    storage.reset();
    DialOnKamailio::TearDown();
  }
  // INVITEs whose request user matches `user` (a pattern).
  int invitesTo(const QString& user) const {
    return sippMessages(peer.sippPort())
        .count(QRegularExpression(QStringLiteral("^INVITE sips?:") + user + u'@', QRegularExpression::MultilineOption));
  }
  // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // list widget around it.
  void click(QListView* list, const QRect& where) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, where.center());
  }

  // Declared ahead of the storage, so it is built before it and destroyed after it.
  kqtest::TempHome home;
  std::unique_ptr<app_storage::AppStorage> storage;
  ContactsPagePorts ports;
  std::unique_ptr<ContactBloc> contactsHolder;
  std::unique_ptr<TeammateBloc> teammatesHolder;
  std::unique_ptr<ContactsTab> contactsTab;
  std::unique_ptr<ColleaguesTab> colleaguesTab;
  int toKeypad = 0;
};

TEST_F(ContactRowCallSipp, AContactRowsCallIconInvitesItsFirstNumber) {
  makePage();
  auto repo = std::make_shared<QuietContactRepository>();
  ContactBlocDeps deps;
  deps.storage = storage.get();
  // The factory hands out the same repository each time, and the shared pointer in the lambda
  // keeps it alive.
  deps.makeRepository = [repo] { return repo; };
  deps.isLoggedIn = [] { return true; };
  contactsHolder = std::make_unique<ContactBloc>(nullptr, deps);
  contactsTab = std::make_unique<ContactsTab>(contactsHolder.get(), ports, [] {});
  contactsTab->resize(400, 600);
  contactsTab->show();
  entities::Contact echo = contact("e1", "Echo", "test", "Shared");
  // The number is written both to the plain list and to the first phone entry, so the row's
  // contact agrees with itself. The next line needs contact() to have filled in at least one
  // phone.
  echo.phoneNumbers = {QStringLiteral("+12125550147")};
  echo.phones->front()->number = QStringLiteral("+12125550147");
  // The contact is pushed straight into the bloc, with no sync started. The short pump after it
  // lets the tab take the new list before its state is asserted.
  contactsHolder->addContactsToController(SharedContactList(ContactList{echo}));
  kqtest::pump(10);
  ASSERT_EQ(contactsTab->shown(), ContactsTab::Shown::List);
  startSipp(QStringLiteral("uas_echo.xml"), false, true);

  QListView* list = contactsTab->list();
  // callRect works from the row's place on screen, so the tab must be shown and hold the row by
  // now. The centre of the result falls on row 0's icon.
  click(list, ContactItem::callRect(list->visualRect(contactsTab->model()->index(0))));
  EXPECT_EQ(toKeypad, 1);
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 20000)) << logs();
  // Read after the page reports the call as connected, and kept so that the hangup below acts on
  // this same call.
  const auto active = cm->activeCall();
  ASSERT_TRUE(active);
  // Polled even though the call is connected, because SIPp writes its log in another process and
  // the text may arrive later.
  ASSERT_TRUE(waitUntil([&] { return invitesTo(QStringLiteral("\\+12125550147")) >= 1; }, 10000))
      << sippMessages(peer.sippPort()).left(3000).toStdString();
  core::spawn(active->hangup(), "hangup");
  EXPECT_TRUE(farEndDone());
}

TEST_F(ContactRowCallSipp, AColleagueRowsCallIconInvitesTheExtension) {
  makePage();
  auto colleagues = std::make_shared<ScriptedColleagues>();
  // The test registrar hands SIPp the users of seven digits or more; the call side dials
  // an extension of seven digits in the user's country (+1).
  colleagues->list = {colleague("u7", QStringLiteral("Echo"), QStringLiteral("Colleague"), QStringLiteral("AGENT"),
                                QStringLiteral("7001234"))};
  TeammateBlocPorts tp;
  // One scripted object serves as both the sync and the read repository, so both see the same
  // single colleague.
  tp.storage = storage.get();
  tp.syncRepository = colleagues;
  tp.getRepository = colleagues;
  tp.isLoggedIn = [] { return true; };
  // Answers any presence query with no statuses, so the test needs no presence server.
  tp.queryPresence = [](QStringList) -> QCoro::Task<std::vector<graphql::UserPresenceStatus>> {
    co_return std::vector<graphql::UserPresenceStatus>{};
  };
  // The ports are moved into the bloc, so tp must not be used after this line.
  teammatesHolder = std::make_unique<TeammateBloc>(std::move(tp));
  colleaguesTab = std::make_unique<ColleaguesTab>(teammatesHolder.get(), ports, [] {});
  colleaguesTab->resize(400, 600);
  colleaguesTab->show();
  kqtest::pump(10);
  // The colleagues arrive through tasks, so the list is waited for; the row's rectangle is of use
  // only once it is shown.
  ASSERT_TRUE(waitUntil([&] { return colleaguesTab->shown() == ColleaguesTab::Shown::List; }, 5000));
  startSipp(QStringLiteral("uas_echo.xml"), false, true);

  QListView* list = colleaguesTab->list();
  click(list, ColleagueItem::callRect(list->visualRect(colleaguesTab->model()->index(0))));
  EXPECT_EQ(toKeypad, 1);
  // The optional group accepts the extension alone or with the country code: both "sip:7001234@"
  // and "sip:+17001234@" match. The @ that follows rules out a longer number.
  ASSERT_TRUE(waitUntil([&] { return invitesTo(QStringLiteral("(\\+1)?7001234")) >= 1; }, 20000))
      << sippMessages(peer.sippPort()).left(3000).toStdString() << logs();
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 20000)) << logs();
  if (const auto active = cm->activeCall()) core::spawn(active->hangup(), "hangup");
  EXPECT_TRUE(farEndDone());
}

}  // namespace
