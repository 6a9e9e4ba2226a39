/*
 * Keeps the form's measurements and its text styles side by side in one namespace. The style
 * functions build an InterReg, InterMed or InterSemiBold and return it as a plain AppTextStyle.
 * That conversion copies only the base part, which loses nothing because the derived types add no
 * data members of their own.
 */
#pragma once
// The contact form (add, edit, add to existing), its two dialogs and the
// add-to-existing sheet.

#include "resources/app_style.h"
#include "resources/app_text_style.h"

namespace ContactFormStyle {
inline constexpr Argb background = AppColors::white;
inline constexpr int sideMargin = 16;
inline constexpr int fieldGap = 14;   // between one field and the next
inline constexpr int labelGap = 6;    // between a label and its input
inline constexpr int radioGap = 8;
inline constexpr int phoneMenuWidth = 300;
inline constexpr int buttonRowHeight = 74;
inline constexpr int buttonGap = 16;
inline constexpr double coverBlurSigma = 3;
inline constexpr Argb divider = 0xFFEDEDF0;
inline AppTextStyle label() { return InterMed(0xFF404152, 13); }
inline AppTextStyle heading() { return InterSemiBold(AppColors::black, 14); }
inline AppTextStyle radio() { return InterReg(AppColors::ink, 14); }
// The dialogs.
inline constexpr Argb dialogGround = AppColors::white;
inline constexpr double dialogRadius = 12;
inline constexpr int dialogPadding = 24;
// With dialogPadding on both sides, 340 - 2 * 24 leaves 292 for the content.
inline constexpr int dialogWidth = 340;
inline constexpr int dialogGap = 16;
// The fifth argument is a line height in pixels, stored as a multiple of the size: 21 / 15 = 1.4.
// The nullopt keeps the regular weight of 400, and the 0 is there only to reach that last
// parameter.
inline AppTextStyle dialogText() { return InterReg(AppColors::black, 15, std::nullopt, 0, 21); }
inline AppTextStyle dialogTitle() { return InterSemiBold(AppColors::black, 16); }
// The add-to-existing sheet.
inline constexpr double sheetFraction = 0.75;
inline constexpr int sheetRowHeight = 50;
inline constexpr int sheetCloseIcon = 28;
inline constexpr int sheetCheckIcon = 20;
inline constexpr Argb sheetCloseInk = AppColors::grey;
inline constexpr Argb sheetSelectedRow = 0xFFECEEF5;
inline constexpr Argb sheetSpinner = AppColors::purple;
inline AppTextStyle sheetTitle() { return InterMed(AppColors::black, 16); }
// Equal to sheetTitle() in every property, so a change meant for the rows alone belongs here.
inline AppTextStyle sheetRow() { return InterMed(AppColors::black, 16); }
inline AppTextStyle sheetEmpty() { return InterReg(AppColors::grey, 20); }
}  // namespace ContactFormStyle
