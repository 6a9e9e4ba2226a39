// The shell's contact list holder as the program wires it: made when the home screen
// asks for the first synchronisation, following the application's re-broadcast
// events, and gone with the sign-out.
#include "app/contact_wiring.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "../app_storage/app_storage_fixture.h"
#include "app_storage/record_conversions/contact_storage.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "bloc/user_bloc.h"
#include "core/bloc/cubit.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/nav_manager.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/widgets/default_contact_panel.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "features/home/presentation/bloc/home_ports.h"
#include "loggers/my_log_printer.h"
#include "platform/connectivity/connection_manager.h"

namespace {

// Reports one fixed wired connection and announces no changes, so the machine's real network has
// no influence on these cases.
class QuietNetwork : public connectivity::NetworkChangeSource {
 public:
  QStringList current() override { return {QStringLiteral("ethernet")}; }
  void start() override {}
  QString backendName() const override { return QStringLiteral("scripted"); }
};

// Runs the event loop until the condition holds or the time is up. The condition is evaluated once
// more at the end, so one that came true in the last round still counts.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // no outer loop here
  }
  return done();
}

class ContactWiring : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    storage = start();
    scoped = std::make_unique<app_storage::AppStorage::ScopedInstance>(*storage);
    connectivity::ConnectionManager::setInstance(&manager);
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs);
    bloc::nav::setHolders(app.get(), &tabs);
    // The start ports are shared by the whole process and installing the contact sync fills them,
    // so a copy is kept to put back in TearDown.
    saved = home::startPorts();
  }
  void TearDown() override {
    home::startPorts() = saved;
    // The navigation holders are raw pointers to this fixture's objects, so they are cleared
    // before the application holder is destroyed.
    bloc::nav::setHolders(nullptr, nullptr);
    app.reset();
    connectivity::ConnectionManager::setInstance(nullptr);
    scoped.reset();
  }

  loggers::MyLogPrinter::ScopedInstances printers{[this] { return home.documents(); }};
  std::unique_ptr<app_storage::AppStorage> storage;
  std::unique_ptr<app_storage::AppStorage::ScopedInstance> scoped;
  connectivity::ConnectionManager manager{std::make_unique<QuietNetwork>(), nullptr};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  std::unique_ptr<bloc::AppBloc> app;
  home::HomeStartPorts saved;
};

// A user holder whose states the test moves on.
struct UserStates : core::bloc::Cubit<int> {
  UserStates() : Cubit(0) {}
  // Each state differs from the one before, so none can be taken for a repeat; the number itself
  // means nothing.
  void next() { emit(state() + 1); }
};

TEST_F(ContactWiring, TheHomeScreensPortStartsTheShellsHolderWhichFollowsTheApplication) {
  // With no user holder set, the start below takes effect at once even though no user is stored.
  // Waiting for the user is the next case's subject.
  bloc::UserBloc::setInstance(nullptr);
  entities::Contact c;
  c.id = QStringLiteral("k1");
  c.type = QStringLiteral("Private");
  storage->saveContacts({storage::toRContact(c)});
  app::installContactSync();
  const home::HomeStartPorts& ports = home::startPorts();
  ASSERT_TRUE(ports.startContactSync && ports.storedContacts);
  EXPECT_EQ(ports.storedContacts(), 1);

  ports.startContactSync();
  // A QPointer turns null when its object is deleted, which is how the sign-out step below sees
  // that the holder is gone.
  QPointer<contacts::ContactBloc> holder = app::shellContactBloc();
  ASSERT_TRUE(holder);
  EXPECT_TRUE(holder->isSyncStarted());

  // A changed product clears the cache and waits for the next start.
  app->add(bloc::AppProductTypeChangedEvent{});
  // Clearing finishes in the event loop, so the stored count is read only after the sync is seen
  // to have stopped.
  ASSERT_TRUE(waitFor([&] { return !holder->isSyncStarted(); }));
  EXPECT_EQ(ports.storedContacts(), 0);
  app->add(bloc::AppStartContactSyncEvent{});
  // No events are run between the add and this check, so the restart has to happen within the add
  // call itself.
  EXPECT_TRUE(holder->isSyncStarted());

  // The sign-out ends it; the next home screen gets a new one.
  app->add(bloc::AppLoggedOutCompleteEvent{});
  ASSERT_TRUE(waitFor([&] { return holder.isNull(); }));
  // The same port is used again after the old holder is gone, and has to produce a fresh one that
  // is already syncing.
  ports.startContactSync();
  ASSERT_TRUE(app::shellContactBloc());
  EXPECT_TRUE(app::shellContactBloc()->isSyncStarted());
}

TEST_F(ContactWiring, TheFirstSyncWaitsForTheFetchedUserToBeStored) {
  UserStates user;
  QPointer<contacts::ContactBloc> holder = app::shellContactBloc();
  ASSERT_TRUE(holder);
  app::startContactSyncWhenUserStored(holder, &user);
  EXPECT_FALSE(holder->isSyncStarted()) << "no user stored: the access rule cannot be read yet";
  // A new user state alone is not enough: storage still holds no user, so the sync keeps waiting
  // and must look again at the following state.
  user.next();
  EXPECT_FALSE(holder->isSyncStarted());
  auth::User stored;
  stored.id = QStringLiteral("u1");
  storage->saveUser(app_storage::RUser::fromEntity(stored));
  // Storing the user is followed by another state, and that state is what makes the waiting start
  // check storage again and go ahead.
  user.next();
  EXPECT_TRUE(holder->isSyncStarted());

  // With a user stored it starts at once.
  app->add(bloc::AppLoggedOutCompleteEvent{});
  ASSERT_TRUE(waitFor([&] { return holder.isNull(); }));
  QPointer<contacts::ContactBloc> next = app::shellContactBloc();
  ASSERT_TRUE(next);
  // The user holder stays still from here on, so the start has to come from this call finding the
  // user already in storage.
  app::startContactSyncWhenUserStored(next, &user);
  EXPECT_TRUE(next->isSyncStarted());
}

TEST_F(ContactWiring, TheDefaultContactPanelIsTheProgramsOwnForItsNumber) {
  // Anything registered earlier for this state is removed first, so the panel built below can only
  // come from the installation that follows.
  home::PanelRegistry::clearContent(bloc::AppStateKind::ShowSelectDefaultContactCall);
  app::installContactSync();
  bloc::AppState state = bloc::AppState::make(bloc::AppStateKind::ShowSelectDefaultContactCall, {});
  state.number = QStringLiteral("+15550177");
  state.callRecordId = QStringLiteral("cdr-1");
  QWidget parent;
  QWidget* built = home::PanelRegistry::build(state, &parent);
  // The registry hands back a plain QWidget, so the cast is what proves the real panel was built;
  // a placeholder of another type gives null and fails the assertion.
  auto* panel = dynamic_cast<contacts::DefaultContactPanel*>(built);
  ASSERT_TRUE(panel) << "the placeholder is still registered";
  EXPECT_EQ(panel->number(), QStringLiteral("+15550177"));
  // The panel's size share is registered along with its builder, so replacing the content must
  // keep 0.6 here.
  EXPECT_EQ(home::PanelRegistry::entry(bloc::AppStateKind::ShowSelectDefaultContactCall)->fraction, 0.6);
}

}  // namespace
