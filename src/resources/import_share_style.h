/*
 * Holds compile-time sizes, colours and asset paths in one namespace, and functions that build
 * text styles in the other. Nothing here keeps state, so values can be read in any order, and each
 * call to a text function returns a new style object. The text functions take their colours from
 * AppColors or a literal instead of the ink constants. Being inline, the definitions can be
 * included from several source files without clashing at link time.
 */
#pragma once
// The import of the computer's contacts (the import page, the import-type sheet, the
// result card, the failed-contacts screen) and the bulk sharing page.

#include "resources/app_style.h"
#include "resources/app_text_style.h"

namespace AppImportShareStyle {
inline constexpr Argb background = AppColors::white;
inline constexpr int sideMargin = 16;
inline constexpr int gap = 10;
// The selectable rows.
inline constexpr int rowHeight = 60;
inline constexpr int failedRowMinHeight = 50;
// Has the same value as divider, so a divider touching a selected row blends into its ground.
inline constexpr Argb selectedGround = 0xFFECEEF5;
inline constexpr Argb divider = 0xFFECEEF5;
inline constexpr const char* checkIcon = "assets/images/ic_check.svg";
inline constexpr int checkSize = 20;
inline constexpr Argb checkInk = AppColors::purple;
// The letter column.
inline constexpr int letterColumnWidth = 30;
inline constexpr Argb letterInk = AppColors::purple;
inline constexpr int jumpMs = 300;
// The button panel.
inline constexpr int buttonRowHeight = 74;
inline constexpr int buttonGap = 12;
inline constexpr int bottomStrip = 60;
// The result card.
inline constexpr int cardSide = 10;
inline constexpr int cardTop = 70;
inline constexpr int cardRadius = 10;
inline constexpr int cardPadding = 16;
inline constexpr Argb cardGround = AppColors::white;
// The alpha byte comes first: 0x40 is 64 of 255, which makes this black at about a quarter of full
// opacity.
inline constexpr Argb cardShadow = 0x40000000;
inline constexpr int cardShadowBlur = 18;
inline constexpr int alertIcon = 24;
inline constexpr const char* alertAsset = "assets/images/ic_alert24.svg";
inline constexpr Argb failureInk = 0xFFE72349;
inline constexpr Argb duplicateInk = 0xFFFBB350;
inline constexpr int closeIcon = 20;
// The import-type sheet.
inline constexpr int radioRowHeight = 48;
}  // namespace AppImportShareStyle

namespace AppImportShareText {
inline InterMed rowTitle() { return InterMed(AppColors::black, 16); }
inline InterReg rowSubtitle() { return InterReg(0xFF818181, 14); }
inline InterReg intro() { return InterReg(AppColors::black, 12); }
inline InterReg empty() { return InterReg(AppColors::black, 16); }
inline InterMed toggle() { return InterMed(AppColors::purple, 16); }
// Reads the purple from AppColors, as letterInk does; a new value in letterInk alone does not
// reach this text.
inline InterMed letter() { return InterMed(AppColors::purple, 11); }
inline InterReg radio() { return InterReg(AppColors::black, 16); }
inline InterSemiBold cardTitle() { return InterSemiBold(AppColors::black, 16); }
inline InterReg cardText() { return InterReg(AppColors::black, 14); }
inline InterReg failedLine() { return InterReg(AppColors::black, 14); }
inline InterMed failedRow() { return InterMed(AppColors::black, 16); }
}  // namespace AppImportShareText
