// The plain preferences file: values survive a reopen, the file and its folder are the
// user's alone, and a damaged file reads as empty instead of stopping the program.

#include "platform/preferences/preference_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
// Permission bits alone, without the file type. A failed stat gives -1, which equals no real mode,
// so a missing file fails the comparison.
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}
}  // namespace

using platform::preferences::PreferenceStore;

TEST(PreferenceStore, KeepsValuesInAnOwnerOnlyFile) {
  QTemporaryDir dir;
  // Neither config nor kq exists yet, so the folder whose mode is checked below is one the store
  // made.
  const QString path = dir.path() + "/config/kq/preferences.json";
  {
    PreferenceStore store(path);
    store.open();
    EXPECT_FALSE(store.getString("audioSettings"));
    EXPECT_TRUE(store.setString("audioSettings", R"({"a":1})"));
    EXPECT_TRUE(store.setString("logging_settings", "x"));
    EXPECT_TRUE(store.remove("logging_settings"));
  }
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
  // The first store is destroyed at the end of its scope, so this one can know the values only
  // from the file.
  PreferenceStore again(path);
  again.open();
  EXPECT_EQ(again.getString("audioSettings").value_or(""), R"({"a":1})");
  EXPECT_FALSE(again.getString("logging_settings"));
}

TEST(PreferenceStore, DamagedOrLooseFileIsHandled) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/preferences.json";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Neither complete JSON nor an object at the top level.
  f.write("[not an object");
  f.close();
  // Mode 0604, readable by others; the write through the store has to bring it to 0600.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  PreferenceStore store(path);
  store.open();
  EXPECT_FALSE(store.getString("audioSettings"));
  EXPECT_TRUE(store.setString("audioSettings", "{}"));
  EXPECT_EQ(modeOf(path), 0600);
}
