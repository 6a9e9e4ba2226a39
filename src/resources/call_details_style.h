/*
 * Holds the page's measurements and colours in one namespace and builds its text styles from them
 * in a second one. A caller that draws text asks AppCallDetailsText for a finished style, which
 * takes its size, and in most cases its ink, from AppCallDetailsStyle; the remaining inks are
 * AppColors::black. Boxes, gaps and icons read the constants directly. Nothing here has state, so
 * the functions can be called in any order and as often as needed.
 */
#pragma once
// The CALL DETAILS page: its title, the participant and information cards, the
// queue and desk-phone lines, the access-denied banner, the recording, insights and
// notes sections, and the transcription and historical-summary panels.

#include "resources/app_style.h"

namespace AppCallDetailsStyle {
// The colours are ARGB with alpha in the top byte, so the leading FF means opaque. Leaving it out,
// as in 0x00FFFFFF, still compiles but gives a fully transparent colour.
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
// The box is larger than the icon it goes with: 36 against 24 leaves 6 on each side when the icon
// is centred. Keep it at least as large as actionIcon.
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
// Comes to 12 + 48 + 12 = 72, the distance from the card's edge past its padding, the avatar and
// the gap after it. Lines indented by this much start level with the text beside the avatar.
// Because it is derived, it follows a change to any of the three, which must stay declared above
// it.
inline constexpr int lineIndent = cardPadding + avatar + avatarGap;
inline constexpr int lineGap = 4;
// The abandoned queue call's transcription link.
inline constexpr double linkFont = 14;
// Also the ink of download(), so a new value recolours the recording section's download text
// together with the transcription link.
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
// The section titles: "CALL RECORDING [ 01:05 ]".
inline constexpr double sectionTitleFont = 14;
inline constexpr Argb sectionTitleInk = 0xFF0B0B0B;
inline constexpr Argb sectionSubtitleInk = 0xFF818181;
inline constexpr int sectionTitleGap = 8;
// The recording section.
inline constexpr double downloadFont = 14;
inline constexpr int playerGap = 8;
// The INSIGHTS box.
inline constexpr Argb insightsGround = 0xFFFFFFFF;
// The same purple is written out as a literal in linkEnabled, insightsHeadingInk, noteFooterInk,
// categoryInk and paragraphDotInk. None of them refers to another, so changing the shade across
// the page means editing each one, and the lower six digits of insightsShadow as well.
inline constexpr Argb insightsBorder = 0xFF6E4AFC;
// The border's purple with alpha 0x1F, which is 31 of 255 or about 12 %, so the shadow is a faint
// tint. To change its strength, edit only the top byte.
inline constexpr Argb insightsShadow = 0x1F6E4AFC;
inline constexpr int insightsShadowBlur = 12;
inline constexpr double insightsRadius = 12;
inline constexpr int insightsPadding = 14;
inline constexpr int insightsGap = 12;
inline constexpr int insightsIcon = 18;
inline constexpr double insightsHeadingFont = 14;
inline constexpr Argb insightsHeadingInk = 0xFF6E4AFC;
inline constexpr double summaryTitleFont = 14;
inline constexpr double summaryTextFont = 13;
inline constexpr Argb summaryTextInk = 0xFF333232;
inline constexpr Argb summaryBoxBorder = 0xFFDFE0E5;
inline constexpr double summaryBoxRadius = 8;
inline constexpr int summaryBoxPadding = 10;
inline constexpr int summaryNotFoundGap = 16;
inline constexpr int copyIcon = 18;
// Leaves (28 - 18) / 2 = 5 around a centred copyIcon.
inline constexpr int copyBox = 28;
// The NOTES box.
inline constexpr double noteHeightFraction = 0.15;
inline constexpr int noteMaxLines = 4;
inline constexpr double noteFont = 13;
inline constexpr Argb noteInk = 0xFF333232;
inline constexpr Argb noteBorder = 0xFFDFE0E5;
inline constexpr double noteRadius = 8;
inline constexpr int notePadding = 10;
inline constexpr Argb noteGradientWhite = 0xFFFFFFFF;
inline constexpr double noteDateFont = 11;
inline constexpr Argb noteDateInk = 0xFF818181;
inline constexpr int noteFooterHeight = 32;
inline constexpr Argb noteFooterGround = 0xFFF4F2FF;
inline constexpr double noteFooterFont = 12;
inline constexpr Argb noteFooterInk = 0xFF6E4AFC;
inline constexpr Argb categoryGround = 0xFFEDE8FF;
inline constexpr Argb categoryInk = 0xFF6E4AFC;
inline constexpr double categoryFont = 12;
inline constexpr int categoryPadding = 8;
inline constexpr double categoryRadius = 10;
inline constexpr int fallbackWindowHeight = 700;
// The transcription and historical-summary panels.
inline constexpr int panelPadding = 16;
inline constexpr double panelTitleFont = 16;
inline constexpr int panelIcon = 22;
// Gives a centred panelIcon the same margin of 5 that copyBox gives copyIcon: (32 - 22) / 2.
inline constexpr int panelIconBox = 32;
inline constexpr double panelTextFont = 14;
inline constexpr Argb panelTextInk = 0xFF333232;
inline constexpr int panelBottomStrip = 24;
inline constexpr int paragraphGap = 8;
inline constexpr int summaryRowGap = 5;
inline constexpr Argb paragraphGround = 0xFFF7F7FA;
inline constexpr double paragraphRadius = 8;
inline constexpr int paragraphPadding = 10;
inline constexpr int paragraphDot = 10;
inline constexpr Argb paragraphDotInk = 0xFF6E4AFC;
inline constexpr Argb paragraphBarInk = 0xFFC2C2C2;
// Much thinner than paragraphDot: on a shared centre line, a bar of 2 under a dot of 10 leaves 4
// of the dot on either side. An even difference between the two keeps that margin a whole number.
inline constexpr int paragraphBarWidth = 2;
inline constexpr double speakerFont = 13;
inline constexpr Argb speakerInk = 0xFF0B0B0B;
inline constexpr Argb clockInk = 0xFF818181;
inline constexpr double summaryDateFont = 14;
inline constexpr double summaryMetaFont = 12;
inline constexpr Argb summaryMetaInk = 0xFF818181;
inline constexpr int emptyPicture = 96;
inline constexpr Argb emptyPictureInk = 0xFFB9A8FD;
}  // namespace AppCallDetailsStyle

