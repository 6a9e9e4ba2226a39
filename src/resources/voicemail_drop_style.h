#pragma once
// The voicemail drops: the in-call sheet "SELECT VM TO DROP" and its rows.

#include "resources/app_style.h"

namespace VoicemailDropStyle {
inline constexpr const char* voicemailIcon = "assets/images/ic_voicemail.svg";
inline constexpr int iconSize = 24;
inline constexpr Argb iconInk = AppColors::tabInk;
inline constexpr int tilePaddingH = 16;
inline constexpr int tilePaddingV = 10;
inline constexpr int tileGap = 12;
inline constexpr int tileHeight = 56;
inline constexpr Argb tileHover = AppColors::lavender;
inline constexpr Argb dropInk = AppColors::purple;
inline constexpr Argb divider = AppColors::separator;
inline constexpr int sheetPadding = 16;
inline constexpr int sectionGap = 12;
inline constexpr int smallSpinner = 16;
inline constexpr double smallSpinnerStroke = 2;
inline InterMed tileName() { return InterMed(AppColors::black, 15); }
inline InterReg tileKind() { return InterReg(AppColors::grey, 13); }
inline InterSemiBold dropAction() { return InterSemiBold(AppColors::purple, 14); }
inline InterReg emptyLine() { return InterReg(AppColors::grey, 14); }
}  // namespace VoicemailDropStyle
