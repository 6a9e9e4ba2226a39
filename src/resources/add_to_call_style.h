/*
 * Gives the add-to-call and transfer views their measurements, colours and icon paths as
 * compile-time constants, and builds their text styles from them. AddToCallStyle holds the raw
 * values, and the functions in AddToCallText pair a colour with a font size. Some colours refer to
 * AppColors and follow the shared palette, while others are literals that must be changed here.
 */
#pragma once
// The add-to-call and transfer sheets, their colleague and contact rows, the transfer
// choice dialog and the in-call contact panel.

#include "resources/app_style.h"
#include "resources/app_text_style.h"

namespace AddToCallStyle {
inline constexpr Argb background = AppColors::white;
inline constexpr int sideMargin = 16;
inline constexpr int searchTop = 8;
// Tab bar
inline constexpr int tabBarHeight = 44;
inline constexpr int tabUnderline = 2;
inline constexpr Argb tabSelected = AppColors::purple;
inline constexpr Argb tabIdle = AppColors::tabInk;
inline constexpr Argb tabRule = AppColors::separator;
inline constexpr double tabFont = 13;
inline constexpr double tabLetterSpacing = 1;
// KEYPAD tab
inline constexpr int key = 60;
inline constexpr int actionButton = 60;
// This is 0.4 of the 60 px actionButton (60 x 0.4 = 24), so a new button size needs a new radius
// to keep the same rounding.
inline constexpr double actionRadius = 24;
// The same green as AppDialStyle::callButtonEnabled, held as a separate literal, so a change to
// one does not reach the other.
inline constexpr Argb actionFill = 0xFF00AA7B;
inline constexpr int keypadGap = 12;
inline constexpr int keypadTop = 4;
inline constexpr int keypadRowGap = 4;
inline constexpr int guardMs = 150;
// Rows
inline constexpr int colleagueRowHeight = 66;
// Half a pixel less than a colleague row, so this is a double; as an int it would become 65, and
// ten rows would come out 5 px shorter.
inline constexpr double contactRowHeight = 65.5;
inline constexpr int avatar = 42;
// A quarter of 42 is 10.5, rounded up to 11.
inline constexpr int presenceDot = 11;  // a quarter of the avatar
inline constexpr int rowGap = 12;
inline constexpr int actionIcon = 28;
inline constexpr Argb rowHover = 0xFFF5F6F7;
inline constexpr Argb avatarGround = AppColors::lavender;
inline constexpr Argb avatarInk = AppColors::ink;
inline constexpr double initialsFont = 15;
inline constexpr double nameFont = 15;
inline constexpr double subtitleFont = 13;
inline constexpr Argb subtitleInk = 0xFF818181;
inline constexpr Argb divider = 0xFFEEEEF2;
inline constexpr int pressGuardMs = 1000;
// A fraction, not pixels: on a scroll range of 1000, 0.8 is reached at 800.
inline constexpr double pageAt = 0.8;
inline constexpr double errorFont = 14;
// Transfer choice dialog
inline constexpr Argb dialogFill = 0xFF0B0B0B;
inline constexpr Argb dialogInk = 0xFFF8F9FC;
inline constexpr double dialogRadius = 16;
inline constexpr int dialogWidth = 340;
// With this padding on both sides, the 340 px dialog keeps 340 - 2 x 24 = 292 px for its content.
inline constexpr int dialogPadding = 24;
inline constexpr int dialogGap = 14;
inline constexpr double questionFont = 18;
inline constexpr int closeIcon = 24;
// Contact panel
inline constexpr double panelTitleFont = 16;
inline constexpr double partyNameFont = 18;
inline constexpr double numbersTitleFont = 12;
inline constexpr double numberFont = 16;
inline constexpr double numberLabelFont = 13;
inline constexpr int flag = 24;
inline constexpr int crmGap = 33;
inline constexpr int syncGapAbove = 20;
inline constexpr int syncGapBelow = 10;
inline constexpr int infoIcon = 24;
inline constexpr int blockGap = 12;
inline constexpr const char* infoAsset = "assets/images/ic_info32.svg";
inline constexpr const char* addAsset = "assets/images/ic_addperson.svg";
inline constexpr const char* transferAsset = "assets/images/ic_transfer32.svg";
inline constexpr const char* callAsset = "assets/images/ic_call_white.svg";
// Button panel
inline constexpr int buttonPanelGap = 20;
inline constexpr int buttonPanelTop = 20;
inline constexpr int buttonPanelBottom = 30;
}  // namespace AddToCallStyle

namespace AddToCallText {
// Size, third argument and letter spacing are the same for both states, so selecting a tab changes
// its colour without changing the width of its label.
inline InterMed tab(bool selected) {
  return InterMed(selected ? AddToCallStyle::tabSelected : AddToCallStyle::tabIdle, AddToCallStyle::tabFont, 600,
                  AddToCallStyle::tabLetterSpacing);
}
inline InterMed initials() { return InterMed(AddToCallStyle::avatarInk, AddToCallStyle::initialsFont); }
inline InterMed name() { return InterMed(AppColors::black, AddToCallStyle::nameFont); }
inline InterReg subtitle() { return InterReg(AddToCallStyle::subtitleInk, AddToCallStyle::subtitleFont); }
inline InterReg error() { return InterReg(AppColors::grey, AddToCallStyle::errorFont); }
// The third argument, 300, replaces whatever InterReg would use when none is given; subtitle() and
// error() leave it out.
inline InterReg question() { return InterReg(AddToCallStyle::dialogInk, AddToCallStyle::questionFont, 300); }
inline InterSemiBold panelTitle() { return InterSemiBold(AppColors::black, AddToCallStyle::panelTitleFont, 600, 1); }
inline InterSemiBold partyName() { return InterSemiBold(AppColors::black, AddToCallStyle::partyNameFont); }
inline InterMed numbersTitle() { return InterMed(AppColors::grey, AddToCallStyle::numbersTitleFont, 500, 1); }
inline InterReg number() { return InterReg(AppColors::black, AddToCallStyle::numberFont); }
inline InterReg numberLabel() { return InterReg(AppColors::grey, AddToCallStyle::numberLabelFont); }
}  // namespace AddToCallText
