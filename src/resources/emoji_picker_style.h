#pragma once
// The emoji panel: category bar, grid, bottom bar with search and backspace, the
// skin-tone strip and the search view.

#include "resources/app_style.h"

namespace AppEmojiPickerStyle {
inline constexpr int columns = 10;
inline constexpr int maxEmojiSize = 28;
inline constexpr int recentsMax = 28;
inline constexpr int categoryBarHeight = 36;
inline constexpr int bottomBarHeight = 36;
inline constexpr int categoryIcon = 20;
inline constexpr Argb background = AppColors::white;
inline constexpr Argb selectedCategory = AppColors::purple;
inline constexpr Argb divider = 0xFFDFE0E5;
inline constexpr Argb hoverFill = 0xFFF2F1F8;
inline constexpr Argb backArrowInk = 0xFFC2C2C2;  // light grey
inline constexpr int searchPaddingX = 16;
inline constexpr int skinStripPadding = 4;
inline InterReg noRecents() { return InterReg(AppColors::grey, 16); }
inline InterReg searchField() { return InterReg(AppColors::black, 16); }
inline constexpr const char* backspaceIcon = "assets/images/ic_back_key.svg";
inline constexpr const char* searchIcon = "assets/images/Search.svg";
inline constexpr const char* backIcon = "assets/images/ic_arrow_back.svg";
}  // namespace AppEmojiPickerStyle
