/*
 * Finds packaged asset files on disk. The root is looked up again for each name, in a fixed order:
 * the folder set by setRoot, the environment variable, the application's folder, then the built-in
 * source folder.
 */
#include "platform/assets/asset_resolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace resources {
namespace {

QString& overrideRoot() {
  static QString root;
  return root;
}

bool hasAssets(const QString& folder) { return !folder.isEmpty() && QFileInfo(folder + "/assets").isDir(); }

}  // namespace

QString AssetResolver::root() {
  // A set folder is used without checking that it holds assets; setting an empty one brings back
  // the search.
  if (!overrideRoot().isEmpty()) return overrideRoot();
  const QString env = qEnvironmentVariable("KQ_ASSETS_DIR");
  if (hasAssets(env)) return env;
  // The application's folder is known only once an application object exists.
  if (QCoreApplication::instance()) {
    const QString appDir = QCoreApplication::applicationDirPath();
    if (hasAssets(appDir)) return appDir;
  }
  return QStringLiteral(KQ_ASSETS_SOURCE_ROOT);
}

void AssetResolver::setRoot(const QString& folder) { overrideRoot() = folder; }

std::optional<QString> AssetResolver::resolve(const QString& assetName) {
  QString name = assetName;
  if (name.startsWith(kAssetScheme)) name = name.mid(kAssetScheme.size());
  // Only names inside the packaged folder: nothing absolute, nothing climbing out.
  const QString clean = QDir::cleanPath(name);
  // Tested after cleaning, so "assets/a/../b.png" passes as "assets/b.png", while
  // "assets/../b.png" shrinks to "b.png" and is refused.
  if (!clean.startsWith(QLatin1String("assets/")) || clean.contains(QLatin1String("..")) ||
      QDir::isAbsolutePath(clean) || clean.contains(QLatin1Char('\\')))
    return std::nullopt;
  const QFileInfo file(root() + QLatin1Char('/') + clean);
  if (!file.isFile()) return std::nullopt;
  return file.absoluteFilePath();
}

}  // namespace resources
