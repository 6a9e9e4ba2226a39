/*
 * Pairs layout and colour constants with functions that return the page's text styles. Rows, menus
 * and panels read AppContactsStyle directly, while text goes through AppContactsText, where a bool
 * argument picks the ink for the items that have two states. Most styles rely on their type's
 * default weight, and a few pass one of their own.
 */
#pragma once
// The CONTACTS page: its tab bar, search row, contact and colleague rows, the row
// menu and the two filter panels.

#include "resources/app_style.h"

namespace AppContactsStyle {
inline constexpr Argb background = AppColors::white;
inline constexpr int sideMargin = 16;
inline constexpr int sectionGap = 10;
inline constexpr int appBarAction = 28;
// The tab bar.
inline constexpr int tabBarHeight = 44;
inline constexpr Argb tabUnderline = 0xFF6E4AFC;
inline constexpr int tabUnderlineThickness = 4;
inline constexpr Argb tabBaseLine = AppColors::separator;
// The contact row.
inline constexpr int contactRowHeight = 76;
inline constexpr int avatar = 40;
inline constexpr Argb avatarGround = AppColors::lavender;
inline constexpr Argb avatarInk = AppColors::ink;
inline constexpr int rowGap = 12;
inline constexpr int personIcon = 16;
// Has to hold callIcon and menuButton side by side: 28 + 32 = 60, which leaves 18 for spacing.
inline constexpr int trailingWidth = 78;
inline constexpr int trailingHeight = 40;
inline constexpr int callIcon = 28;
inline constexpr int menuButton = 32;
inline constexpr int menuIcon = 20;
inline constexpr Argb subtitleInk = 0xFF818181;
inline constexpr Argb rowHover = 0xFFF5F6F7;
inline constexpr Argb divider = 0xFFEDEDF0;
inline constexpr Argb spinner = 0xFF6E4AFC;
// The row menu: its box, entry height and the dimmed entry.
inline constexpr int menuWidth = 120;
inline constexpr int menuHeight = 80;
inline constexpr int menuGap = 4;
inline constexpr int menuEntryHeight = 48;
inline constexpr int menuEntryIcon = 20;
inline constexpr Argb menuGround = AppColors::white;
inline constexpr Argb menuDimmed = 0xFFDFE0E5;
inline constexpr Argb menuBorder = 0xFFDFE0E5;
// The colleague row.
inline constexpr int colleagueRowVertical = 8;
inline constexpr int colleagueAvatar = 42;
// A quarter of colleagueAvatar (42 / 4), written as a number, so it does not follow when the
// avatar is resized.
inline constexpr double colleagueDot = 10.5;
// Comes to 42 + 2 * 8 + 8 = 66: the avatar, the padding above and below it, and 8 more. It follows
// changes to the avatar or the padding, unlike contactRowHeight, which is a fixed number.
inline constexpr int colleagueRowHeight = colleagueAvatar + 2 * colleagueRowVertical + 8;
inline constexpr Argb roleInk = 0xFF818181;
// Paging and pulling.
inline constexpr double loadMoreAt = 0.7;
inline constexpr int pullToRefresh = 60;  // pixels pulled past the top
// The filter panels.
inline constexpr double panelFraction = 0.8;
inline constexpr int panelRadius = 16;
inline constexpr int panelPadding = 16;
inline constexpr Argb resetActive = 0xFF502CDE;
inline constexpr Argb resetInactive = 0xFF818181;
inline constexpr int captionGap = 8;
inline constexpr int sectionSpacing = 24;
inline constexpr Argb dropdownBorder = 0xFFC2C2C2;
inline constexpr int dropdownRadius = 8;
inline constexpr int dropdownMenuWidth = 280;
inline constexpr int dropdownMenuMaxHeight = 480;
inline constexpr int chipSpacing = 8;
inline constexpr Argb chipGround = 0xFFEEEEEE;
inline constexpr Argb chipInk = AppColors::black;
inline constexpr int footerSpace = 30;
inline constexpr Argb inactiveNote = 0xFF818181;
// The phone number row.
inline constexpr int flag = 50;
inline constexpr int flagGap = 12;
// Applied above and below a flag of 50, it makes a number row 66 high.
inline constexpr int numberVertical = 8;
}  // namespace AppContactsStyle

namespace AppContactsText {
// Both states use 600 in place of the InterMed default of 500, so selecting a tab changes only its
// colour and the label keeps its width.
inline InterMed tab(bool selected) {
  return InterMed(selected ? AppColors::purple : AppColors::tabInk, 14, 600);
}
inline InterMed name() { return InterMed(AppColors::black, 16, 500); }
inline InterReg subtitle() { return InterReg(AppContactsStyle::subtitleInk, 12); }
inline InterReg role() { return InterReg(AppContactsStyle::roleInk, 14); }
inline InterSemiBold initials() { return InterSemiBold(AppContactsStyle::avatarInk, 14); }
inline InterReg menuEntry() { return InterReg(AppColors::black, 14); }
inline InterReg menuEntryDimmed() { return InterReg(AppContactsStyle::menuDimmed, 14); }
inline InterReg error() { return InterReg(AppColors::black, 14); }
// The 700 replaces the default of 600.
inline InterSemiBold panelTitle() { return InterSemiBold(AppColors::black, 18, 700); }
// Passes no weight, so both states stay at 500 and only the ink shows whether there is something
// to reset.
inline InterMed reset(bool active) {
  return InterMed(active ? AppContactsStyle::resetActive : AppContactsStyle::resetInactive, 14);
}
inline InterMed caption() { return InterMed(AppColors::black, 14, 500); }
inline InterReg hint() { return InterReg(AppColors::grey, 14); }
inline InterReg chip() { return InterReg(AppContactsStyle::chipInk, 13); }
// The constant and this function share a name in two namespaces. The qualifier is required here,
// as a bare inactiveNote would name the function itself, and code with using-directives for both
// namespaces would find the name ambiguous.
inline InterReg inactiveNote() { return InterReg(AppContactsStyle::inactiveNote, 12); }
inline InterMed number() { return InterMed(AppColors::black, 16); }
inline InterReg numberLabel() { return InterReg(AppColors::grey, 14); }
}  // namespace AppContactsText
