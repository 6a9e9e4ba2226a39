/*
 * Holds the preferences in a map and mirrors it to one JSON file. The first read or change loads
 * the file through open(), and a change then rewrites the whole file through save(). Later reads
 * see the map, so edits made to the file by others after loading go unnoticed until open() is
 * called again.
 */
#include "platform/preferences/preference_store.h"

#include "core/json.h"
#include "loggers/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform::preferences {

using app_logger::Log;

namespace {
PreferenceStore* g_override = nullptr;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}  // namespace

PreferenceStore::PreferenceStore(QString filePath) : path_(std::move(filePath)) {}

QString PreferenceStore::defaultFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

PreferenceStore& PreferenceStore::instance() {
  // The override is looked at first and is not owned here, so it must be cleared before its store
  // goes away.
  if (g_override) return *g_override;
  static PreferenceStore store(defaultFilePath());
  return store;
}

void PreferenceStore::setInstance(PreferenceStore* store) { g_override = store; }

void PreferenceStore::open() {
  // Set before the file is read, so a missing or broken file is tried once and not again at each
  // access.
  opened_ = true;
  values_.clear();
  QFile f(path_);
  if (!f.exists()) return;
  if (!f.open(QIODevice::ReadOnly)) {
    Log::e(QStringLiteral("PreferenceStore: cannot read ") + path_ + QStringLiteral(": ") + f.errorString());
    return;
  }
  const std::optional<Json> doc = core::parseJson(f.readAll());
  if (!doc || !doc->is_object()) {
    Log::e(QStringLiteral("PreferenceStore: ") + path_ + QStringLiteral(" is not a JSON object; starting empty"));
    return;
  }
  for (auto it = doc->begin(); it != doc->end(); ++it)
    if (it.value().is_string()) values_[QString::fromStdString(it.key())] = core::qstr(it.value());
  // An older file made with looser permissions is tightened now.
  if (QFileInfo(path_).permissions() != kOwnerOnly) QFile::setPermissions(path_, kOwnerOnly);
}

std::optional<QString> PreferenceStore::getString(const QString& key) {
  if (!opened_) open();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool PreferenceStore::setString(const QString& key, const QString& value) {
  if (!opened_) open();
  values_[key] = value;
  return save();
}

bool PreferenceStore::remove(const QString& key) {
  if (!opened_) open();
  // An absent key is already the wanted result, so the disk is left alone.
  if (values_.erase(key) == 0) return true;
  return save();
}

bool PreferenceStore::save() {
  const QFileInfo info(path_);
  QDir dir = info.absoluteDir();
  if (!dir.exists()) {
    if (!dir.mkpath(QStringLiteral("."))) {
      Log::e(QStringLiteral("PreferenceStore: cannot create ") + dir.absolutePath());
      return false;
    }
    // The owner needs the execute bit to enter the folder. Only a folder made here is restricted;
    // an existing one keeps its permissions.
    QFile::setPermissions(dir.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  Json doc = Json::object();
  for (const auto& [k, v] : values_) doc[k.toStdString()] = v.toStdString();
  // QSaveFile writes to a temporary file and renames it over path_ at commit, so a failed save
  // leaves the old file whole.
  QSaveFile f(path_);
  if (!f.open(QIODevice::WriteOnly)) {
    Log::e(QStringLiteral("PreferenceStore: cannot write ") + path_ + QStringLiteral(": ") + f.errorString());
    return false;
  }
  // The temporary file gets owner-only permissions before any byte reaches it.
  f.setPermissions(kOwnerOnly);
  // QSaveFile remembers a failed write and makes commit fail, so the result needs no check here.
  f.write(core::toUtf8(doc));
  if (!f.commit()) {
    Log::e(QStringLiteral("PreferenceStore: cannot write ") + path_ + QStringLiteral(": ") + f.errorString());
    return false;
  }
  QFile::setPermissions(path_, kOwnerOnly);
  return true;
}

}  // namespace platform::preferences
