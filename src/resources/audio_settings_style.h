/*
 * Supplies compile-time colours, sizes, durations and icon paths to the code that draws the audio
 * controls. The values are inline constexpr, so several source files can include the header
 * without duplicate definitions and nothing is built at start-up. Each colour is an alias of an
 * AppColors entry: a palette change there reaches this namespace, while pointing a name here at
 * another entry affects only the users of that name.
 */
#pragma once
// The visual constants of the audio settings page and the in-call audio sheet.

#include "resources/app_style.h"

// The audio settings page and the in-call audio sheet.
namespace AudioSettingsStyle {
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr Argb sectionTitle = AppColors::black;
inline constexpr Argb label = AppColors::ink;
inline constexpr Argb hint = AppColors::slate;
inline constexpr Argb infoIconTint = AppColors::slate;
inline constexpr Argb sliderTrack = AppColors::lavender;
inline constexpr Argb sliderFill = AppColors::purple;
inline constexpr Argb sliderHandle = AppColors::purple;
inline constexpr Argb buttonBorder = AppColors::border;
inline constexpr Argb buttonFill = AppColors::light;
inline constexpr Argb buttonInk = AppColors::black;
inline constexpr Argb snackBackground = AppColors::orange;  // the error snack bar
inline constexpr Argb snackInk = AppColors::black;
inline constexpr Argb errorIconTint = AppColors::red;
inline constexpr Argb errorTitle = AppColors::black;
inline constexpr Argb errorText = AppColors::slate;
inline constexpr Argb pulseFrom = AppColors::black;   // the pulsing record icon
inline constexpr Argb pulseTo = AppColors::purple;    // ... the accent colour
inline constexpr Argb sheetBackground = AppColors::white;
inline constexpr int sheetRadius = 16;
inline constexpr int pagePadding = 16;
inline constexpr int sectionSpacing = 20;
inline constexpr int rowSpacing = 8;
inline constexpr int buttonHeight = 44;
inline constexpr int buttonRadius = 8;
inline constexpr int buttonIconSize = 20;
inline constexpr int infoIconSize = 16;
inline constexpr int errorIconSize = 48;
// The three slider sizes nest. A 16 handle centred in a height of 24 leaves 4 above and below it,
// and a groove of 4 leaves 6 of the handle showing on either side. Keep the groove thinner than
// the handle and the handle no taller than the slider.
inline constexpr int sliderHeight = 24;
inline constexpr int sliderGroove = 4;
inline constexpr int sliderHandleSize = 16;
inline constexpr int menuTextWidth = 280;  // a device's name in the open menu, then cut
inline constexpr int snackMargin = 12;
inline constexpr int snackPadding = 12;
inline constexpr int snackRadius = 8;
inline constexpr int snackMs = 3000;
inline constexpr int pulseMs = 400;
// Divides pulseMs without a remainder: 400 / 40 is ten steps. Keep it a divisor when changing
// either number.
inline constexpr int pulseFrameMs = 40;
inline constexpr double sectionFont = 16;
inline constexpr double labelFont = 14;
inline constexpr double hintFont = 13;
inline constexpr double buttonFont = 15;
inline constexpr double errorTitleFont = 18;
inline constexpr double errorTextFont = 14;
// The icon paths are relative, so whatever opens them decides the root they start from.
inline constexpr const char* recordIcon = "assets/images/ic_record.svg";
inline constexpr const char* bellIcon = "assets/images/ic_bell.svg";
inline constexpr const char* infoIcon = "assets/images/ic_info32.svg";
inline constexpr const char* errorIcon = "assets/images/ic_warning.svg";
}  // namespace AudioSettingsStyle