namespace AppCallDetailsText {
// The styles are functions rather than constants because the AppTextStyle constructor is not
// constexpr; each call returns a new value that the caller owns. No function in this namespace
// passes a weight, so the type chosen sets it: InterReg 400, InterMed 500, InterSemiBold 600. None
// passes a line height either, so height stays empty and is left to the surrounding text.
inline InterSemiBold title() { return InterSemiBold(AppColors::black, AppCallDetailsStyle::titleFont); }
inline InterReg date() { return InterReg(AppCallDetailsStyle::dateInk, AppCallDetailsStyle::dateFont); }
inline InterSemiBold heading() { return InterSemiBold(AppCallDetailsStyle::headingInk, AppCallDetailsStyle::headingFont); }
inline InterSemiBold name() { return InterSemiBold(AppColors::black, AppCallDetailsStyle::nameFont); }
inline InterReg number() { return InterReg(AppCallDetailsStyle::numberInk, AppCallDetailsStyle::numberFont); }
inline InterReg direction() { return InterReg(AppCallDetailsStyle::directionInk, AppCallDetailsStyle::directionFont); }
inline InterReg line() { return InterReg(AppCallDetailsStyle::lineInk, AppCallDetailsStyle::lineFont); }
// The flag changes the ink only. Size and weight are the same in both states, so the text keeps
// its width when the link becomes enabled or disabled.
inline InterMed link(bool enabled) {
  return InterMed(enabled ? AppCallDetailsStyle::linkEnabled : AppCallDetailsStyle::linkDisabled, AppCallDetailsStyle::linkFont);
}
inline InterSemiBold deniedTitle() { return InterSemiBold(AppCallDetailsStyle::deniedInk, AppCallDetailsStyle::deniedTitleFont); }
inline InterReg deniedText() { return InterReg(AppCallDetailsStyle::deniedInk, AppCallDetailsStyle::deniedTextFont); }
inline InterReg error() { return InterReg(AppCallDetailsStyle::errorInk, AppCallDetailsStyle::errorFont); }
inline InterMed sectionTitle() { return InterMed(AppCallDetailsStyle::sectionTitleInk, AppCallDetailsStyle::sectionTitleFont); }
// Takes its size from sectionTitleFont, since there is no separate subtitle size. Title and
// subtitle therefore stay equally tall on one line and differ only in ink and in weight, 500
// against 400.
inline InterReg sectionSubtitle() {
  return InterReg(AppCallDetailsStyle::sectionSubtitleInk, AppCallDetailsStyle::sectionTitleFont);
}
inline InterMed download() { return InterMed(AppCallDetailsStyle::linkEnabled, AppCallDetailsStyle::downloadFont); }
inline InterSemiBold insightsHeading() {
  return InterSemiBold(AppCallDetailsStyle::insightsHeadingInk, AppCallDetailsStyle::insightsHeadingFont);
}
inline InterSemiBold summaryTitle() { return InterSemiBold(AppColors::black, AppCallDetailsStyle::summaryTitleFont); }
inline InterReg summaryText() { return InterReg(AppCallDetailsStyle::summaryTextInk, AppCallDetailsStyle::summaryTextFont); }
inline InterReg note() { return InterReg(AppCallDetailsStyle::noteInk, AppCallDetailsStyle::noteFont); }
inline InterReg noteDate() { return InterReg(AppCallDetailsStyle::noteDateInk, AppCallDetailsStyle::noteDateFont); }
inline InterSemiBold noteFooter() { return InterSemiBold(AppCallDetailsStyle::noteFooterInk, AppCallDetailsStyle::noteFooterFont); }
inline InterMed category() { return InterMed(AppCallDetailsStyle::categoryInk, AppCallDetailsStyle::categoryFont); }
inline InterSemiBold panelTitle() { return InterSemiBold(AppColors::black, AppCallDetailsStyle::panelTitleFont); }
inline InterReg panelText() { return InterReg(AppCallDetailsStyle::panelTextInk, AppCallDetailsStyle::panelTextFont); }
inline InterMed speaker() { return InterMed(AppCallDetailsStyle::speakerInk, AppCallDetailsStyle::speakerFont); }
// Shares speakerFont with speaker(), so a new size changes both; the lighter ink and the weight of
// 400 set the clock apart.
inline InterReg clock() { return InterReg(AppCallDetailsStyle::clockInk, AppCallDetailsStyle::speakerFont); }
inline InterSemiBold summaryDate() { return InterSemiBold(AppColors::black, AppCallDetailsStyle::summaryDateFont); }
inline InterReg summaryMeta() { return InterReg(AppCallDetailsStyle::summaryMetaInk, AppCallDetailsStyle::summaryMetaFont); }
}  // namespace AppCallDetailsText
