/*
 * Groups constants by the control that uses them, with companion text namespaces that turn some of
 * them into Inter styles. The flag, phone menu and country drop-down groups stand apart from the
 * contact details group, so screens that share those controls can use them without its layout
 * values. Colours come either from AppColors or from ARGB literals; only the former follow a
 * palette change.
 */
#pragma once
// The contact details screen (VIEW CONTACT), its action tiles and menus, the phone
// controls shared with the contact form and the settings (flag view, phone-number
// field, country drop-down), and the CRM entity picker with its notice.

#include "resources/app_style.h"

namespace AppFlagStyle {
// The flag view's default rectangle.
inline constexpr double width = 18.72;
// Gives the default rectangle a ratio of 18.72 / 14.4 = 1.3, slightly narrower than the 4:3 used
// by the menu and drop-down flags below. Scale both numbers together to keep the shape.
inline constexpr double height = 14.4;
}  // namespace AppFlagStyle

namespace AppContactDetailsStyle {
inline constexpr Argb background = AppColors::white;
inline constexpr int sideMargin = 16;
inline constexpr int entityGap = 10;
inline constexpr int companyGap = 10;
inline constexpr int actionsGap = 24;
inline constexpr int tileSpacing = 28;
inline constexpr int tileHeight = 50;
inline constexpr int tileRadius = 8;
inline constexpr Argb tileGround = 0xFFF2F1F8;
inline constexpr int tileHoverBorder = 2;
inline constexpr Argb tileHoverInk = 0xFFDFE0E5;
inline constexpr int tileIcon = 24;
inline constexpr Argb tileIconInk = AppColors::black;
inline constexpr Argb tileIconDisabled = 0xFFD9D9D9;
// Larger than tileHeight by 4, so a menu placed this far below a tile's top edge clears the tile
// with a gap of 4. It is not derived, so it has to be raised by hand if the tiles grow.
inline constexpr int menuBelowTile = 54;
inline constexpr int menuItemHeight = 48;
inline constexpr int menuFlagWidth = 20;
inline constexpr int menuFlagHeight = 15;  // 4:3 inside the item's 20 × 30 box
inline constexpr int menuFlagBox = 30;
inline constexpr int menuFlagGap = 12;
inline constexpr int menuSidePadding = 12;
inline constexpr int menuMinWidth = 200;
inline constexpr Argb menuGround = AppColors::white;
inline constexpr Argb menuBorder = 0xFFDFE0E5;
inline constexpr Argb menuHover = 0xFFF5F6F7;
inline constexpr Argb numberHighlight = 0xFFF5F6F7;
inline constexpr int addressGap = 20;
inline constexpr int addressTitleGap = 20;
inline constexpr int crmButtonGap = 8;
inline constexpr int bottomSpace = 24;
inline constexpr int infoGap = 4;
inline constexpr int infoIcon = 24;
inline constexpr Argb companyInk = 0xFF60627B;
}  // namespace AppContactDetailsStyle

namespace AppContactDetailsText {
// The 700 overrides the type's default of 600, making this the heaviest text in the namespace.
inline InterSemiBold heading() { return InterSemiBold(AppColors::black, 22, 700); }
inline InterReg entity() { return InterReg(AppColors::black, 18); }
inline InterReg company() { return InterReg(AppContactDetailsStyle::companyInk, 14); }
// The 500 equals the InterMed default, so leaving it out would give the same style.
inline InterMed blockTitle() { return InterMed(AppColors::black, 16, 500); }
inline InterReg addressLine() { return InterReg(AppColors::black, 14); }
inline InterReg menuNumber() { return InterReg(AppColors::black, 16); }
}  // namespace AppContactDetailsText

// The country menu of the phone-number field and the form's country drop-down.
namespace AppPhoneMenuStyle {
inline constexpr int belowFieldTop = 55;
// Not a multiple of itemHeight: 300 / 32 is 9.375, so nine rows fit whole and 12 pixels of a tenth
// can show, a hint that a longer list goes on.
inline constexpr int maxHeight = 300;
inline constexpr int itemHeight = 32;
inline constexpr int radius = 8;
inline constexpr int sidePadding = 12;
inline constexpr int flagWidth = 24;
// Keeps 4:3 with flagWidth (24 to 18), as the drop-down's 32 by 24 flag does.
inline constexpr int flagHeight = 18;
inline constexpr int gap = 8;
inline constexpr int arrowIcon = 16;
inline constexpr Argb ground = AppColors::white;
inline constexpr Argb border = AppColors::border;
inline constexpr Argb hover = 0xFFF5F6F7;
inline constexpr Argb dialCodeInk = AppColors::grey;
inline constexpr const char* arrowUp = "assets/images/ic_arrow_up.svg";
inline constexpr const char* arrowDown = "assets/images/ic_arrow_down.svg";
inline constexpr const char* clearAsset = "assets/images/ic_closeSearchbox.svg";
}  // namespace AppPhoneMenuStyle

namespace AppPhoneMenuText {
inline InterReg name() { return InterReg(AppColors::black, 16); }
inline InterReg dialCode() { return InterReg(AppPhoneMenuStyle::dialCodeInk, 13); }
}  // namespace AppPhoneMenuText

namespace AppCountryDropdownStyle {
inline constexpr int height = 50;
inline constexpr int radius = 8;
inline constexpr Argb border = AppColors::border;
inline constexpr int flagWidth = 32;
inline constexpr int flagHeight = 24;
inline constexpr int gap = 8;
// Equal to height, so the arrow's ground is a square that fills the control from top to bottom.
// Change the two together.
inline constexpr int arrowSquare = 50;
inline constexpr Argb arrowGround = 0xFFF2F1F8;
inline constexpr int arrowIcon = 16;
}  // namespace AppCountryDropdownStyle

// The CRM entity picker and its "Redirecting..." notice.
namespace AppCrmEntityStyle {
inline constexpr int padding = 16;
inline constexpr int rowMinHeight = 40;
inline constexpr int checkIcon = 20;
inline constexpr Argb checkInk = AppColors::purple;
inline constexpr int noticeTop = 10;
inline constexpr int noticeInset = 12;
inline constexpr int noticeRadius = 12;
inline constexpr int noticePadding = 12;
inline constexpr int noticeIcon = 24;
inline constexpr Argb noticeGround = AppColors::white;
// Black with alpha 0x33, 51 of 255, which is 20 % opaque.
inline constexpr Argb noticeShadow = 0x33000000;
inline constexpr int noticeShadowBlur = 16;
}  // namespace AppCrmEntityStyle

namespace AppCrmEntityText {
inline InterReg caption() { return InterReg(AppColors::black, 14); }
inline InterReg row() { return InterReg(AppColors::black, 16); }
inline InterReg empty() { return InterReg(AppColors::black, 20); }
inline InterSemiBold noticeTitle() { return InterSemiBold(AppColors::green, 16, 600); }
inline InterReg noticeText() { return InterReg(AppColors::black, 14); }
}  // namespace AppCrmEntityText
