#pragma once
// Finds the packaged files by the names the screens and sounds use for them:
// "assets/images/ic_back_key.svg" or "asset:///assets/audio/ding.mp3".

#include <QString>
#include <optional>

namespace resources {

class AssetResolver {
 public:
  AssetResolver() = delete;

  static inline const QString kAssetScheme = QStringLiteral("asset:///");

  // The file behind a packaged asset name, or none when the name is not one
  // ("assets/" and a relative path without "..") or no such file is packaged.
  static std::optional<QString> resolve(const QString& assetName);

  // The folder that holds "assets/": set by setRoot, else $KQ_ASSETS_DIR, else
  // the program's folder when "assets/" lies beside it, else the source tree.
  static QString root();
  static void setRoot(const QString& folder);  // empty restores the search
};

}  // namespace resources
