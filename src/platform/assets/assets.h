#pragma once
// Packaged SVG pictures drawn at a given size, optionally tinted.

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// An ARGB colour (0xAARRGGBB), as the text styles and contact colours use.
using Argb = quint32;

struct AssetPicture {
  QImage image;         // empty when the asset is missing or unreadable
  QString label;        // accessibility label; empty when none
  bool isNull() const { return image.isNull(); }
};

class Assets {
 public:
  Assets() = delete;

  // The picture of the packaged file at `path` ("assets/images/x.svg"), at the
  // given size (its own size for a missing dimension). With a colour every painted
  // pixel takes that colour and keeps its own coverage.
  static AssetPicture asset(const QString& path, std::optional<Argb> color = std::nullopt,
                            std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
                            const QString& semanticsLabel = {});

  // The keypad's delete key in its own colours, at its natural size.
  static AssetPicture multiColorAsset();
};
