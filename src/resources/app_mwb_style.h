/*
 * Sets out the monitor, whisper and barge view: an amber banner, and tiles made of an icon box
 * with a label below. Tile colours are borrowed from AppInCallStyle, so they change along with the
 * other call views.
 */
#pragma once
// The monitor/whisper/barge leg's banner and control grid, beside the rest of the
// style module.

#include "resources/app_style.h"

namespace AppMwbStyle {
inline constexpr Argb bannerFill = 0xFFFBB350;  // amber
inline constexpr int bannerHeight = 32;
inline constexpr int bannerGap = 8;
inline constexpr int tile = 88;
inline constexpr int iconBox = 40;
inline constexpr int iconRadius = 12;
inline constexpr int iconToLabel = 10;
inline constexpr int firstRowDivider = 78;
inline constexpr int secondRowDivider = 80;
// AppInCallStyle::dim is an opaque grey-blue; AppColors::dim is half-transparent black and would
// not do here.
inline constexpr Argb currentInk = AppInCallStyle::dim;  // the current mode's tile
inline constexpr Argb otherInk = AppInCallStyle::light;
inline constexpr const char* monitorIcon = "assets/images/ic_headphone.svg";
inline constexpr const char* whisperIcon = "assets/images/ic_call_whisper_outline.svg";
inline constexpr const char* bargeIcon = "assets/images/ic_call_barge_outline.svg";
inline constexpr const char* muteIcon = "assets/images/ic_mute40.svg";
inline constexpr const char* holdIcon = "assets/images/ic_hold40.svg";
inline constexpr const char* keypadIcon = "assets/images/ic_keypad3.svg";
}  // namespace AppMwbStyle

namespace AppMwbText {
inline InterMed banner() { return InterMed(AppColors::black, 14); }
// The ink comes from the caller, so one style serves both current and other tiles.
inline InterMed label(Argb ink) { return InterMed(ink, 10, std::nullopt, 1); }
}  // namespace AppMwbText
