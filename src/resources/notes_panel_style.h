#pragma once
// The visual constants of the notes and call-category panel.

#include "resources/app_style.h"
#include "resources/app_text_style.h"

namespace NotesPanelStyle {
inline constexpr Argb background = AppColors::white;
inline constexpr Argb label = AppColors::ink;
inline constexpr int padding = 16;
inline constexpr int blockSpacing = 20;
inline constexpr int labelSpacing = 8;
inline constexpr int buttonSpacing = 12;
inline constexpr int menuMaxHeight = 238;
inline constexpr double labelFont = 14;
inline AppTextStyle labelText() { return InterMed(label, labelFont); }
}  // namespace NotesPanelStyle
