#pragma once
// The settings pages and the phone-number input: their colours, sizes and icons.

#include "resources/app_style.h"

// The SETTINGS hub: rows of the drawer's kind, each an icon and a capitalised text.
namespace SettingsHubStyle {
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr const char* callSummaryIcon = "assets/images/ic_settings_call_summary.svg";
inline constexpr const char* callSettingsIcon = "assets/images/ic_settings_call_forwarding.svg";
inline constexpr const char* audioSettingsIcon = "assets/images/audio_settings.svg";
inline constexpr const char* emergencyIcon = "assets/images/ic_settings_emergency_info.svg";
inline constexpr const char* developerIcon = "assets/images/ic_bug_report_outlined.svg";
// The audio artwork is drawn for dark backgrounds; on the hub every icon is inked alike.
inline constexpr Argb iconInk = 0xFF0B0B0B;
}  // namespace SettingsHubStyle

// The phone-number input with its country flag and country menu.
namespace AppPhoneFieldStyle {
inline constexpr int height = 44;
inline constexpr int flagWidth = 24;
inline constexpr int flagHeight = 18;
inline constexpr int flagRadius = 2;
inline constexpr int flagButtonWidth = 48;
inline constexpr int menuMaxHeight = 300;
inline constexpr int menuFlag = 20;
inline constexpr int clearIcon = 16;
inline constexpr Argb border = AppColors::border;
inline constexpr Argb borderFocused = AppColors::borderFocused;
inline constexpr Argb disabledFill = AppColors::light;
inline constexpr Argb text = AppColors::black;
inline constexpr Argb disabledText = AppColors::grey;
inline constexpr Argb clearInk = AppColors::grey;
inline constexpr const char* clearAsset = "assets/images/ic_close.svg";
}  // namespace AppPhoneFieldStyle

// The CALL SETTINGS page.
namespace CallSettingsStyle {
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr Argb divider = AppColors::separator;
inline constexpr int sidePadding = 16;  // the inputs are as wide as the screen less twice this
inline constexpr int sectionSpacing = 16;
inline constexpr int captionGap = 8;
inline constexpr int rowSpacing = 12;
inline constexpr int buttonGap = 12;
inline constexpr int bottomPadding = 16;
inline InterMed caption() { return InterMed(AppColors::ink, 14); }
inline InterMed toggleTitle() { return InterMed(AppColors::black, 16); }
}  // namespace CallSettingsStyle

// The MY PROFILE page, its edit sheet, the plan block and the locale picker.
namespace ProfileStyle {
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr Argb separator = AppColors::separator;
inline constexpr Argb heading = AppColors::grey;
inline constexpr Argb link = AppColors::purple;
inline constexpr Argb avatarBackground = AppColors::lavender;
inline constexpr Argb shade = 0x99000000;  // the dark radial shade over the picture, at its edge
inline constexpr int sidePadding = 16;
inline constexpr int blockPadding = 16;
inline constexpr int rowSpacing = 8;
inline constexpr int avatar = 80;
inline constexpr int editorBox = 164;
inline constexpr int editorDashed = 150;
inline constexpr int uploadIcon = 32;
inline constexpr int editIcon = 24;
inline constexpr int flagWidth = 32;   // the 4:3 flags of the locale picker
inline constexpr int flagHeight = 24;
inline constexpr int numberFlag = 20;
inline constexpr int pickerHeight = 50;
inline constexpr int pickerIcon = 24;
inline constexpr int pickerGap = 20;
inline constexpr double sheetFraction = 0.93;
inline constexpr const char* editAsset = "assets/images/ic_edit.svg";
inline constexpr const char* emailAsset = "assets/images/email.svg";
inline constexpr const char* uploadAsset = "assets/images/upload.svg";
inline constexpr const char* systemDefaultAsset = "assets/images/ic_do_not_disturb_outlined.svg";
inline InterSemiBold name() { return InterSemiBold(AppColors::black, 20); }
inline InterMed heading_() { return InterMed(AppColors::grey, 12, 500, 1); }
inline InterReg body() { return InterReg(AppColors::black, 14); }
inline InterReg linkText() { return InterReg(AppColors::purple, 14); }
inline InterReg numberLabel() { return InterReg(AppColors::grey, 12); }
inline InterSemiBold editLabel() { return InterSemiBold(AppColors::white, 14); }
}  // namespace ProfileStyle

