#pragma once
// The own presence in the drawer (the status box and its menu) and the presence dots.

#include "resources/app_style.h"
#include "resources/teammate_style.h"

namespace AppPresenceStyle {
// The status look by position: AVAILABLE, BUSY, the others.
inline constexpr Argb available = 0xFF00AA7B;
inline constexpr Argb busy = 0xFFE72349;
inline constexpr Argb offline = 0xFFC2C2C2;
inline constexpr const char* availableIcon = "assets/images/ic_presence_available.svg";
inline constexpr const char* busyIcon = "assets/images/ic_presence_busy.svg";
inline constexpr const char* offlineIcon = "assets/images/ic_presence_offline.svg";
inline constexpr const char* moreIcon = "assets/images/ic_more.svg";
inline constexpr const char* checkIcon = "assets/images/ic_check.svg";
// The dots: the same colours as the colleagues' (one look for every presence dot).
inline constexpr Argb dotAvailable = AppTeammateStyle::dotAvailable;
inline constexpr Argb dotBusy = AppTeammateStyle::dotBusy;
inline constexpr Argb dotOffline = AppTeammateStyle::dotOffline;
// The box in the drawer.
inline constexpr int boxHeight = 50;
inline constexpr int boxRadius = 8;
inline constexpr int boxSide = 16;       // margin beside the box, in the drawer
inline constexpr int boxVertical = 12;   // margin above and below the box, in the drawer
inline constexpr int boxPadding = 14;    // inside the box, left and right
inline constexpr int boxGap = 10;
inline constexpr int statusIcon = 20;
inline constexpr double labelFont = 15;
inline constexpr int labelWeight = 600;
inline constexpr int spinner = 18;
inline constexpr double spinnerStroke = 2;
inline constexpr int moreIconSize = 20;
inline constexpr Argb moreInk = 0xFF818181;
inline constexpr Argb boxFill = 0xFFFFFFFF;
inline constexpr int shadowBlur = 10;
inline constexpr int shadowOffset = 2;
inline constexpr int shadowAlpha = 40;
// The menu: 50 below the box, 68 % of the window's width, items 48 high.
inline constexpr int menuOffset = 50;
inline constexpr double menuWidthFraction = 0.68;
inline constexpr int menuItemHeight = 48;
inline constexpr int menuPadding = 16;
inline constexpr int menuVertical = 6;
inline constexpr int menuIcon = 20;
inline constexpr int menuCheck = 18;
inline constexpr double menuTitleFont = 15;
inline constexpr Argb menuTitleInk = 0xFF000000;
inline constexpr Argb menuCheckInk = 0xFF000000;
inline constexpr Argb menuFill = 0xFFFFFFFF;
inline constexpr int menuRadius = 8;
}  // namespace AppPresenceStyle
