#pragma once
// The CALL DETAILS page: its title, the participant and information cards, the
// queue and desk-phone lines and the access-denied banner.

#include "resources/app_style.h"

namespace AppCallDetailsStyle {
inline constexpr Argb background = 0xFFFFFFFF;
inline constexpr int sideMargin = 16;
inline constexpr int sectionGap = 20;
inline constexpr int headingGap = 8;
inline constexpr double titleFont = 16;
inline constexpr double dateFont = 12;
inline constexpr Argb dateInk = 0xFF818181;
inline constexpr double headingFont = 14;
inline constexpr Argb headingInk = 0xFF0B0B0B;
inline constexpr Argb lengthInk = 0xFF818181;
// The cards.
inline constexpr Argb cardBorder = 0xFFDFE0E5;
inline constexpr double cardRadius = 8;
inline constexpr int cardPadding = 12;
inline constexpr int avatar = 48;
inline constexpr int avatarGap = 12;
inline constexpr double nameFont = 16;
inline constexpr double numberFont = 14;
inline constexpr Argb numberInk = 0xFF60627B;
inline constexpr double directionFont = 12;
inline constexpr Argb directionInk = 0xFF818181;
inline constexpr int actionIcon = 24;
inline constexpr int actionBox = 36;
inline constexpr int actionGap = 4;
inline constexpr Argb actionActive = 0xFF0B0B0B;
inline constexpr Argb actionLight = 0xFFC2C2C2;  // a call-back button still waiting, or an SMS that cannot go
inline constexpr Argb actionDimmed = 0xFFDFE0E5;
inline constexpr int queuesIcon = 14;
inline constexpr Argb queuesInk = 0xFF60627B;
// The lines under the information card.
inline constexpr double lineFont = 12;
inline constexpr Argb lineInk = 0xFF818181;
inline constexpr int lineIndent = cardPadding + avatar + avatarGap;
inline constexpr int lineGap = 4;
// The abandoned queue call's transcription link.
inline constexpr double linkFont = 14;
inline constexpr Argb linkEnabled = 0xFF6E4AFC;
inline constexpr Argb linkDisabled = 0xFFC2C2C2;
// The access-denied banner.
inline constexpr Argb deniedGround = 0xFFFFF6DD;
inline constexpr Argb deniedBorder = 0xFFFBB350;
inline constexpr int deniedPadding = 16;
inline constexpr int deniedIcon = 24;
inline constexpr double deniedTitleFont = 16;
inline constexpr double deniedTextFont = 14;
inline constexpr Argb deniedInk = 0xFF333232;
inline constexpr double errorFont = 14;
inline constexpr Argb errorInk = 0xFF333232;
}  // namespace AppCallDetailsStyle

namespace AppCallDetailsText {
inline InterSemiBold title() { return InterSemiBold(AppColors::black, AppCallDetailsStyle::titleFont); }
inline InterReg date() { return InterReg(AppCallDetailsStyle::dateInk, AppCallDetailsStyle::dateFont); }
inline InterSemiBold heading() { return InterSemiBold(AppCallDetailsStyle::headingInk, AppCallDetailsStyle::headingFont); }
inline InterSemiBold name() { return InterSemiBold(AppColors::black, AppCallDetailsStyle::nameFont); }
inline InterReg number() { return InterReg(AppCallDetailsStyle::numberInk, AppCallDetailsStyle::numberFont); }
inline InterReg direction() { return InterReg(AppCallDetailsStyle::directionInk, AppCallDetailsStyle::directionFont); }
inline InterReg line() { return InterReg(AppCallDetailsStyle::lineInk, AppCallDetailsStyle::lineFont); }
inline InterMed link(bool enabled) {
  return InterMed(enabled ? AppCallDetailsStyle::linkEnabled : AppCallDetailsStyle::linkDisabled, AppCallDetailsStyle::linkFont);
}
inline InterSemiBold deniedTitle() { return InterSemiBold(AppCallDetailsStyle::deniedInk, AppCallDetailsStyle::deniedTitleFont); }
inline InterReg deniedText() { return InterReg(AppCallDetailsStyle::deniedInk, AppCallDetailsStyle::deniedTextFont); }
inline InterReg error() { return InterReg(AppCallDetailsStyle::errorInk, AppCallDetailsStyle::errorFont); }
}  // namespace AppCallDetailsText