// The SUPPORT page: white cards with a coloured icon square.
namespace SupportStyle {
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr Argb card = AppColors::white;
inline constexpr Argb cardShadow = 0x33000000;
inline constexpr int cardRadius = 8;
inline constexpr int cardElevation = 10;
inline constexpr int square = 80;
inline constexpr int icon = 40;
inline constexpr int sidePadding = 16;
inline constexpr int spacing = 16;
inline InterReg intro() { return InterReg(AppColors::black, 14); }
inline InterSemiBold title() { return InterSemiBold(AppColors::black, 16); }
}  // namespace SupportStyle

// The EMERGENCY INFORMATION pages: the list, the address search and the form.
namespace EmergencyStyle {
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr Argb tileBorder = AppColors::border;
inline constexpr Argb dashedBorder = AppColors::border;
inline constexpr Argb resultsBorder = AppColors::searchBorder;
inline constexpr Argb resultsShadow = 0x22000000;
inline constexpr Argb busyTint = 0x0DFFFFFF;  // almost transparent white
inline constexpr Argb secondaryText = AppColors::grey;
inline constexpr Argb errorText = AppColors::red;
inline constexpr Argb disabledNumber = AppColors::grey;
inline constexpr Argb iconInk = AppColors::black;
inline constexpr Argb actionInk = AppColors::slate;
inline constexpr int sidePadding = 16;
inline constexpr int tileRadius = 8;
inline constexpr int tilePadding = 16;
inline constexpr int tileSpacing = 10;
inline constexpr int radioGap = 10;
inline constexpr int actionIcon = 20;
inline constexpr int actionGap = 8;
inline constexpr int addBoxHeight = 80;
inline constexpr int dashedStroke = 2;
inline constexpr int dashLength = 3;
inline constexpr int dashGap = 2;
inline constexpr int resultsRadius = 4;
inline constexpr int resultsShadowBlur = 12;
inline constexpr int maxResults = 3;
inline constexpr int resultIcon = 28;
inline constexpr int resultGap = 20;
inline constexpr int resultRowPadding = 10;
inline constexpr int markerIcon = 24;
inline constexpr int busyBlur = 3;
inline constexpr int fieldGap = 6;
inline constexpr int sectionGap = 14;
inline constexpr int buttonGap = 12;
inline constexpr int searchDebounceMs = 500;  // "place-search"
inline constexpr const char* editAsset = "assets/images/ic_edit.svg";
inline constexpr const char* deleteAsset = "assets/images/ic_delete32.svg";
inline constexpr const char* resultAsset = "assets/images/ic_location_outlined.svg";
inline constexpr const char* markerAsset = "assets/images/ic_location_on.svg";
inline InterSemiBold heading() { return InterSemiBold(AppColors::black, 16); }
inline InterSemiBold tileName() { return InterSemiBold(AppColors::black, 15); }
inline InterReg body() { return InterReg(AppColors::black, 14); }
inline InterReg secondary() { return InterReg(AppColors::grey, 12); }
inline InterMed label() { return InterMed(AppColors::ink, 14); }
inline InterReg error() { return InterReg(AppColors::red, 12); }
inline InterMed addText() { return InterMed(AppColors::purple, 16); }
}  // namespace EmergencyStyle

// The CRM SETTINGS page.
namespace CrmSettingsStyle {
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr int margin = 20;
inline constexpr int gap = 12;
inline constexpr int radioGap = 20;
inline constexpr int radioIndicator = 17;  // 1.2 times the usual 14
inline constexpr double blurSigma = 3.0;
inline InterSemiBold heading() { return InterSemiBold(AppColors::black, 15); }
inline InterReg body() { return InterReg(AppColors::grey, 13); }
inline InterMed radio() { return InterMed(AppColors::ink, 14); }
}  // namespace CrmSettingsStyle

// The CALL SUMMARY page.
namespace CallSummaryStyle {
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr Argb divider = AppColors::separator;
inline constexpr int sidePadding = 16;
inline constexpr int sectionGap = 20;
inline constexpr int buttonGap = 12;
inline constexpr int iconGap = 6;
inline constexpr int infoIconSize = 18;
inline constexpr const char* infoIcon = "assets/images/ic_info32.svg";
// The asset is drawn nearly white; on the white page it takes the audio settings' tint.
inline constexpr Argb infoIconTint = AppColors::slate;
inline constexpr double greyedOpacity = 0.5;
inline constexpr double lumaR = 0.2126;
inline constexpr double lumaG = 0.7152;
inline constexpr double lumaB = 0.0722;
inline constexpr double sheetHeightShare = 0.3;
inline constexpr int sheetTitleHeight = 56;
inline InterMed title() { return InterMed(AppColors::black, 16); }
inline InterReg information() { return InterReg(AppColors::ink, 14); }
}  // namespace CallSummaryStyle
