// The "audioSettings" record's partial updates: nothing without a record, other keys
// kept, and updates written in the order their events arrived even when the later
// handler is ready first.

#include "features/menu/settings/audio_settings/data/audio_settings_prefs.h"

#include "await_task.h"
#include "platform/preferences/preference_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using platform::preferences::PreferenceStore;

namespace {

// Works on the record alone, without a settings holder; the store is a file in a directory of the
// test's own.
class AudioSettingsPrefsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  PreferenceStore store{dir.path() + "/preferences.json"};
  void SetUp() override { PreferenceStore::setInstance(&store); }
  void TearDown() override { PreferenceStore::setInstance(nullptr); }
  Json record() { return *core::parseJson(store.getString("audioSettings").value()); }
  // Several rounds, because a coroutine resumed in one round can queue work for the next.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

}  // namespace

TEST_F(AudioSettingsPrefsTest, NoRecordMeansNothingIsStored) {
  // The result says whether anything was written. Without a record it is false, and the update
  // does not create one.
  EXPECT_FALSE(kqtest::awaitTask(AudioSettingsPrefs::update([](Json& r) { r["inputDevice"] = "Mic"; })));
  EXPECT_FALSE(store.getString("audioSettings"));
}

TEST_F(AudioSettingsPrefsTest, UpdateKeepsOtherKeysAndWrongRecordThrows) {
  store.setString("audioSettings", R"({"ringDevice":"R","outputVolume":1})");
  EXPECT_TRUE(kqtest::awaitTask(AudioSettingsPrefs::update([](Json& r) { r["inputDevice"] = "Mic"; })));
  // Compared as text, so the order counts too: the new key goes to the end.
  EXPECT_EQ(core::toQString(record()), R"({"ringDevice":"R","outputVolume":1,"inputDevice":"Mic"})");
  // Valid JSON, but an array where an object is needed.
  store.setString("audioSettings", "[1,2]");
  EXPECT_THROW(kqtest::awaitTask(AudioSettingsPrefs::update([](Json& r) { r["x"] = 1; })), std::runtime_error);
}

TEST_F(AudioSettingsPrefsTest, UpdatesKeepArrivalOrder) {
  store.setString("audioSettings", R"({"outputVolume":0.5})");
  QStringList order;
  // The order is fixed by the calls of takePlace(), not by when update() is called on a place.
  auto first = AudioSettingsPrefs::takePlace();   // arrives first, finishes last
  auto second = AudioSettingsPrefs::takePlace();
  auto given = AudioSettingsPrefs::takePlace();   // ends without writing
  bool secondDone = false;
  // Named: a coroutine lambda's captures live in the closure, which must outlive it.
  auto secondHandler = [&]() -> QCoro::Task<> {
    // Named, so that it lives in the coroutine's frame while update() waits for its turn.
    const AudioSettingsPrefs::Change change = [&](Json& r) {
      order << "second";
      r["outputVolume"] = 0.7;
    };
    co_await second.update(change);
    secondDone = true;
  };
  // The task starts running at once and stops where update() has to wait.
  auto t2 = secondHandler();
  settle();
  EXPECT_FALSE(secondDone) << "the later update waits for the earlier place";
  EXPECT_TRUE(order.isEmpty());
  { auto drop = std::move(given); }
  EXPECT_TRUE(kqtest::awaitTask(first.update([&](Json& r) {
    order << "first";
    r["outputVolume"] = 0.6;
  })));
  settle();
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(order, (QStringList{"first", "second"}));
  // From 0.5 the first update makes 0.6 and the second 0.7; in the wrong order 0.6 would remain.
  EXPECT_DOUBLE_EQ(record()["outputVolume"].get<double>(), 0.7);
}
