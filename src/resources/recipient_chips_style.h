/*
 * Fixes the measures and colours of the chips and suggestion rows as constants, and builds their
 * text styles on demand; it keeps no state.
 */
#pragma once
// The recipient field of a new SMS: its prefix, chips and the suggestion list.

#include "resources/app_style.h"

namespace AppRecipientChipsStyle {
inline constexpr int prefixWidth = 24;
inline constexpr int chipHeight = 30;
inline constexpr int chipRadius = 5;
inline constexpr Argb chipFill = 0xFFECEEF5;  // light grey
inline constexpr int clearIcon = 16;
inline constexpr int spacing = 4;
inline constexpr int listInset = 16;
inline constexpr int listHeight = 212;
// Three rows take 3 x 70 = 210 of the list's 212, so a fourth suggestion needs scrolling. Change
// listHeight along with this to keep three in view.
inline constexpr int rowHeight = 70;
inline constexpr int rowPaddingX = 16;
inline constexpr int listRadius = 10;
inline constexpr Argb listBorder = 0xFFDFE0E5;
inline constexpr int avatar = 42;
inline constexpr int animationMs = 200;
inline InterReg field() { return InterReg(AppColors::black, 16); }
inline InterReg chip() { return InterReg(AppColors::black, 14); }
inline InterMed rowTitle() { return InterMed(AppColors::black, 16); }
inline InterReg rowEmail() { return InterReg(AppColors::grey, 14); }
}  // namespace AppRecipientChipsStyle
