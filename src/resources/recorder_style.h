/*
 * Supplies the recorder's fixed measures, its two border colours and its icon paths as constants,
 * with small functions that return a new text style per call. The border has one colour for
 * recording and one for idle, so the state can be shown without changing the box's size.
 */
#pragma once
// The recorder component: its time box, the REC mark and the control icons.

#include "resources/app_style.h"

namespace RecorderStyle {
inline constexpr int boxWidth = 225;
inline constexpr int boxHeight = 50;
inline constexpr int boxBorder = 1;
inline constexpr int boxRadius = 5;
inline constexpr Argb boxBorderRecording = 0xFFC9052B;
inline constexpr Argb boxBorderIdle = 0xFFCACACA;
inline constexpr Argb recDot = 0xFFE72349;
inline constexpr int recDotSize = 8;
inline constexpr int recInset = 8;
inline constexpr int titleGap = 8;
inline constexpr int controlsGap = 12;
inline constexpr int buttonGap = 8;
inline constexpr const char* recordIcon = "assets/images/ic_record16.svg";
inline constexpr const char* stopIcon = "assets/images/ic_stop16.svg";
inline constexpr const char* pauseIcon = "assets/images/ic_pause16.svg";
inline InterMed title() { return InterMed(AppColors::black, 14); }
inline InterMed elapsed() { return InterMed(AppColors::black, 18); }
// Repeats the value of recDot as a literal, so change both together to keep the dot and the text
// in one colour.
inline InterSemiBold rec() { return InterSemiBold(0xFFE72349, 10); }
}  // namespace RecorderStyle
