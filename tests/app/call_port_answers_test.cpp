// What the program's call ports answer, not only that they are filled: the in-call
// views' queue name of a live call comes from the call manager's record of that call
// (its INVITE's queue header), the openers move the application holder and the tabs,
// and the call state machine's cache-only contact look-up finds the stored contact
// that carries the number. A wiring that answers a constant compiles, fills its port
// and passes a fill check; these cases fail on it.

#include "app/call_lookups_wiring.h"
#include "app/in_call_wiring.h"
#include "../app_storage/app_storage_fixture.h"
#include "app_storage/record_conversions/contact_storage.h"
#include "await_task.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/nav_manager.h"
#include "call_manager_fixture.h"
#include "components/badge_overlay_container.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"
#include "features/dial/presentation/widgets/in_call/in_call_views.h"

#include <gtest/gtest.h>

namespace {

class InCallPortAnswers : public kqtest::CallManagerFixture {
 protected:
  void SetUp() override {
    CallManagerFixture::SetUp();
    app::wireInCallViews();
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs);
    bloc::nav::setHolders(app.get(), &tabs);
  }
  void TearDown() override {
    bloc::nav::setHolders(nullptr, nullptr);
    app.reset();
    dial::unregisterInCallViews();
    BadgeOverlayContainer::setCallBadgeOverlay({});
    CallManagerFixture::TearDown();
  }
  const dial::InCallPorts& ports() const { return dial::InCallPorts::program(); }

  bloc::BottomNavCubit tabs{bloc::CONTACTS};
  std::unique_ptr<bloc::AppBloc> app;
};

TEST_F(InCallPortAnswers, TheQueueNameIsTheOneOfThatCallsInvite) {
  startRegistered();
  const auto plain = incoming(QStringLiteral("port-plain"));
  ASSERT_TRUE(plain);
  const auto sales = incoming(QStringLiteral("port-sales"), QStringLiteral("X-Queue-Name: Sales\r\n"));
  ASSERT_TRUE(sales);
  const auto support = incoming(QStringLiteral("port-support"), QStringLiteral("X-Queue-Name: Support Line\r\n"));
  ASSERT_TRUE(support);
  ASSERT_TRUE(ports().queueNameByCallId);

  struct Case {
    QString sessionId;
    QString queueName;
  };
  const std::vector<Case> cases = {
      {sales->id, QStringLiteral("Sales")},
      {support->id, QStringLiteral("Support Line")},
      {plain->id, QString()},
      {QStringLiteral("no-such-session"), QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ports().queueNameByCallId(c.sessionId), c.queueName) << c.sessionId.toStdString();
}

TEST_F(InCallPortAnswers, TheOpenersMoveTheApplicationAndTheTabs) {
  ASSERT_TRUE(ports().openAudioSettings && ports().navigateToKeypad);
  ports().openAudioSettings();
  QCoreApplication::processEvents();
  EXPECT_TRUE(app->state().is(bloc::AppStateKind::ShowAudioSetting));

  EXPECT_EQ(tabs.state(), bloc::CONTACTS);
  ports().navigateToKeypad();
  QCoreApplication::processEvents();
  EXPECT_EQ(tabs.state(), 2);  // the KEYPAD tab, third of the bar
  // Going to the keypad dismisses the open sliding box.
  EXPECT_TRUE(app->state().is(bloc::AppStateKind::DismissSlidingBox));
}

class CallLookupAnswers : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    storage = start();
    scoped = std::make_unique<app_storage::AppStorage::ScopedInstance>(*storage);
  }
  void TearDown() override { scoped.reset(); }

  static entities::Contact contact(const QString& id, const QString& first, const QStringList& numbers) {
    entities::Contact c;
    c.id = id;
    c.firstName = first;
    c.lastName = QStringLiteral("Lovelace");
    c.type = QStringLiteral("Private");
    c.defaultContact = true;
    c.phoneNumbers = numbers;
    return c;
  }

  std::unique_ptr<app_storage::AppStorage> storage;
  std::unique_ptr<app_storage::AppStorage::ScopedInstance> scoped;
};

TEST_F(CallLookupAnswers, TheCacheOnlyContactLookUpAnswersTheStoredContactOfTheNumber) {
  storage->saveContacts({storage::toRContact(contact(QStringLiteral("k-ada"), QStringLiteral("Ada"),
                                                     {QStringLiteral("+12125550100")})),
                         storage::toRContact(contact(QStringLiteral("k-bea"), QStringLiteral("Bea"),
                                                     {QStringLiteral("+14155550123")}))});
  const bloc::CallLookups lookups = app::programCallLookups();
  ASSERT_TRUE(lookups.fetchContactByPhoneNumber);
  bloc::ContactPhoneLookup options;
  options.fetchPolicy = bloc::ContactFetchPolicy::cacheOnly;

  struct Case {
    QString number;
    std::optional<QString> id;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("+12125550100"), QStringLiteral("k-ada")},
      {QStringLiteral("+14155550123"), QStringLiteral("k-bea")},
      {QStringLiteral("+442079460009"), std::nullopt},
  };
  for (const auto& c : cases) {
    const QString number = c.number;
    const bloc::ContactPhoneLookup given = options;
    const std::optional<entities::Contact> found =
        kqtest::awaitTask(lookups.fetchContactByPhoneNumber(number, given));
    ASSERT_EQ(found.has_value(), c.id.has_value()) << number.toStdString();
    if (found) {
      EXPECT_EQ(found->id, *c.id) << number.toStdString();
    }
  }
}

}  // namespace
