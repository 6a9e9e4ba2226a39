/*
 * Keeps small texts by key, in an INI file through QSettings or in a map in memory. Callers reach
 * a store through instance(), which prefers the override set by ScopedInstance. Without one it
 * creates the file store on first need and keeps returning it.
 */
#include "platform/preferences/plain_preferences.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace preferences {

namespace {
PlainPreferences*& overridden() {
  static PlainPreferences* p = nullptr;
  return p;
}
// Keys are stored as values of one group so a "/" in a key never makes a sub-group.
QString settingsKey(const QString& key) {
  // Percent-encoding turns "a/b" into "values/a%2Fb"; the result is pure ASCII, so fromLatin1
  // loses nothing.
  return QStringLiteral("values/") + QString::fromLatin1(key.toUtf8().toPercentEncoding());
}
}  // namespace

PlainPreferences& PlainPreferences::instance() {
  if (PlainPreferences* p = overridden()) return *p;
  static FilePreferences program(FilePreferences::defaultPath());
  return program;
}

PlainPreferences::ScopedInstance::ScopedInstance(PlainPreferences* store) : previous_(overridden()) {
  // Scopes nest because each puts back what it found, so they must end in reverse order. The store
  // is not owned and must outlive the scope.
  overridden() = store;
}
PlainPreferences::ScopedInstance::~ScopedInstance() { overridden() = previous_; }

struct FilePreferences::Impl {
  std::unique_ptr<QSettings> settings;
};

FilePreferences::FilePreferences(QString path) : d_(std::make_unique<Impl>()) {
  // An empty path, which defaultPath() may give, leaves settings null: reads then find nothing and
  // writes return false.
  if (!path.isEmpty()) d_->settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}
FilePreferences::~FilePreferences() = default;

QString FilePreferences::defaultPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(QStringLiteral("preferences.ini"));
}

std::optional<QString> FilePreferences::getString(const QString& key) const {
  if (!d_->settings) return std::nullopt;
  const QVariant v = d_->settings->value(settingsKey(key));
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

bool FilePreferences::setString(const QString& key, const QString& value) {
  if (!d_->settings) return false;
  d_->settings->setValue(settingsKey(key), value);
  // setValue may change memory alone; sync writes the file, and a failure to write shows in
  // status() afterwards.
  d_->settings->sync();
  return d_->settings->status() == QSettings::NoError;
}

bool FilePreferences::remove(const QString& key) {
  if (!d_->settings) return false;
  d_->settings->remove(settingsKey(key));
  d_->settings->sync();
  return d_->settings->status() == QSettings::NoError;
}

std::optional<QString> MemoryPreferences::getString(const QString& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}
bool MemoryPreferences::setString(const QString& key, const QString& value) {
  if (failWrites) return false;
  values_[key] = value;
  return true;
}
// Answers whether the key existed, whereas the file store answers whether its sync succeeded.
bool MemoryPreferences::remove(const QString& key) { return values_.erase(key) > 0; }

}  // namespace preferences
