/*
 * Defines the look of the colleague screens in two layers: plain constants for measures and
 * colours, and text functions that combine those constants with AppColors. Font sizes and special
 * inks are therefore changed in the first namespace and reach the text styles from there. The
 * avatar's initials and dot inset are given as fractions, so they scale with the size they are
 * applied to. The presence colours are also read by AppPresenceStyle.
 */
#pragma once
// The colleague screens: the details screen, its avatar and presence dot, the numbers
// block, and the team filter panel.

#include "resources/app_style.h"

namespace AppTeammateStyle {
inline constexpr Argb background = 0xFFFFFFFF;
inline constexpr int sideMargin = 16;
inline constexpr int infoAvatar = 64;
inline constexpr int infoDot = 16;
inline constexpr int infoGap = 16;
inline constexpr double nameFont = 20;
inline constexpr int roleGap = 10;
inline constexpr double roleFont = 14;
inline constexpr int callButtonGap = 24;
inline constexpr int callIconSide = 20;    // inner margin beside the call icon
// With the icon of 24, these margins make the button 24 + 2 x 20 = 64 wide and 24 + 2 x 13 = 50
// high.
inline constexpr int callIconVertical = 13;
inline constexpr int callIcon = 24;
inline constexpr Argb callIconActive = 0xFF0B0B0B;
inline constexpr Argb callIconOwn = 0xFF9C9C9C;
inline constexpr double sectionTitleFont = 16;
inline constexpr int sectionTitleWeight = 500;
inline constexpr Argb sectionTitleInk = 0xFF0B0B0B;
inline constexpr int sectionTitleGap = 8;
inline constexpr int listTitleGap = 12;
inline constexpr int sectionGap = 12;
inline constexpr int linkIcon = 32;
inline constexpr int linkGap = 12;
inline constexpr double linkFont = 16;
inline constexpr int numberRowVertical = 8;
inline constexpr double numberFont = 16;
inline constexpr double numberLabelFont = 14;
inline constexpr Argb numberLabelInk = 0xFF818181;
inline constexpr Argb numberHighlight = 0xFFF5F6F7;
inline constexpr int separatorHeight = 1;
inline constexpr Argb separator = 0xFFD9D9D9;
inline constexpr int separatorMargin = 12;
// The avatar: initials on the light grey-violet ground, a white ring round the dot.
inline constexpr Argb avatarGround = 0xFFF2F1F8;
inline constexpr Argb avatarBackdrop = 0xFFFFFFFF;
inline constexpr Argb initialsInk = 0xFF202129;
inline constexpr double initialsScale = 0.36;
inline constexpr double dotRing = 2;
inline constexpr Argb dotRingInk = 0xFFFFFFFF;
// AppPresenceStyle takes its three dot colours from here, so a change also recolours the presence
// dots that use them. Its status box colours are separate literals and stay as they are.
inline constexpr Argb dotAvailable = 0xFF009667;
inline constexpr Argb dotBusy = 0xFFC9052B;
inline constexpr Argb dotOffline = 0xFFC2C2C2;
// For the details screen's dot of 16 this is an inset of 1.6 from each of the two edges.
inline constexpr double dotInsetFraction = 0.1;  // of the dot's size, from the right and bottom edges
// The team filter panel.
inline constexpr int panelPadding = 20;
inline constexpr double panelMessage = 14;
inline constexpr Argb panelMessageInk = 0xFF333232;
}  // namespace AppTeammateStyle

namespace AppTeammateText {
inline InterSemiBold name() { return InterSemiBold(AppColors::black, AppTeammateStyle::nameFont, 700); }
inline InterReg role() { return InterReg(AppColors::black, AppTeammateStyle::roleFont); }
inline InterMed sectionTitle() {
  return InterMed(AppTeammateStyle::sectionTitleInk, AppTeammateStyle::sectionTitleFont, AppTeammateStyle::sectionTitleWeight);
}
inline InterReg link() { return InterReg(AppColors::black, AppTeammateStyle::linkFont); }
inline InterMed number() { return InterMed(AppColors::black, AppTeammateStyle::numberFont); }
inline InterReg numberLabel() { return InterReg(AppTeammateStyle::numberLabelInk, AppTeammateStyle::numberLabelFont); }
// Takes the avatar's size, not a font size, and keeps the letters in proportion: 64 gives a font
// of 64 x 0.36 = 23.04. A size of 0 gives a font size of 0.
inline InterSemiBold initials(double size) {
  return InterSemiBold(AppTeammateStyle::initialsInk, size * AppTeammateStyle::initialsScale);
}
// The constant needs its namespace here, because the plain name panelMessage would mean this
// function itself.
inline InterReg panelMessage() { return InterReg(AppTeammateStyle::panelMessageInk, AppTeammateStyle::panelMessage); }
}  // namespace AppTeammateText
