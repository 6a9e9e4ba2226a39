#pragma once
// The plain preferences store: text values by key, kept in one JSON file that only the
// user can read ("preferences.json" in the application's config folder). Small values
// written rarely, so reads and writes are synchronous on the event loop.

#include <QString>

#include <map>
#include <optional>

namespace platform::preferences {

class PreferenceStore {
 public:
  // A store over the given file; nothing is read until open().
  explicit PreferenceStore(QString filePath);

  // The program's store (in the config folder); a test may put its own in place.
  static PreferenceStore& instance();
  static void setInstance(PreferenceStore* store);  // nullptr restores the program's
  static QString defaultFilePath();

  // Reads the file; a missing file is an empty store, an unreadable one is logged and
  // read as empty (it is replaced at the next write).
  void open();
  std::optional<QString> getString(const QString& key);
  // False when the file could not be written (the value is kept in memory).
  bool setString(const QString& key, const QString& value);
  bool remove(const QString& key);
  QString filePath() const { return path_; }

 private:
  bool save();
  QString path_;
  bool opened_ = false;
  std::map<QString, QString> values_;
};

}  // namespace platform::preferences
