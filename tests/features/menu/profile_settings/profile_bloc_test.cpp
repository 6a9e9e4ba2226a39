// The profile holder: the load, the save sequence (picture, then names and locale, then
// a reload and the sheet closed), what a sheet closed unsaved drops, and a failing
// request ending the save with a message and the input kept.
#include "features/menu/profile_settings/presentation/bloc/profile_bloc.h"

#include <gtest/gtest.h>

#include "server_user.h"

#include <QCoreApplication>
#include <stdexcept>

namespace profile {
namespace {


// Tests the profile bloc alone, with a scripted service that notes each call and then throws,
// answers with no user or answers with one, as its flags say. Events go in through add, the event
// loop is run for a few rounds, and the results are read from the call list, the bloc's state and
// the fixture's counters. The order of the calls matters: the picture goes first, the names
// follow, and the sheet is popped only after both have gone through.
class ScriptedProfileService : public ProfileService {
 public:
  QStringList calls;
  bool imageFails = false, namesFail = false, imageGivesNone = false;
  QCoro::Task<std::optional<graphql::User>> updateImage(QString id, QString path) override {
    calls << QStringLiteral("image ") + id + QLatin1Char(' ') + path;
    // The call is noted before the throw, so a failed request still counts in calls. The exception
    // reaches the bloc when it awaits the task.
    if (imageFails) throw std::runtime_error("updateUserImage failed on purpose");
    if (imageGivesNone) co_return std::nullopt;
    co_return kqtest::serverUser(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
  }
  QCoro::Task<std::optional<graphql::User>> updateNames(QString first, QString last,
                                                        std::optional<QString> locale) override {
    // An absent locale and an empty one are written differently, because an empty one is a real
    // choice that must be sent.
    calls << QStringLiteral("names ") + first + QLatin1Char('|') + last + QLatin1Char('|') +
                 (locale ? QStringLiteral("locale=") + *locale : QStringLiteral("no locale"));
    if (namesFail) throw std::runtime_error("updateUser failed on purpose");
    co_return kqtest::serverUser(first, last);
  }
};

class ProfileBlocTest : public ::testing::Test {
 protected:
  // The load event is added here, so each test begins with the stored user requested and only adds
  // its own changes.
  std::unique_ptr<ProfileBloc> make() {
    ProfilePorts p;
    p.storedUser = [this] { return stored; };
    p.updateUser = [this](const graphql::User& u) { updated << u.firstName; };
    p.pop = [this] { ++pops; };
    p.service = service;
    auto b = std::make_unique<ProfileBloc>(p);
    b->add(OnLoadProfileEvent{});
    return b;
  }
  // A few rounds are enough because the scripted service uses neither timers nor a network.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The updateUser port does not change this value, so it stays Grace Hopper throughout a test.
  std::optional<auth::User> stored = [] {
    auth::User u;
    u.id = QStringLiteral("u1");
    u.firstName = QStringLiteral("Grace");
    u.lastName = QStringLiteral("Hopper");
    return u;
  }();
  std::shared_ptr<ScriptedProfileService> service = std::make_shared<ScriptedProfileService>();
  QStringList updated;
  int pops = 0;
};

TEST_F(ProfileBlocTest, SavingSendsThePictureThenTheNamesAndShowsTheSavedUser) {
  struct Row {
    const char* name;
    std::optional<QString> picture;
    std::optional<QString> locale;
    bool imageGivesNone;
    QStringList calls;
  };
  const Row rows[] = {
      {"nothing changed: the names again, no locale", std::nullopt, std::nullopt, false, {"names Grace|Hopper|no locale"}},
      {"System Default sends an empty locale", std::nullopt, QString(), false, {"names Grace|Hopper|locale="}},
      {"a picture and a locale", QStringLiteral("/tmp/me.png"), QStringLiteral("en-GB"), false,
       {"image u1 /tmp/me.png", "names Grace|Hopper|locale=en-GB"}},
      {"a picture the server does not take: the names all the same", QStringLiteral("/tmp/me.png"), std::nullopt, true,
       {"image u1 /tmp/me.png", "names Grace|Hopper|no locale"}},
  };
  // Each row gets a new bloc, but the service, the updates and the pop count belong to the fixture
  // and have to be reset.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    service->calls.clear();
    service->imageGivesNone = r.imageGivesNone;
    updated.clear();
    pops = 0;
    auto b = make();
    if (r.picture) b->add(OnProfileImageChangedEvent{*r.picture});
    // True for an empty text as well, so the System Default row does send its event; only a
    // missing value skips it.
    if (r.locale) b->add(OnLocaleChangedEvent{*r.locale});
    b->add(OnSaveProfileEvent{QStringLiteral("Grace"), QStringLiteral("Hopper")});
    settle();
    EXPECT_EQ(service->calls, r.calls);
    EXPECT_EQ(pops, 1);
    // A finished save forgets the picture and the locale, so a later save does not send them
    // again.
    EXPECT_FALSE(b->imagePath());
    EXPECT_FALSE(b->locale());
    // std::get throws in any other state, so this line also checks that the profile is loaded.
    const auto& s = std::get<ProfileLoadedState>(b->state());
    EXPECT_FALSE(s.saving);
    EXPECT_FALSE(s.errorMessage);
    // The picture's answer carries the name Ada, so Grace in last place shows that the names'
    // answer was the last one passed on.
    EXPECT_EQ(updated.last(), "Grace");
  }
}

TEST_F(ProfileBlocTest, TheSavedNamesShowBeforeTheUserHolderHasStoredThem) {
  auto b = make();
  b->add(OnSaveProfileEvent{QStringLiteral(""), QStringLiteral("Murray")});
  settle();
  EXPECT_EQ(service->calls, QStringList{"names |Murray|no locale"}) << "empty names go as empty texts";
  // The stored user still says Hopper, so Murray cannot have come from there.
  EXPECT_EQ(std::get<ProfileLoadedState>(b->state()).user.lastName, "Murray");
}

TEST_F(ProfileBlocTest, ASheetClosedUnsavedDropsItsPictureAndLocale) {
  auto b = make();
  b->add(OnProfileImageChangedEvent{QStringLiteral("/tmp/me.png")});
  b->add(OnLocaleChangedEvent{QStringLiteral("en-GB")});
  // Comes before the save, which must then send the names alone, with no picture and no locale.
  b->add(OnDiscardProfileChangesEvent{});
  b->add(OnSaveProfileEvent{QStringLiteral("Grace"), QStringLiteral("Hopper")});
  settle();
  EXPECT_EQ(service->calls, QStringList{"names Grace|Hopper|no locale"});
}

TEST_F(ProfileBlocTest, AFailingRequestEndsTheSaveWithAMessageAndKeepsTheSheet) {
  for (bool imageFails : {true, false}) {
    SCOPED_TRACE(imageFails ? "picture fails" : "names fail");
    service->calls.clear();
    service->imageFails = imageFails;
    // Exactly one of the two requests fails in each pass. A failing picture ends the save after
    // one call, so the names are not sent; failing names end it after two.
    service->namesFail = !imageFails;
    pops = 0;
    auto b = make();
    b->add(OnProfileImageChangedEvent{QStringLiteral("/tmp/me.png")});
    b->add(OnSaveProfileEvent{QStringLiteral("Grace"), QStringLiteral("Hopper")});
    settle();
    const auto& s = std::get<ProfileLoadedState>(b->state());
    EXPECT_FALSE(s.saving);
    EXPECT_EQ(s.errorMessage, std::optional<QString>("Something went wrong"));
    // No pop, so the sheet stays open with what the user typed.
    EXPECT_EQ(pops, 0);
    EXPECT_EQ(service->calls.size(), imageFails ? 1 : 2) << "the save stops at the failing request";
    // In the second pass the picture has already been accepted, yet its path is kept, because only
    // a complete save clears it.
    EXPECT_EQ(b->imagePath(), std::optional<QString>("/tmp/me.png")) << "kept for another try";
  }
}

}  // namespace
}  // namespace profile
