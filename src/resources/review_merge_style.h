#pragma once
// The duplicate review (its rows and their menu) and the contact merge (column labels,
// choice chips and the button panel).

#include "resources/app_style.h"
#include "resources/app_text_style.h"

namespace AppReviewMergeStyle {
inline constexpr Argb background = AppColors::white;
inline constexpr int sideMargin = 16;
// The review row.
inline constexpr int rowHeight = 75;
inline constexpr int avatar = 42;
inline constexpr int rowGap = 12;
inline constexpr int personIcon = 16;
inline constexpr Argb deletedInk = 0xFFC2C2C2;
inline constexpr Argb deletedIcon = 0xFFDFE0E5;
inline constexpr int menuButton = 32;
inline constexpr int menuIcon = 20;
inline constexpr int menuWidth = 180;
inline constexpr int menuEntryHeight = 48;
inline constexpr int menuIconGap = 8;
inline constexpr Argb menuGround = AppColors::white;
inline constexpr Argb menuBorder = 0xFFDFE0E5;
inline constexpr Argb menuSelected = 0xFFF5F6F7;
inline constexpr Argb divider = 0xFFEDEDF0;
inline constexpr Argb spinner = AppColors::purple;
inline constexpr int buttonRowHeight = 74;
inline constexpr int buttonGap = 20;
// The merge.
inline constexpr Argb newGround = 0xFFFCE8EC;       // pale pink: the new or edited contact
inline constexpr Argb existingGround = 0xFFFDF0E1;  // pale orange: the existing contact
inline constexpr Argb chosenGround = AppColors::green;
inline constexpr Argb shareChipGround = 0xFFEEEEEE;
inline constexpr Argb mergeDisabledGround = 0xFFE2DBFE;  // pale lilac
inline constexpr int chipHeight = 36;
inline constexpr int chipRadius = 6;
inline constexpr int chipGap = 8;
inline constexpr int chipPadding = 10;
inline constexpr int checkIcon = 16;
inline constexpr int rowSpacing = 8;
inline constexpr int sectionGap = 14;
inline constexpr double blurSigma = 3;
inline constexpr Argb veil = 0x0DFFFFFF;  // nearly transparent white over the blur
}  // namespace AppReviewMergeStyle

namespace AppReviewMergeText {
inline InterMed name() { return InterMed(AppColors::black, 16, 500); }
inline InterMed deletedName() { return InterMed(AppReviewMergeStyle::deletedInk, 16, 500); }
inline InterReg line() { return InterReg(AppColors::grey, 12); }
inline InterReg menuEntry() { return InterReg(AppColors::black, 14); }
inline InterReg intro() { return InterReg(AppColors::black, 14); }
inline InterSemiBold columnLabel() { return InterSemiBold(AppColors::black, 13); }
inline InterSemiBold heading() { return InterSemiBold(AppColors::black, 14); }
inline InterMed fieldLabel() { return InterMed(AppColors::grey, 13); }
inline InterReg chip() { return InterReg(AppColors::black, 13); }
inline InterReg chosenChip() { return InterReg(AppColors::white, 13); }
}  // namespace AppReviewMergeText
