/*
 * Creates a temporary folder tree and points the process's home and XDG variables at it until the
 * object is destroyed. The constructor saves the old values in saved_ before it overwrites them,
 * and the destructor puts them back. The environment is shared by the whole process, so nested
 * objects must end in the reverse order of their creation.
 */
#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace kqtest {
namespace {
// A variable the constructor sets has to be listed here, because the destructor restores just the
// names saved from this list.
const char* const kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR"};
}

TempHome::TempHome() : dir_(std::make_unique<QTemporaryDir>()) {
  for (const char* v : kVars) {
    // nullopt marks a variable that was unset, which is different from one set to an empty value.
    saved_[v] = qEnvironmentVariableIsSet(v) ? std::optional<QByteArray>(qgetenv(v)) : std::nullopt;
  }
  const QString r = dir_->path();
  QDir(r).mkpath(QStringLiteral("config"));
  QDir(r).mkpath(QStringLiteral("data"));
  QDir(r).mkpath(QStringLiteral("cache"));
  QDir(r).mkpath(QStringLiteral("state"));
  QDir(r).mkpath(QStringLiteral("runtime"));
  QDir(r).mkpath(QStringLiteral("Documents"));
  QDir(r).mkpath(QStringLiteral("Downloads"));
  QFile::setPermissions(r + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("HOME", r.toUtf8());
  qputenv("XDG_CONFIG_HOME", (r + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (r + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (r + QStringLiteral("/cache")).toUtf8());
  qputenv("XDG_STATE_HOME", (r + QStringLiteral("/state")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", (r + QStringLiteral("/runtime")).toUtf8());
  // QStandardPaths reads the user folders from user-dirs.dirs under the config home.
  QFile dirs(r + QStringLiteral("/config/user-dirs.dirs"));
  if (dirs.open(QIODevice::WriteOnly)) {
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  }
  qputenv("XDG_DOCUMENTS_DIR", documents().toUtf8());
  qputenv("XDG_DOWNLOAD_DIR", downloads().toUtf8());
}

TempHome::~TempHome() {
  // The body runs before dir_ is destroyed, so the variables stop naming the folder before it is
  // removed.
  for (const auto& [k, v] : saved_) {
    if (v) qputenv(k.constData(), *v);
    else qunsetenv(k.constData());
  }
}

QString TempHome::documents() const { return dir_->path() + QStringLiteral("/Documents"); }
QString TempHome::downloads() const { return dir_->path() + QStringLiteral("/Downloads"); }
QString TempHome::appData() const { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

}  // namespace kqtest
