#pragma once
// The desk-phone call's notes panel and its floating banner.

#include "resources/app_style.h"
#include "resources/app_text_style.h"
#include "resources/notes_panel_style.h"

namespace AppDeskPhoneStyle {
// The panel: the notes panel's look, a 238-wide category box and 22 above the note.
inline constexpr int dropdownWidth = 238;
inline constexpr int noteGap = 22;
inline constexpr int headingSpinner = 16;
inline constexpr int callLineGap = 12;
inline constexpr Argb callLineName = AppColors::ink;
inline constexpr Argb callLineRest = AppColors::grey;
inline constexpr double callLineFont = 14;
// The banner: 12 from the left, as wide as the window less 24, dragged between 12 from
// the top and 80 above the bottom, starting 16 below the safe area's top.
inline constexpr int bannerSide = 12;
inline constexpr int bannerTopMin = 12;
inline constexpr int bannerBottomRoom = 80;
inline constexpr int bannerStartBelowSafeArea = 16;
inline constexpr int bannerHeight = 48;
inline constexpr int bannerRadius = 8;
inline constexpr int bannerPadding = 14;
inline constexpr Argb bannerCard = 0xFFFBB350;
inline constexpr Argb bannerInk = 0xFF202129;
inline constexpr double bannerFont = 15;
inline constexpr int bannerElevationBlur = 8;
inline constexpr int bannerElevationOffset = 2;
inline constexpr int bannerElevationAlpha = 70;
inline constexpr int notesIcon = 28;
inline constexpr const char* notesIconAsset = "assets/images/ic_notes.svg";
}  // namespace AppDeskPhoneStyle
