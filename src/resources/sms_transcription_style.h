#pragma once
// The SMS TRANSCRIPTION panel: the sheet, its heading, the message boxes and the button.

#include "resources/app_style.h"

namespace AppSmsTranscriptionStyle {
inline constexpr double maxHeightFraction = 0.9;  // of the screen
inline constexpr int topRadius = 20;
inline constexpr int sidePadding = 20;
inline constexpr int gap = 20;
inline constexpr int messageGap = 10;
inline constexpr int bottomGap = 30;
inline constexpr int buttonRadius = 6;
inline constexpr int buttonHeight = 48;
inline constexpr Argb chatFill = 0xFFF8F9FC;  // very light grey
inline constexpr Argb ruleInk = 0xFFDFE0E5;
inline constexpr Argb greyInk = 0xFF818181;
inline constexpr int chatRadius = 4;
inline constexpr int chatPadding = 6;
inline constexpr int circleIcon = 12;
inline constexpr int ruleWidth = 2;
inline constexpr int ruleMarginX = 12;
inline constexpr int ruleMarginY = 6;
inline constexpr int messagePadding = 8;
inline InterMed heading() { return InterMed(AppColors::black, 16); }
inline InterReg regular() { return InterReg(AppColors::black, 16); }
inline InterReg time() { return InterReg(greyInk, 16); }
inline InterMed button() { return InterMed(AppColors::white, 16); }
}  // namespace AppSmsTranscriptionStyle
