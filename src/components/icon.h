#pragma once
// Packaged SVG icons as pixmaps, drawn at the screen's pixel ratio and cached.

#include <QPixmap>
#include <QString>
#include <optional>

#include "resources/app_style.h"

namespace ui {

// The icon at w × h logical pixels, tinted when a colour is given; a null pixmap
// when the asset is missing.
QPixmap icon(const QString& asset, int w, int h, std::optional<Argb> tint = std::nullopt, qreal dpr = 1.0);

}  // namespace ui
