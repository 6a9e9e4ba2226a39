#pragma once
// Puts text on the system clipboard, where other programs read it.

#include <QString>

namespace ui {

void copyToClipboard(const QString& text);

}  // namespace ui
