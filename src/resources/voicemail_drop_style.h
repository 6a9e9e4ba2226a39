/*
 * Describes two related surfaces, the sheet shown in a call and the full page, each in its own
 * namespace of constants and text-style functions. The two share colours through AppColors but not
 * measures, so changing a gap or padding in one leaves the other untouched. Text styles are built
 * anew on each call and nothing is stored.
 */
#pragma once
// The voicemail drops: the in-call sheet "SELECT VM TO DROP" and its rows.

#include "resources/app_style.h"

namespace VoicemailDropStyle {
inline constexpr const char* voicemailIcon = "assets/images/ic_voicemail.svg";
inline constexpr int iconSize = 24;
inline constexpr Argb iconInk = AppColors::tabInk;
inline constexpr int tilePaddingH = 16;
inline constexpr int tilePaddingV = 10;
inline constexpr int tileGap = 12;
// Less tilePaddingV above and below, 56 - 2 x 10 = 36 remains for the content, which holds the
// icon of 24. Larger text or more lines need a greater height.
inline constexpr int tileHeight = 56;
inline constexpr Argb tileHover = AppColors::lavender;
inline constexpr Argb dropInk = AppColors::purple;
inline constexpr Argb divider = AppColors::separator;
inline constexpr int sheetPadding = 16;
inline constexpr int sectionGap = 12;
inline constexpr int smallSpinner = 16;
inline constexpr double smallSpinnerStroke = 2;
inline InterMed tileName() { return InterMed(AppColors::black, 15); }
inline InterReg tileKind() { return InterReg(AppColors::grey, 13); }
// Uses the same AppColors purple as dropInk but does not read it; to recolour the action, change
// both.
inline InterSemiBold dropAction() { return InterSemiBold(AppColors::purple, 14); }
inline InterReg emptyLine() { return InterReg(AppColors::grey, 14); }
}  // namespace VoicemailDropStyle

// The VOICEMAIL page: its tabs, the greeting tab, the drop tab and its tiles, the drop
// details and the add/edit page.
namespace VoicemailPageStyle {
// Several names from VoicemailDropStyle return here with other values, such as tilePaddingH (12
// here, 16 there) and sectionGap (16 here, 12 there). Qualify them with the namespace: with
// using-directives for both in one scope, such a name is ambiguous and does not compile.
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr Argb divider = AppColors::separator;
inline constexpr Argb boxBorder = AppColors::border;
inline constexpr int boxRadius = 8;
inline constexpr int sidePadding = 16;
inline constexpr int sectionGap = 16;
inline constexpr int fieldGap = 8;
inline constexpr int buttonGap = 12;
inline constexpr int tabHeight = 44;
inline constexpr int tabUnderline = 2;
inline constexpr Argb tabActive = AppColors::purple;
inline constexpr Argb tabIdle = AppColors::tabInk;
inline constexpr int tileIcon = 20;
inline constexpr int tilePaddingH = 12;
inline constexpr int tilePaddingV = 10;
inline constexpr int tileGap = 10;
inline constexpr int menuButton = 32;
inline constexpr int menuIcon = 20;
inline constexpr Argb iconInk = AppColors::tabInk;
inline constexpr Argb disabledInk = AppColors::grey;
inline constexpr Argb deleteInk = AppColors::red;
inline constexpr double blurSigma = 3.0;
inline constexpr const char* shareIcon = "assets/images/share.svg";
inline constexpr const char* lockIcon = "assets/images/lock.svg";
inline constexpr const char* moreIcon = "assets/images/ic_more.svg";
inline constexpr const char* detailsIcon = "assets/images/ic_call_details.svg";
inline constexpr const char* editIcon = "assets/images/ic_edit.svg";
inline constexpr const char* deleteIcon = "assets/images/ic_delete32.svg";
inline constexpr const char* uploadIcon = "assets/images/ic_upload16.svg";
inline InterSemiBold tab() { return InterSemiBold(AppColors::tabInk, 14); }
// Differs from tab() in colour alone. Size and weight stay equal, so a label keeps its width when
// its tab is selected and the neighbouring tabs do not shift.
inline InterSemiBold tabSelected() { return InterSemiBold(AppColors::purple, 14); }
inline InterSemiBold heading() { return InterSemiBold(AppColors::black, 14); }
inline InterReg body() { return InterReg(AppColors::ink, 14); }
inline InterReg note() { return InterReg(AppColors::grey, 12); }
inline InterMed label() { return InterMed(AppColors::ink, 14); }
inline InterMed tileName() { return InterMed(AppColors::black, 15); }
inline InterReg tileMeta() { return InterReg(AppColors::grey, 13); }
inline InterMed action() { return InterMed(AppColors::purple, 14); }
// Matches action() in size and weight and differs in its red, which marks the destructive choice;
// deleteInk gives the same red for what is not text.
inline InterMed deleteAction() { return InterMed(AppColors::red, 14); }
inline InterReg emptyLine() { return InterReg(AppColors::grey, 14); }
inline InterMed menuItem() { return InterMed(AppColors::black, 14); }
// Keeps the size and weight of menuItem(), so an entry does not change its width when it becomes
// disabled.
inline InterMed menuItemDisabled() { return InterMed(AppColors::grey, 14); }
}  // namespace VoicemailPageStyle
