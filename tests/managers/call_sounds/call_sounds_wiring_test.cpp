// The ringback cadence follows the locale of the user kept in the user file.

#include "../../app_storage/app_storage_fixture.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "managers/call_sounds/call_sounds_wiring.h"
#include "sip/call_sound_effect_manager.h"

#include <gtest/gtest.h>

namespace {

class CallSoundsWiringTest : public storage_test::StorageTest {};

TEST_F(CallSoundsWiringTest, RingLocaleComesFromTheStoredUser) {
  auto storage = start();
  app_storage::AppStorage::ScopedInstance use(*storage);
  managers::installCallSoundsLocale();
  auto& sounds = sip::CallSoundEffectManager::instance();
  // Fixes the fallback, so the results do not depend on the locale of the machine running the
  // test.
  sounds.systemLocaleName = [] { return QStringLiteral("en_GB"); };

  // No user stored: the system's locale.
  EXPECT_EQ(managers::storedUserLocale(), std::nullopt);
  EXPECT_EQ(sounds.getUserLocale(), RingLocale::UK);

  struct Case {
    std::optional<QString> locale;
    RingLocale expected;
  };
  // Both separators, "-" and "_", must be understood. A stored user without a locale falls back to
  // the system's en_GB, which gives UK.
  const std::vector<Case> cases = {
      {QStringLiteral("en-CA"), RingLocale::US}, {QStringLiteral("en_US"), RingLocale::US},
      {QStringLiteral("de-DE"), RingLocale::UK}, {std::nullopt, RingLocale::UK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.value_or("none").toStdString());
    auth::User user;
    // The id stays the same in every round, so each save updates the one stored user and the next
    // lookup sees the new locale.
    user.id = QStringLiteral("u-1");
    auth::UserSettings settings;
    settings.id = QStringLiteral("u-1");
    settings.locale = c.locale;
    user.userSettings = settings;
    storage->saveUser(app_storage::RUser::fromEntity(user));
    EXPECT_EQ(managers::storedUserLocale(), c.locale);
    EXPECT_EQ(sounds.getUserLocale(), c.expected);
  }
  // The sound manager is a shared instance that outlives this test, so hooks left in place would
  // reach later tests in the process.
  sounds.storedUserLocale = nullptr;
  sounds.systemLocaleName = nullptr;
}

}  // namespace
