/*
 * Holds compile-time constants and small text-style builders, grouped in a namespace for each part
 * of the interface. Colours are plain 32-bit numbers and sizes are int or double, so they need no
 * start-up order and can be used to define one another. The builder functions join a colour and a
 * font size, sometimes with a third value and a letter spacing, into a style type from
 * app_text_style.h. AppColors and AppSizes stand first because later namespaces refer to them.
 * Several namespaces repeat a palette colour as their own literal, so a change in AppColors does
 * not reach those copies.
 */
#pragma once
// Every colour, size, duration and text style of the shared controls, named as the
// design names them. Screens and controls use these names, never literal values.
// Plain values only (no toolkit types), so the foundation stays free of widgets;
// the ui layer turns them into colours and fonts.

#include <QtGlobal>

#include "resources/app_text_style.h"

// An ARGB colour (0xAARRGGBB).
using Argb = quint32;

namespace AppColors {
// AuthPageStyle::splashFill and DeveloperOptionsStyle::radioOn refer to this name and follow a
// change. AppHomeStyle::tabSelected and AppInCallStyle::accent carry their own 0xFF6E4AFC and have
// to be changed separately.
inline constexpr Argb purple = 0xFF6E4AFC;          // primary fill, accent, spinners
inline constexpr Argb purpleLight = 0xFFE2DBFE;     // primary disabled fill
inline constexpr Argb purpleSoft = 0xFF9980FD;      // switch on, disabled
inline constexpr Argb purpleDeep = 0xFF502CDE;      // tertiary text button
inline constexpr Argb light = 0xFFF8F9FC;           // text on dark fills, disabled field fill
inline constexpr Argb loaderLight = 0xFFF5F6F7;     // loader inside the primary button
inline constexpr Argb lavender = 0xFFF2F1F8;        // secondary fill, search field, initials circle
inline constexpr Argb black = 0xFF0B0B0B;
inline constexpr Argb grey = 0xFF818181;            // hints, disabled text
inline constexpr Argb counterGrey = 0xFF9C9C9C;
inline constexpr Argb border = 0xFFC2C2C2;          // idle outline
inline constexpr Argb borderFocused = 0xFF8083A3;   // focused / open outline
inline constexpr Argb searchBorder = 0xFFDFE0E5;
inline constexpr Argb slate = 0xFF60627B;           // search icon and hint
inline constexpr Argb ink = 0xFF202129;             // toggle labels, initials
inline constexpr Argb tabInk = 0xFF404152;          // tab labels, sheet barrier
inline constexpr Argb dark = 0xFF333232;            // secondary dark fill, progress track
inline constexpr Argb red = 0xFFE72349;
inline constexpr Argb redLight = 0xFFF9C8D1;
inline constexpr Argb orange = 0xFFFBB350;
inline constexpr Argb orangeLight = 0xFFE8CCBE;
inline constexpr Argb green = 0xFF009667;           // active filter, success, restored
inline constexpr Argb offlineRed = 0xFFC9052B;      // offline banner, failure strip
inline constexpr Argb white = 0xFFFFFFFF;
// With alpha 0 the other three bytes have no visible effect in normal blending.
inline constexpr Argb transparent = 0x00000000;
inline constexpr Argb switchOff = 0xFFCACACA;
inline constexpr Argb switchOffDisabled = 0xFFDFE0E5;
inline constexpr Argb pasteBubble = 0xFFECEEF5;
// The first byte is the alpha: 0x66 is 102, and 102 / 255 = 0.4.
inline constexpr Argb pasteShadow = 0x66000000;     // black at 40 %
inline constexpr Argb closeCross = 0xFFD9D9D9;
// Equal to closeCross in value but named apart, so lines and the cross can be recoloured
// independently.
inline constexpr Argb separator = 0xFFD9D9D9;
inline constexpr Argb dashed = 0xFFCFD0D7;
inline constexpr Argb avatarBrown = 0xFF4E342E;
// The colour bytes are those of tabInk (404152) with alpha 0x80, so a new tabInk needs the same
// edit here.
inline constexpr Argb barrier = 0x80404152;         // sheet barrier, 50 %
// AppInCallStyle has a dim too, an opaque grey-blue. Always qualify the name: mixing them up turns
// a see-through barrier into a solid one, or the reverse.
inline constexpr Argb dim = 0x80000000;             // dialog barrier, 50 % black
// The three presence colours repeat the values of green, red and grey as literals, so the palette
// can change without altering what a presence dot looks like.
inline constexpr Argb presenceAvailable = 0xFF009667;
inline constexpr Argb presenceBusy = 0xFFE72349;
inline constexpr Argb presenceOffline = 0xFF818181;
}  // namespace AppColors

namespace AppSizes {
// Buttons
inline constexpr double radiusLarge = 8;
inline constexpr double radiusSmall = 6;
inline constexpr double fontSmall = 16;
inline constexpr double primaryFont = 18;
inline constexpr double secondaryFont = 17;
inline constexpr double tertiaryFont = 15;
inline constexpr double buttonLetterSpacing = 1;
inline constexpr int largePadding = 20;          // side padding of short labels
// A label of 10 characters still gets the side padding of 20; one of 11 gets none, which leaves
// the room to its text.
inline constexpr int largePaddingMaxChars = 10;  // labels longer than this get none
inline constexpr int buttonVerticalPadding = 13;
inline constexpr int buttonSmallVerticalPadding = 8;
inline constexpr int buttonLoaderSpacer = 14;
inline constexpr double buttonLoaderSize = 15;
inline constexpr int iconButtonGap = 8;
inline constexpr int roundedButtonSize = 48;
inline constexpr double roundedButtonRadius = 20;
inline constexpr double filterSheetButtonRadius = 6;
inline constexpr int filterButtonsGap = 20;
inline constexpr double loaderSize = 19.5;
inline constexpr double loaderStroke = 3;
// Inputs
inline constexpr double inputRadius = 4;
inline constexpr double counterFont = 12;
inline constexpr double inputFont = 16;
inline constexpr int searchHeight = 50;
// Centred in the 50 px search field, the 30 px icon has 10 px above and below it.
inline constexpr int searchIcon = 30;
inline constexpr int searchGap = 8;
inline constexpr double searchFocusRadius = 5;
inline constexpr int textAreaLines = 5;
inline constexpr int clearCross = 20;
// Dropdown
inline constexpr int dropdownHeight = 49;
inline constexpr int dropdownArrowArea = 50;
// Counted from the top of the field, 50 is one more than dropdownHeight (49), so the menu starts
// just below the field. Change the two together.
inline constexpr int menuOffset = 50;
inline constexpr int menuSideInset = 48;
inline constexpr double menuRadius = 5;
inline constexpr int menuItemHeight = 32;
// A gap between entries: five entries need 5 x 32 + 4 x 10 = 200 px, since the last one has none
// after it.
inline constexpr int menuItemGap = 10;
inline constexpr int menuCheckGap = 14;
// Paste bubble
inline constexpr int pasteHalfWidth = 45;
inline constexpr int pasteTopGap = 4;
inline constexpr double pasteRadius = 8;
inline constexpr int pasteNotchHeight = 8;
// Twice pasteNotchHeight, so each side of the notch runs 8 px across and 8 px down, a 45 degree
// slope.
inline constexpr int pasteNotchBase = 16;
inline constexpr double pasteShadowBlur = 6;
inline constexpr int pasteShadowLift = 2;
// Switch
inline constexpr int switchWidth = 60;
inline constexpr int switchHeight = 32;
inline constexpr double switchRadius = 18;
inline constexpr int switchKnob = 24;
// Inset, knob and inset fill the height exactly: 4 + 24 + 4 = 32. Across the width the knob can
// travel 60 - 24 - 2 x 4 = 28 px between off and on, so a new knob size changes both sums.
inline constexpr int switchInset = 4;
inline constexpr int toggleGap = 20;
inline constexpr int toggleVertical = 4;
// Toasts, dialogs, banners
inline constexpr int toastMargin = 12;
inline constexpr int toastCentreLift = 80;
inline constexpr int toastButtonGap = 20;
inline constexpr int toastPadding = 14;
inline constexpr double toastRadius = 8;
inline constexpr int progressHeight = 4;
inline constexpr int dialogSideMargin = 16;
inline constexpr double alertRadius = 10;
inline constexpr double warningRadius = 15;
inline constexpr int closeCrossSize = 28;
inline constexpr int dialogPadding = 20;
inline constexpr double sheetRadius = 20;
inline constexpr int loaderTextGap = 10;
inline constexpr int overlayTop = 50;
inline constexpr int bannerPadding = 12;
inline constexpr int bannerIcon = 22;
// Display
inline constexpr int avatarRing = 2;
// Font size as a share of the circle's diameter: a 48 px circle gives 48 x 0.4 = 19.2.
inline constexpr double initialsScale = 0.4;
inline constexpr double initialsFont = 19;
inline constexpr int avatarLoaderLayer = 140;
// Centred in the 140 px layer, the 120 px circle keeps 10 px free on each side, enough for the 5
// px stroke even if it is drawn wholly outside the circle.
inline constexpr int avatarLoaderCircle = 120;
inline constexpr double avatarLoaderStroke = 5;
inline constexpr double dashStroke = 2;
// In pixels. QPen counts its dash pattern in pen widths, so with dashStroke 2 a length of 10
// becomes the entry 10 / 2 = 5, and the gap likewise.
inline constexpr double dashLength = 10;
inline constexpr double dashGap = 10;
inline constexpr int dotSize = 8;
inline constexpr int pillDotOutside = 3;
inline constexpr double pillRadius = 5;
// Padding for one side: a pill is 24 px wider and 12 px taller than its text.
inline constexpr int pillPaddingH = 12;
inline constexpr int pillPaddingV = 6;
inline constexpr int spinnerSize = 22;
inline constexpr double spinnerStroke = 3;
inline constexpr int linkGap = 12;
inline constexpr int linkIcon = 24;
inline constexpr int separatorBottom = 20;
inline constexpr int emptyGap = 12;
}  // namespace AppSizes

// Durations, in milliseconds.
namespace AppTimes {
inline constexpr int toastDefault = 4000;
// A 4000 ms toast spans 4000 / 40 = 100 ticks, so a progress strip moves by one percent of its
// length at each tick.
inline constexpr int progressTick = 40;
inline constexpr int toastGuard = 150;
inline constexpr int alertGuard = 5000;
// A second tap on a button that starts a call or a message is ignored this long.
inline constexpr int repeatTapGuard = 5000;
inline constexpr int pasteLifetime = 3000;
inline constexpr int imageFade = 1000;
// In milliseconds like the rest of this namespace, so 15 seconds; the fade of 1000 is a separate
// span.
inline constexpr int imageTimeout = 15000;
// About 62 steps a second (1000 / 16 = 62.5). A sheetSlide of 250 ms therefore has some 15 steps.
inline constexpr int animationFrame = 16;
inline constexpr int sheetSlide = 250;
}  // namespace AppTimes

// Text styles of the controls.
namespace AppStyles {
// std::nullopt leaves the third argument unset; it has to be written out because the letter
// spacing comes after it.
inline InterSemiBold primaryButton(Argb c, double size) { return InterSemiBold(c, size, std::nullopt, 1); }
// The size is a parameter, so that large and small buttons can share one style: pass secondaryFont
// (17) or fontSmall (16).
inline InterMed secondaryButton(Argb c, double size) { return InterMed(c, size); }
inline InterReg input(Argb c) { return InterReg(c, AppSizes::inputFont); }
inline InterReg counter(Argb c) { return InterReg(c, AppSizes::counterFont); }
inline InterMed paste() { return InterMed(AppColors::black, 14, 500); }
inline InterMed toggleLabel() { return InterMed(AppColors::ink, 16, 500); }
inline InterReg toast() { return InterReg(AppColors::light, 16); }
inline InterReg dialogMessage() { return InterReg(AppColors::light, 22); }
inline InterReg loaderText() { return InterReg(AppColors::light, 14); }
inline InterMed sheetTitle() { return InterMed(AppColors::black, 16, 500, 1); }
inline InterReg banner() { return InterReg(AppColors::white, 14); }
inline InterReg initials() { return InterReg(AppColors::ink, AppSizes::initialsFont); }
// Takes the size from the caller because circles differ in size, whereas initials() is fixed at
// initialsFont.
inline InterSemiBold contactInitials(double size) { return InterSemiBold(AppColors::ink, size); }
inline InterMed tabWidget() { return InterMed(AppColors::tabInk, 14); }
inline InterMed tabItem() { return InterMed(AppColors::black, 14); }
inline InterReg pill(Argb c) { return InterReg(c, 14); }
inline InterMed link() { return InterMed(AppColors::purple, 15); }
inline InterReg emptyTitle() { return InterReg(AppColors::black, 20); }
inline InterReg emptyHint() { return InterReg(AppColors::grey, 16); }
inline InterReg menuItem() { return InterReg(AppColors::black, 16); }
}  // namespace AppStyles

// The application shell: splash cover and start-up error page.
namespace AppShellStyle {
inline constexpr int logoSize = 80;
inline constexpr int logoGap = 16;
inline constexpr int coverSpinnerSize = 20;
inline constexpr int coverSpinnerStroke = 3;
inline constexpr int coverSlideMs = 300;
inline constexpr int slideInMs = 250;   // page enters from the right
// Leaving takes 50 ms longer than entering, so code that waits for a page to be gone must use this
// value and not slideInMs.
inline constexpr int slideOutMs = 300;  // page leaves to the right
inline constexpr int fadeMs = 300;      // sign-in and sign-out pages
// Longer than coverSlideMs: content delayed by this much appears 700 ms after a 300 ms slide begun
// at the same moment has ended.
inline constexpr int coverContentDelayMs = 1000;
inline constexpr int pageMargin = 24;
inline constexpr int errorTitleSize = 18;
inline constexpr int errorTextSize = 14;
inline constexpr const char* logoAsset = "assets/images/splashScreen.svg";
}  // namespace AppShellStyle

// The sign-in, sign-out and splash pages.
namespace AuthPageStyle {
inline constexpr Argb webArea = AppColors::white;       // behind the provider's pages
inline constexpr Argb pageBackground = AppColors::white;  // the retry view's page
// Equal to backButtonSize, so the lowered web view starts where the button ends. A larger button
// needs a larger offset, or the two overlap.
inline constexpr int backButtonOffset = 28;             // web view moved down while the back button shows
inline constexpr int backButtonSize = 28;
inline constexpr int backArrowSize = 20;
inline constexpr Argb backArrow = AppColors::black;
inline constexpr const char* backArrowAsset = "assets/images/ic_arrow_back.svg";
inline constexpr int retryGap = 12;                     // between the retry text and its button
inline constexpr int retryMargin = 24;
inline constexpr Argb splashFill = AppColors::purple;
// Drawn at splashScaleTo, the 80 px logo measures 80 x 1.5 = 120 px, so its surroundings need room
// for that size and not the starting one.
inline constexpr int splashLogoSize = 80;
inline constexpr int splashMs = 4000;
inline constexpr double splashScaleFrom = 1.0;
inline constexpr double splashScaleTo = 1.5;
inline InterReg retryText() { return InterReg(AppColors::black, 16); }
}  // namespace AuthPageStyle

// The home screen: tab bar, slide-up panel, drawer, app bars and the overlays above them.
namespace AppHomeStyle {
// Tab bar
inline constexpr Argb tabSelected = 0xFF6E4AFC;
// Pure black, unlike AppColors::black (0xFF0B0B0B), so replacing it with the palette name would
// change the colour slightly.
inline constexpr Argb tabIdle = 0xFF000000;
inline constexpr Argb badgeDot = 0xFFC9052B;
inline constexpr int tabIcon = 24;
inline constexpr double tabLabelSelected = 14;
inline constexpr double tabLabelIdle = 12;
inline constexpr int badgeDiameter = 9;
inline constexpr int tabBarHeight = 64;
// The icon and this gap take 24 + 4 = 28 of the bar's 64 px, which leaves 36 for the label line
// and the margins.
inline constexpr int tabIconLabelGap = 4;
inline constexpr Argb tabBarTopLine = 0xFFE6E6EA;
// Slide-up panel
inline constexpr double panelRadius = 16;
// Alpha 0x4D is 77, and 77 / 255 is about 0.30.
inline constexpr Argb panelShadow = 0x4D000000;  // black at 30 %
inline constexpr int panelShadowLift = 2;
inline constexpr int panelShadowBlur = 8;
inline constexpr int panelSlideMs = 300;
// 100 ms longer than panelSlideMs, so work delayed by this runs once a slide started at the same
// moment is over. Keep it the larger of the two.
inline constexpr int panelCloseDelayMs = 400;
inline constexpr double panelExtra = 0.65;  // added to every height
// A fraction, to be multiplied by a height: 0.6 of 700 is 420, and panelExtra makes it 420.65.
inline constexpr double panelDefaultFraction = 0.6;
// Not zero: a closed panel keeps a sliver of height, 1.25 + 0.65 = 1.9 px with panelExtra added.
// Tests for a closed panel should not compare its height with 0.
inline constexpr double panelClosedHeight = 1.25;
inline constexpr double panelKeyboardFraction = 0.95;
inline constexpr Argb panelScrim = 0x00000000;  // covers the page, invisible
// Drawer
inline constexpr Argb drawerTop = 0xFFF1EDFF;
inline constexpr int drawerTopExtra = 20;
inline constexpr int profileBlockHeight = 107;
inline constexpr int profileRowHeight = 48;
// Centred in the 48 px row, the 40 px avatar leaves 4 px above and below.
inline constexpr int profileAvatar = 40;
inline constexpr int profileDot = 10;
inline constexpr int profileDotInset = 1;
inline constexpr int profileGap = 12;
inline constexpr int profileTextHeight = 44;
// Padding above and below: around the 32 px menuIcon it makes an entry 20 + 32 + 20 = 72 px high.
inline constexpr int menuItemVertical = 20;
inline constexpr int menuItemSide = 16;
inline constexpr Argb menuItemLine = 0xFFC2C2C2;
inline constexpr Argb chevronTint = 0xFF0B0B0B;
inline constexpr int menuIcon = 32;
inline constexpr int menuIconGap = 12;
inline constexpr int chevron = 16;
inline constexpr int logoutSpinner = 18;
inline constexpr double logoutSpinnerStroke = 3;
// In a window 400 px wide, 96 px of the page stay uncovered beside the drawer.
inline constexpr int drawerWidth = 304;
inline constexpr int drawerSlideMs = 250;
// Alpha 0x8A is 138, and 138 / 255 is about 0.54.
inline constexpr Argb drawerScrim = 0x8A000000;  // black at 54 %
inline constexpr int versionBottom = 20;
inline constexpr Argb versionInk = 0xFF818181;
// Logout dialog
inline constexpr Argb logoutFill = 0xFF0B0B0B;
inline constexpr double logoutRadius = 15;
inline constexpr int logoutSide = 16;
inline constexpr double logoutText = 22;
inline constexpr int logoutGap = 20;
// App bars
inline constexpr int appBarHeight = 56;
inline constexpr int appBarLeading = 50;
inline constexpr int backTapArea = 48;
inline constexpr double appBarTitle = 20;
inline constexpr double appBarTitleSpacing = 1;
inline constexpr int appBarActionsEnd = 16;
inline constexpr int liveFeedLowering = 6;
inline constexpr int kAppBarTopPadding = 20;
inline constexpr double closeBarTitle = 16;
inline constexpr double closeBarSubtitle = 12;
inline constexpr Argb closeBarSubtitleInk = 0xFF333232;
inline constexpr int closeBarSubtitleGap = 6;
inline constexpr int closeBarLeft = 24;
inline constexpr int closeBarRight = 16;
inline constexpr int closeBarBottom = 6;
inline constexpr int closeBarTopCompact = 6;
inline constexpr int closeBarTop = 16;
inline constexpr int closeBarGap = 16;
inline constexpr int closeBarHeight = 60;
// The subtitle adds 30 px to closeBarHeight. Of these, closeBarSubtitleGap takes 6, which leaves
// 24 for the 12 px text line and its margin.
inline constexpr int closeBarHeightWithSubtitle = 90;
inline constexpr int closeIcon = 24;
inline constexpr int navigateModalHeight = 80;
inline constexpr int navigateModalTop = 10;
inline constexpr int navigateBackButton = 40;
// The icon's width and height are doubles because they have quarter pixels; rounding them to int
// would change its proportions.
inline constexpr double navigateBackIconW = 8.75;
inline constexpr double navigateBackIconH = 16.25;
inline constexpr int navigateBusySpinner = 20;
inline constexpr int safeAreaBlank = 36;
inline constexpr int safeAreaPreferred = 50;
// Modal overlay
inline constexpr Argb modalDim = 0x80000000;  // black at 50 %
inline constexpr int modalTop = 60;
inline constexpr double alertTitle = 22;
inline constexpr double alertMessage = 16;
inline constexpr int alertPadding = 20;
inline constexpr int alertGap = 16;
inline constexpr double alertRadius = 15;
inline constexpr Argb alertFill = 0xFF0B0B0B;
inline constexpr Argb alertInk = 0xFFF8F9FC;
// Banners and the success bar
inline constexpr int bannerSlideMs = 300;
// A banner moved up by this much is out of sight only while it is lower than 200 px, so a taller
// banner needs a bigger lift.
inline constexpr int bannerHiddenLift = 200;
inline constexpr int bannerOnlineHideMs = 3000;
// Much longer than bannerOnlineHideMs: a repeated check while offline comes every 10 seconds,
// whereas the online notice goes after 3.
inline constexpr int bannerOfflineCheckMs = 10000;
// The call-badge layer keeps 80 free above the window's bottom edge; at the top it starts
// 8 below the edge, so a card resting at the top leaves no empty band above it (the pages
// start below the card).
inline constexpr int callBadgeSpace = 80;
inline constexpr int callBadgeTopSpace = 8;
inline constexpr int successSlideMs = 300;
inline constexpr int successShownMs = 3000;
// The same idea as bannerHiddenLift for a smaller bar: its height has to stay below 70 for the
// lift to hide it.
inline constexpr int successHiddenLift = 70;
// Placeholders of the pages that come later
inline constexpr double placeholderTitle = 18;
inline constexpr double placeholderHint = 14;
inline constexpr Argb placeholderInk = 0xFF818181;
}  // namespace AppHomeStyle

namespace AppHomeText {
// The style constants are written with their namespace because AppHomeStyle::appBarTitle and this
// function share a name; unqualified, appBarTitle would mean the function itself. For the same
// reason the text functions cannot move into AppHomeStyle.
inline InterMed appBarTitle() { return InterMed(AppColors::black, AppHomeStyle::appBarTitle, 500, AppHomeStyle::appBarTitleSpacing); }
inline InterMed closeBarTitle() { return InterMed(AppColors::black, AppHomeStyle::closeBarTitle); }
inline InterReg closeBarSubtitle() { return InterReg(AppHomeStyle::closeBarSubtitleInk, AppHomeStyle::closeBarSubtitle); }
// Selection changes both colour and size: purple at 14 when selected, black at 12 when idle. A
// selected label is therefore wider, so tabs need a width that does not follow their text.
inline InterMed tabLabel(bool selected) {
  return InterMed(selected ? AppHomeStyle::tabSelected : AppHomeStyle::tabIdle,
                  selected ? AppHomeStyle::tabLabelSelected : AppHomeStyle::tabLabelIdle);
}
inline InterMed menuLabel() { return InterMed(AppColors::black, 16, 500, 1); }
inline InterSemiBold profileName() { return InterSemiBold(AppColors::black, 16); }
inline InterReg profileCompany() { return InterReg(AppColors::tabInk, 14); }
inline InterReg version() { return InterReg(AppHomeStyle::versionInk, 12); }
inline InterReg logoutText() { return InterReg(AppColors::light, AppHomeStyle::logoutText); }
inline InterSemiBold alertTitle(Argb c) { return InterSemiBold(c, AppHomeStyle::alertTitle); }
inline InterReg alertMessage(Argb c) { return InterReg(c, AppHomeStyle::alertMessage); }
inline InterMed placeholderTitle() { return InterMed(AppColors::black, AppHomeStyle::placeholderTitle); }
inline InterReg placeholderHint() { return InterReg(AppHomeStyle::placeholderInk, AppHomeStyle::placeholderHint); }
inline InterMed navigateTitle() { return InterMed(AppColors::black, 16); }
}  // namespace AppHomeText

// The KEYPAD tab: number field, keypad, call button, caller ID, desk-phone view.
namespace AppDialStyle {
// Number field
inline constexpr double numberFont = 30;
inline constexpr double numberHintFont = 18;
inline constexpr int numberFieldHeight = 56;
// With 24 px on both sides, a 400 px window leaves 400 - 48 = 352 px for the number.
inline constexpr int numberFieldSide = 24;
inline constexpr double nameFont = 14;
inline constexpr Argb nameInk = 0xFF60627B;  // grey-blue line under the number
inline constexpr int nameLineHeight = 20;
inline constexpr int liveFeedTopPadding = 36;
// Keys
inline constexpr int keyWidth = 72;          // the KEYPAD tab
inline constexpr int keyHeight = 70;
inline constexpr int callKeypadKey = 70;     // the in-call panel
// A margin for one side, and a double for its half pixel: a key takes 72 + 2 x 12.5 = 97 px, so
// three columns are 291 px wide.
inline constexpr double keyMarginSide = 12.5;
// Together with keyHeight this makes a row 70 + 2 x 7 = 84 px high, so four rows take 336 px.
inline constexpr int keyMarginVertical = 7;
inline constexpr int emptyKeyMarginVertical = 2;
inline constexpr double keyRadius = 24;
inline constexpr Argb keyRest = 0xFFF2F1F8;
inline constexpr Argb keyActive = 0xFFD5D6DF;
inline constexpr double keyDigitFont = 26;
inline constexpr double keyLettersFont = 10;
inline constexpr double keyLettersSpacing = 1.5;
inline constexpr int asteriskIcon = 18;
inline constexpr int eraseIcon = 28;
inline constexpr int longPressMs = 500;
// The limit itself does not count as tall: at exactly 800 there are no spacers, just above it
// there are. A spacer of 0.05 at a height of 900 is 45 px.
inline constexpr double tallWindow = 800;    // above it the keypad gets spacers
inline constexpr double tallSpacerFraction = 0.05;
inline constexpr int bottomGap = 2;
// Call button
inline constexpr int callButton = 70;
// The same side margin as a key, so the 70 px button takes 70 + 25 = 95 px, 2 px less than a key's
// 97.
inline constexpr double callButtonMarginSide = 12.5;
inline constexpr int callButtonMarginVertical = 16;
inline constexpr double callButtonRadius = 24;
inline constexpr Argb callButtonEnabled = 0xFF00AA7B;
// Equal to AppColors::grey, but a literal of its own, as the enabled green is.
inline constexpr Argb callButtonDisabled = 0xFF818181;
inline constexpr int callIcon = 30;
inline constexpr int recheckMs = 5000;
// The line under the call button while it is grey
inline constexpr int connectionLineHeight = 20;
inline constexpr double connectionLineFont = 13;
inline constexpr Argb connectionLineInk = 0xFFC9052B;
// Caller ID line and its sheet
inline constexpr double callerIdLabelFont = 14;
inline constexpr double callerIdNameFont = 14;
inline constexpr double callerIdNumberFont = 12;
inline constexpr Argb callerIdNumberInk = 0xFF818181;
inline constexpr int callerIdHeight = 56;
inline constexpr int callerIdSide = 16;
inline constexpr int callerIdGap = 8;
inline constexpr int downArrowIcon = 16;
// An upper limit, as a share of a height: 0.70 of 700 is 490 px, which holds at most eight rows of
// sheetRowHeight (8 x 60 = 480) even before the title is counted.
inline constexpr double sheetMaxFraction = 0.70;
inline constexpr int sheetMargin = 16;
inline constexpr double sheetRadius = 16;
inline constexpr double sheetTitleFont = 16;
inline constexpr double sheetTitleSpacing = 1;
inline constexpr int sheetSpinner = 22;
inline constexpr int sheetCloseIcon = 24;
inline constexpr int sheetRowHeight = 60;
inline constexpr int flag = 42;
// More than half of the 42 px flag (21), so a painter that limits the radius to half a side draws
// a full circle.
inline constexpr double flagRadius = 25;
inline constexpr int sheetTrailing = 120;
inline constexpr int checkIcon = 22;
inline constexpr int checkBlank = 30;
inline constexpr double chipFont = 10;
inline constexpr Argb chipFill = 0xFFF2F1F8;
inline constexpr Argb chipInk = 0xFF404152;
inline constexpr double chipRadius = 8;
// Padding for one side: a chip is 10 px wider and, with chipPaddingVertical, 4 px taller than its
// text.
inline constexpr int chipPaddingSide = 5;
inline constexpr int chipPaddingVertical = 2;
inline constexpr double rowTitleFont = 15;
inline constexpr double rowSubtitleFont = 13;
inline constexpr Argb rowSubtitleInk = 0xFF818181;
inline constexpr double emptyListFont = 14;
// Desk-phone redirect view
inline constexpr int deskCardMargin = 12;
inline constexpr double deskCardRadius = 8;
inline constexpr Argb deskCard = 0xFF0B0B0B;
inline constexpr int deskTopGap = 25;
inline constexpr Argb deskStrip = 0xFFFBB350;
inline constexpr int deskStripHeight = 32;
inline constexpr double deskStripFont = 14;
inline constexpr int deskLeadGap = 62;
inline constexpr int deskAvatar = 120;
inline constexpr int deskAvatarGap = 30;
inline constexpr int infoIcon = 32;
inline constexpr double deskNameFont = 20;
inline constexpr Argb deskInk = 0xFFFFFFFF;
inline constexpr int ringWidth = 4;
inline constexpr int ringCycleMs = 3000;
// Add-caller pop-up
inline constexpr double popupMessageFont = 22;
// Centred in a window 400 px wide, the button leaves 70 px on each side.
inline constexpr int popupButtonWidth = 260;
inline constexpr int popupButtonPadding = 10;
inline constexpr double popupButtonRadius = 8;
inline constexpr double popupButtonFont = 18;
inline constexpr int popupButtonGap = 25;
inline constexpr Argb popupAccent = 0xFF6E4AFC;
inline constexpr Argb popupCancel = 0xFF333232;
inline constexpr Argb popupBackground = 0xFF0B0B0B;
// Entity badge
inline constexpr int entityGap = 10;
inline constexpr int entityHeight = 40;
inline constexpr double entityRadius = 5;
inline constexpr Argb entityFill = 0xFF202129;
inline constexpr Argb entityBorder = 0xFF60627B;
// Centred in this 38 px cell, the 24 px icon has 7 px on each side.
inline constexpr int entityIconCell = 38;
inline constexpr int entityIcon = 24;
inline constexpr int entityRight = 24;
inline constexpr double entityFont = 12;
inline constexpr double entitySpacing = 1;
// In-call keypad panel
inline constexpr int callKeypadGap = 18;
}  // namespace AppDialStyle

namespace AppDialText {
inline InterReg number() { return InterReg(AppColors::black, AppDialStyle::numberFont); }
inline InterReg numberHint() { return InterReg(AppColors::grey, AppDialStyle::numberHintFont); }
inline InterReg name() { return InterReg(AppDialStyle::nameInk, AppDialStyle::nameFont); }
inline InterMed connectionLine() { return InterMed(AppDialStyle::connectionLineInk, AppDialStyle::connectionLineFont); }
inline InterMed keyDigit() { return InterMed(AppColors::black, AppDialStyle::keyDigitFont); }
// std::nullopt keeps the third argument unset while still giving the letter spacing that follows
// it.
inline InterReg keyLetters() { return InterReg(AppColors::slate, AppDialStyle::keyLettersFont, std::nullopt, AppDialStyle::keyLettersSpacing); }
inline InterReg callerIdLabel() { return InterReg(AppColors::black, AppDialStyle::callerIdLabelFont); }
inline InterMed callerIdName() { return InterMed(AppColors::black, AppDialStyle::callerIdNameFont); }
inline InterReg callerIdNumber() { return InterReg(AppDialStyle::callerIdNumberInk, AppDialStyle::callerIdNumberFont); }
inline InterSemiBold sheetTitle() { return InterSemiBold(AppColors::black, AppDialStyle::sheetTitleFont, 600, AppDialStyle::sheetTitleSpacing); }
inline InterMed rowTitle() { return InterMed(AppColors::black, AppDialStyle::rowTitleFont); }
inline InterReg rowSubtitle() { return InterReg(AppDialStyle::rowSubtitleInk, AppDialStyle::rowSubtitleFont); }
inline InterMed chip() { return InterMed(AppDialStyle::chipInk, AppDialStyle::chipFont); }
inline InterReg emptyList() { return InterReg(AppColors::grey, AppDialStyle::emptyListFont); }
inline InterMed deskStrip() { return InterMed(AppColors::black, AppDialStyle::deskStripFont); }
inline InterMed deskName() { return InterMed(AppDialStyle::deskInk, AppDialStyle::deskNameFont); }
// A number that stands under a name is set in InterMed and a number alone in InterReg with 300,
// both at 20. The two are different types, so each is turned into an AppTextStyle to give the
// conditional a single result type.
inline AppTextStyle deskNumber(bool named) {
  return named ? AppTextStyle(InterMed(AppDialStyle::deskInk, AppDialStyle::deskNameFont))
               : AppTextStyle(InterReg(AppDialStyle::deskInk, AppDialStyle::deskNameFont, 300));
}
inline InterReg popupMessage() { return InterReg(AppColors::light, AppDialStyle::popupMessageFont, 300); }
inline InterMed popupButton() { return InterMed(AppColors::light, AppDialStyle::popupButtonFont); }
inline InterMed entity() { return InterMed(AppColors::light, AppDialStyle::entityFont, 500, AppDialStyle::entitySpacing); }
}  // namespace AppDialText

// The contacts panels: the default contact of a number.
namespace AppContactStyle {
inline constexpr Argb panelBackground = 0xFFFFFFFF;
inline constexpr int contactIcon = 32;
inline constexpr int rowHorizontal = 24;
inline constexpr int rowVertical = 10;
inline constexpr int rowGap = 12;
inline constexpr int rowTextGap = 2;
inline constexpr double rowTitle = 14;
inline constexpr double rowSubtitle = 12;
inline constexpr Argb rowSubtitleInk = 0xFF60627B;
inline constexpr double rowAction = 14;
inline constexpr Argb selectInk = 0xFF6E4AFC;
inline constexpr Argb currentlyUsedInk = 0xFF009667;
inline constexpr double message = 14;
inline constexpr Argb messageInk = 0xFF333232;
inline constexpr Argb rowDivider = 0xFFE6E6EA;
// Counted in seconds, unlike the constants ending in Ms. A timer that takes milliseconds needs 5 x
// 1000 = 5000; passing 5 would end the pause almost at once.
inline constexpr int selectClickPauseSeconds = 5;
}  // namespace AppContactStyle

namespace AppContactText {
// AppContactStyle::rowTitle is the font size and this function the finished style; the shared name
// works because they live in different namespaces.
inline InterSemiBold rowTitle() { return InterSemiBold(AppColors::black, AppContactStyle::rowTitle, 700); }
inline InterReg rowSubtitle() { return InterReg(AppContactStyle::rowSubtitleInk, AppContactStyle::rowSubtitle); }
inline InterMed selectAction() { return InterMed(AppContactStyle::selectInk, AppContactStyle::rowAction); }
// Uses the same rowAction size as selectAction(), so the two texts that can end a row differ in
// wording and colour alone.
inline InterMed currentlyUsed() { return InterMed(AppContactStyle::currentlyUsedInk, AppContactStyle::rowAction); }
inline InterReg message() { return InterReg(AppContactStyle::messageInk, AppContactStyle::message); }
}  // namespace AppContactText

// The call views of the KEYPAD tab: connecting, connected, a second call ringing,
// the control grid, the call badges and the failed-call toast.
namespace AppInCallStyle {
// The dark card every call view stands on.
inline constexpr Argb card = 0xFF0B0B0B;
// With this margin on both sides, a 400 px window has a card 376 px wide, and cardPadding on both
// sides leaves 344 for the content.
inline constexpr int cardMargin = 12;
inline constexpr int cardMarginBottom = 6;
inline constexpr double cardRadius = 8;
inline constexpr int cardPadding = 16;
// Colours named by the design.
inline constexpr Argb accent = 0xFF6E4AFC;
inline constexpr Argb recordAccent = 0xFF502CDE;
inline constexpr Argb endRed = 0xFFE72349;
inline constexpr Argb acceptGreen = 0xFF009667;
inline constexpr Argb disabledGrey = 0xFF9C9C9C;
// Opaque, and unrelated to AppColors::dim, which is a half-transparent black barrier.
// AppMwbStyle::currentInk takes its colour from here, so a change also recolours the monitor,
// whisper and barge tiles.
inline constexpr Argb dim = 0xFF60627B;
inline constexpr Argb darkLabel = 0xFF202129;
inline constexpr Argb light = 0xFFF8F9FC;
inline constexpr Argb white = 0xFFFFFFFF;
inline constexpr Argb headerInk = 0xFF9C9C9C;
inline constexpr Argb numberInk = 0xFFC2C2C2;
inline constexpr Argb queueInk = 0xFF9C9C9C;
inline constexpr Argb divider = 0x4DFFFFFF;       // white at 30 %, the middle of the gradient lines
inline constexpr Argb recRed = 0xFFE72349;
// The colour bytes of recRed with alpha 0x33, which is 51 of 255, or 20 %. Change both together so
// that the fill keeps matching its text or border.
inline constexpr Argb recRedFill = 0x33E72349;    // red at 20 %
inline constexpr Argb recOffline = 0xFFFFFFFF;
// White at the same 20 % alpha as recRedFill, so the offline form differs in hue and not in
// strength.
inline constexpr Argb recOfflineFill = 0x33FFFFFF;
inline constexpr Argb dropBorder = 0xFF60627B;
inline constexpr Argb dropFill = 0xFF202129;
// Alpha 0xB3 is 179, and 179 / 255 is about 0.70.
inline constexpr Argb dialogBarrier = 0xB3333232;  // dark grey at 70 %
inline constexpr Argb dialogFill = 0xFF0B0B0B;
// Header and timer
inline constexpr int headerTop = 16;
inline constexpr int timerPaddingH = 8;
inline constexpr int timerPaddingV = 3;
inline constexpr double timerRadius = 6;
inline constexpr int recWidth = 50;
inline constexpr int recHeight = 22;
inline constexpr int recDot = 8;
inline constexpr double recRadius = 6;
// Parties
inline constexpr int partiesSide = 18;
inline constexpr int partiesVertical = 8;
inline constexpr int partyAvatar = 50;
inline constexpr int avatarGap = 16;
inline constexpr int infoGapOneParty = 16;
inline constexpr int infoGapMore = 1;
inline constexpr int columnsGap = 2;
inline constexpr int addToContactIcon = 32;
// Lower block
inline constexpr int gridTopGap = 8;
// With a window 700 px high this gives 700 x 0.035 = 24.5 px. With two calls the fixed 4 px of
// buttonRowTwoCalls takes its place, whatever the height.
inline constexpr double buttonRowFraction = 0.035;  // of the window height, one call
inline constexpr int buttonRowTwoCalls = 4;
inline constexpr int transferGap = 18;
inline constexpr int endCallSize = 54;
// A fraction of the button's size, not pixels: 54 x 0.4 = 21.6. It follows a changed endCallSize
// by itself, unlike the ready-made radii of the other buttons.
inline constexpr double endCallRadiusFraction = 0.4;
inline constexpr int transferSize = 50;
// Worked out beforehand as 0.4 of transferSize (50 x 0.4 = 20), so it has to be updated when that
// size changes.
inline constexpr double transferRadius = 20;
inline constexpr int roundIcon = 28;
inline constexpr int bottomLabelGap = 14;
inline constexpr int dropBarHeight = 38;
inline constexpr int dropBarHeightConnecting = 40;
inline constexpr int dropIcon = 22;
inline constexpr int dropPaddingH = 12;
inline constexpr double dropRadius = 8;
// Control grid
inline constexpr int plate = 78;
inline constexpr int plateIcon = 40;
inline constexpr int plateIconSmall = 32;
inline constexpr double plateIconRadius = 12;
// The 40 px icon and this gap use 50 of the plate's 78 px, so 28 px remain for the label. A label
// that wraps to more lines has to fit in that.
inline constexpr int plateLabelGap = 10;
inline constexpr int dividerHeight = 80;
inline constexpr int dividerDefaultHeight = 88;
// Multiplies the icon's own alpha, so an icon drawn fully opaque ends at half strength while its
// label is coloured separately through plateLabel().
inline constexpr double disabledIconOpacity = 0.5;
// Connecting views
inline constexpr int connectingHeaderTop = 24;
inline constexpr int avatarLead = 62;
inline constexpr int avatarInfoGap = 30;
inline constexpr int callerAvatar = 120;
inline constexpr int tileRowGapOneCall = 35;
inline constexpr int tileRowGapMore = 7;
inline constexpr int tile = 38;
// 0.4 of the 38 px tile. answerRadius (46 x 0.4 = 18.4) and ignoreRadius (56 x 0.4 = 22.4) keep
// the same ratio, so each must be recalculated with its size or the buttons stop looking alike.
inline constexpr double tileRadius = 15.2;
inline constexpr int tileIcon = 32;
inline constexpr int tileDivider = 38;
inline constexpr int buttonRowSide = 64;
inline constexpr int buttonRowGap = 24;
inline constexpr int answerSize = 46;
inline constexpr double answerRadius = 18.4;
inline constexpr int outboundEndSize = 48;
inline constexpr int ignoreSize = 56;
inline constexpr double ignoreRadius = 22.4;
inline constexpr int notificationBand = 40;
// A second call ringing
inline constexpr int ringingAvatar = 80;
inline constexpr int choicePicture = 60;
inline constexpr int choiceLabelGap = 13;
inline constexpr int choiceDividerSpace = 10;
inline constexpr int choicesBottom = 24;
inline constexpr int nameNumberGap = 4;
// Call badges
inline constexpr int badgeHeight = 90;
inline constexpr int badgeSideReserve = 24;   // the card is as wide as the window less this
// In a 400 px window the card is 400 - 24 = 376 px wide; starting at 8, it ends at 384 and leaves
// 16 px on the right.
inline constexpr int badgeLeft = 8;
inline constexpr double badgeRadius = 8;
inline constexpr Argb badgeFill = 0xFF141414;
inline constexpr int inboundContentLeft = 44;
inline constexpr int outboundContentGap = 35;
inline constexpr int badgeButtonGap = 8;
inline constexpr int badgeRight = 12;
// A factor, not a size: a 50 px button becomes 50 x 0.9 = 45 px, and its radius needs the same
// factor to keep its shape.
inline constexpr double badgeShrink = 0.9;   // the buttons with a merge button beside them
inline constexpr int handleTop = 20;
inline constexpr int handleSize = 24;
inline constexpr int snapMs = 300;
// Without this allowance, a hand that trembles during a click would start a drag. A movement of
// exactly 18 px still counts as a tap.
inline constexpr int dragSlop = 18;           // movement past which a release is a drag, not a tap
inline constexpr int holdGap = 16;
inline constexpr int holdCardHeight = 72;
// Centred in the 72 px hold card, the 40 px button has 16 px above and below, the same as holdGap.
inline constexpr int holdButton = 40;
// Failed-call toast
inline constexpr Argb toastFill = 0xFF2D1B69;
inline constexpr Argb toastIcon = 0xFFFBB350;
inline constexpr int toastIconSize = 40;
inline constexpr int toastPadding = 14;
// Leave-conference dialog
inline constexpr int dialogButtonHeight = 50;
inline constexpr int dialogGap = 16;
inline constexpr double dialogRadius = 15;
}  // namespace AppInCallStyle

namespace AppInCallText {
inline InterMed header() { return InterMed(AppInCallStyle::headerInk, 12, 500, 1.5); }
inline InterSemiBold timer() { return InterSemiBold(AppInCallStyle::white, 13, 700); }
inline InterSemiBold rec() { return InterSemiBold(AppInCallStyle::white, 11, 600, 0.5); }
// The colour is a parameter, so an enabled, active or disabled plate can use the same size and
// spacing and its label does not shift when the state changes.
inline InterMed plateLabel(Argb c) { return InterMed(c, 10, 500, 1); }
inline InterMed partyName(double size) { return InterMed(AppInCallStyle::white, size); }
inline InterReg partyNumber(double size) { return InterReg(AppInCallStyle::numberInk, size); }
inline InterMed callerName() { return InterMed(AppInCallStyle::white, 26); }
// Both forms are white at 18 and differ in the font style. The conversions to AppTextStyle are
// needed because a conditional expression must have one type, and InterMed and InterReg are two.
inline AppTextStyle callerNumber(bool medium) {
  return medium ? AppTextStyle(InterMed(AppInCallStyle::white, 18)) : AppTextStyle(InterReg(AppInCallStyle::white, 18, 300));
}
inline InterReg queueName() { return InterReg(AppInCallStyle::queueInk, 14); }
inline InterMed connectingLine() { return InterMed(AppInCallStyle::white, 22); }
inline InterMed bottomLabel() { return InterMed(AppInCallStyle::numberInk, 10, 500, 1); }
inline InterMed dropButton() { return InterMed(AppInCallStyle::light, 12, 500, 1); }
inline InterMed ringingName() { return InterMed(AppInCallStyle::white, 16); }
// The number takes the lighter style under a name and InterSemiBold when it stands alone as the
// caller's only label. Size and colour stay the same in both cases.
inline AppTextStyle ringingNumber(bool named) {
  return named ? AppTextStyle(InterReg(AppInCallStyle::numberInk, 14)) : AppTextStyle(InterSemiBold(AppInCallStyle::numberInk, 14));
}
inline InterMed lowerCallerName() { return InterMed(AppInCallStyle::white, 22); }
inline InterReg lowerCallerNumber() { return InterReg(AppInCallStyle::headerInk, 16); }
inline InterMed choiceLabel() { return InterMed(AppInCallStyle::numberInk, 10, 500, 1); }
inline InterMed badgeHeader() { return InterMed(AppInCallStyle::headerInk, 10, 500, 1); }
inline InterMed badgeName() { return InterMed(AppInCallStyle::white, 15); }
// Unlike ringingNumber(), this changes the colour too: grey under a name, white when the number
// stands in for the name. The size stays 13, so the badge keeps its line height steady.
inline AppTextStyle badgeNumber(bool named) {
  return named ? AppTextStyle(InterReg(AppInCallStyle::numberInk, 13)) : AppTextStyle(InterSemiBold(AppInCallStyle::white, 13, 700));
}
inline InterSemiBold toastTitle() { return InterSemiBold(AppInCallStyle::white, 16); }
inline InterReg toastMessage() { return InterReg(AppInCallStyle::light, 14); }
inline InterReg dialogMessage() { return InterReg(AppInCallStyle::light, 20, 300); }
inline InterMed dialogButton() { return InterMed(AppInCallStyle::light, 16); }
}  // namespace AppInCallText

// The Developer Options page.
namespace DeveloperOptionsStyle {
// The colours of this page are references to AppColors and not copies, so a palette change carries
// over without an edit here.
inline constexpr Argb pageBackground = AppColors::white;
inline constexpr Argb cardBackground = AppColors::light;
inline constexpr Argb cardBorder = AppColors::searchBorder;
inline constexpr Argb indicatorOn = AppColors::green;
inline constexpr Argb indicatorOff = AppColors::red;
inline constexpr Argb indicatorBorder = AppColors::grey;
inline constexpr Argb radioOn = AppColors::purple;
inline constexpr Argb radioOff = AppColors::border;
inline constexpr Argb arrow = AppColors::slate;
inline constexpr int indicatorSize = 12;
inline constexpr int indicatorGap = 8;
inline constexpr int cardRadius = 8;
inline constexpr int cardPadding = 16;
inline constexpr int cardSpacing = 12;
inline constexpr int pagePadding = 16;
inline constexpr int rowSpacing = 10;
inline constexpr int radioSize = 18;
inline constexpr double titleFont = 16;
inline constexpr double textFont = 14;
inline constexpr const char* forwardIcon = "assets/images/ic_arrow_forward.svg";
inline constexpr const char* archiveIcon = "assets/images/ic_archive.svg";
}  // namespace DeveloperOptionsStyle

// The log viewer windows (dark).
namespace LogViewerStyle {
inline constexpr Argb background = 0xFF1E1E1E;
inline constexpr Argb textArea = 0xFF2B2B2B;
inline constexpr Argb bar = 0xFF252526;
inline constexpr Argb text = AppColors::white;
inline constexpr Argb muted = AppColors::grey;
inline constexpr Argb selectedMatch = 0xFFFF5722;  // deep orange
inline constexpr Argb otherMatch = 0xFFFFC107;     // amber
// Black is used on both the orange and the amber match, since the white of the normal text would
// be hard to read on amber.
inline constexpr Argb matchText = 0xFF000000;
inline constexpr Argb caseOn = 0xFF2196F3;
inline constexpr Argb chip = 0xFF3C3C3C;
// Darker than chip and close to textArea (2A2A2A against 2B2B2B), so a dimmed chip nearly vanishes
// into the text ground.
inline constexpr Argb chipDimmed = 0xFF2A2A2A;
inline constexpr Argb messageBackground = 0xFF323232;
inline constexpr Argb errorBackground = AppColors::red;
inline constexpr const char* textFamily = "Zed";
inline constexpr int textPixelSize = 13;
// A multiple of the font size, not pixels: 13 x 1.2 = 15.6 px a line. Rounding it to an int would
// give 1 and pack the lines tightly.
inline constexpr double textLineHeight = 1.2;
inline constexpr int titlePixelSize = 12;
inline constexpr int barHeight = 40;
inline constexpr int spacing = 8;
inline constexpr int chipRadius = 12;
inline constexpr int iconSize = 18;
inline constexpr int scrollButtonSize = 28;
inline constexpr const char* copyIcon = "assets/images/ic_copy.svg";
inline constexpr const char* reloadIcon = "assets/images/ic_refresh.svg";
inline constexpr const char* downloadIcon = "assets/images/ic_download.svg";
inline constexpr const char* showSearchIcon = "assets/images/Search.svg";
inline constexpr const char* hideSearchIcon = "assets/images/ic_search_off.svg";
inline constexpr const char* filterIcon = "assets/images/ic_filter.svg";
inline constexpr const char* caseIcon = "assets/images/ic_text_case.svg";
inline constexpr const char* previousIcon = "assets/images/ic_arrow_up.svg";
inline constexpr const char* nextIcon = "assets/images/ic_arrow_down.svg";
inline constexpr const char* closeIcon = "assets/images/ic_close.svg";
}  // namespace LogViewerStyle

// The CALLS page's history tab: toggle, rows, day headers, row menus.
namespace AppHistoryStyle {
inline constexpr Argb toggleSelected = 0xFF333232;
inline constexpr Argb toggleIdleIcon = 0xFF9C9C9C;
inline constexpr Argb cardBorder = 0xFFE4E4EA;
inline constexpr Argb divider = 0xFFE4E4EA;
inline constexpr Argb queueTag = 0xFFFCE4EC;
inline constexpr Argb queueTagInk = 0xFF8E2446;
inline constexpr Argb menuIcon = 0xFF818181;
// Half-transparent, so the entries under the loader stay faintly visible.
inline constexpr Argb menuLoaderGround = 0x80FFFFFF;  // white at 50 %
inline constexpr Argb messageInternal = 0xFF9C9C9C;
inline constexpr Argb pageGround = 0xFFFFFFFF;
inline constexpr int cardHeight = 112;
// Measured from the top of the 112 px card, this leaves 42 px below it, room for the 32 px avatar
// or the 20 px icons.
inline constexpr int cardTop = 70;
inline constexpr int queueTop = 55;
inline constexpr int queueTagHeight = 18;
inline constexpr int cardRadius = 8;
inline constexpr int cardGap = 8;
inline constexpr int sideMargin = 16;
inline constexpr int avatar = 32;
inline constexpr int icon = 20;
inline constexpr int queueIcon = 14;
inline constexpr int headerHeight = 32;
inline constexpr int toggleSize = 40;
inline constexpr int toggleRadius = 8;
inline constexpr int menuEntryHeight = 48;
inline constexpr int tabBarHeight = 44;
inline constexpr int tabDot = 8;
}  // namespace AppHistoryStyle

namespace AppHistoryText {
inline InterMed name() { return InterMed(AppColors::black, 13); }
inline InterReg number() { return InterReg(AppColors::grey, 11); }
inline InterMed initials() { return InterMed(AppColors::ink, 12); }
inline InterReg bottom() { return InterReg(AppColors::tabInk, 11); }
inline InterMed abandoned() { return InterMed(AppColors::red, 11); }
inline InterSemiBold dayHeader() { return InterSemiBold(AppColors::tabInk, 13); }
inline InterReg queueTag() { return InterReg(AppHistoryStyle::queueTagInk, 10); }
inline InterReg message() { return InterReg(AppColors::grey, 14); }
inline InterReg menuEntry() { return InterReg(AppColors::black, 14); }
}  // namespace AppHistoryText

// The CAMPAIGNS list, its rows and status badges.
namespace AppCampaignStyle {
inline constexpr Argb activeInk = 0xFF009667;     // "Active" text
// Ink and fill come in pairs, here and for draft and inactive. Pass the ink to badge() and paint
// the matching fill behind it; mixing pairs gives a badge whose text and ground name different
// states.
inline constexpr Argb activeFill = 0xFFE0F5EE;    // "Active" badge
inline constexpr Argb draftInk = 0xFF6E4AFC;      // "Draft" text
inline constexpr Argb draftFill = 0xFFEDE8FF;     // "Draft" badge
inline constexpr Argb inactiveInk = 0xFF818181;   // "Inactive" text
inline constexpr Argb inactiveFill = 0xFFF0F0F0;  // "Inactive" badge
inline constexpr Argb avatarFill = 0xFFE2DBFE;    // the initials circle
inline constexpr Argb avatarInk = 0xFF6E4AFC;
inline constexpr Argb rowBorder = 0xFFE8E8EE;
inline constexpr Argb startFill = 0xFF009667;     // the Start control
inline constexpr Argb stopFill = 0xFFE72349;      // the Stop control
inline constexpr int avatarSize = 42;
inline constexpr int rowHeight = 72;
inline constexpr int rowSpacing = 8;
// Above and below the content this leaves 72 - 2 x 12 = 48 px, so the 42 px avatar fits with 3 px
// to spare on each side.
inline constexpr int rowPadding = 12;
inline constexpr int rowRadius = 10;
inline constexpr int badgeRadius = 6;
// One size serves both Start and Stop, so swapping the control does not move the rest of the row.
inline constexpr int controlWidth = 56;
inline constexpr int controlHeight = 28;
inline constexpr int pageMargin = 16;
inline constexpr int debounceMs = 400;            // "campaign_debounce"
// The text styles stand beside the constants here, so a constant and a function must not share a
// name: avatar() is possible because the constants are called avatarFill, avatarInk and
// avatarSize.
inline InterSemiBold name() { return InterSemiBold(AppColors::black, 15); }
inline InterMed badge(Argb ink) { return InterMed(ink, 11); }
inline InterReg counts() { return InterReg(AppColors::grey, 12); }
inline InterSemiBold avatar() { return InterSemiBold(avatarInk, 15); }
inline InterSemiBold control() { return InterSemiBold(AppColors::white, 12); }
inline InterSemiBold emptyTitle() { return InterSemiBold(AppColors::black, 16); }
inline InterReg emptyHint() { return InterReg(AppColors::grey, 14); }
}  // namespace AppCampaignStyle

// The campaign detail: its call and contact tiles.
namespace AppCampaignDetailStyle {
inline constexpr Argb doneInk = 0xFF009667;
inline constexpr Argb doneFill = 0xFFE0F5EE;
inline constexpr Argb failedInk = 0xFFE72349;
inline constexpr Argb failedFill = 0xFFFDE3E8;
inline constexpr Argb ongoingFill = 0xFF009667;
inline constexpr Argb upcomingFill = 0xFFE8E8EE;
inline constexpr Argb upcomingInk = 0xFF818181;
inline constexpr Argb cardBorder = 0xFFE8E8EE;
inline constexpr Argb ongoingBorder = 0xFF6E4AFC;
inline constexpr int tileHeight = 76;
inline constexpr int statusIcon = 20;
inline constexpr int ongoingIcon = 28;
inline constexpr int avatarSize = 36;
inline constexpr int padding = 12;
inline constexpr int radius = 10;
// One second is the step of a timer shown in seconds, and a shared tick makes the visible timers
// change together.
inline constexpr int tickMs = 1000;  // the running timers' one shared tick
inline constexpr int agentTileHeight = 72;
inline constexpr int adminTileHeight = 112;
inline constexpr int adminAvatar = 24;     // the initials circles of the wider tile
inline constexpr int agentAvatar = 42;
// Taken from the 112 px adminTileHeight, the bar leaves 112 - 36 = 76 px for the upper part.
// Enlarging the bar alone squeezes that part.
inline constexpr int barHeight = 36;       // the lower bar of the wider tile
inline constexpr int menuButton = 32;
inline constexpr int menuWidth = 160;
inline constexpr int menuRow = 40;
inline constexpr Argb divider = 0xFFE8E8EE;
// Matches AppColors::border in value but is a copy, so the menu button keeps its pale tone if
// outlines are recoloured.
inline constexpr Argb menuPale = 0xFFC2C2C2;   // the menu button while it offers nothing
inline constexpr Argb placeholder = 0xFFE8E8EE;  // the agent half of a queued contact
inline InterMed menuItem() { return InterMed(AppColors::black, 14); }
inline InterReg dialTime() { return InterReg(AppColors::grey, 11); }
// Borrows doneInk, so ongoing and finished calls share one green and a change to doneInk recolours
// both.
inline InterMed ongoing() { return InterMed(doneInk, 12); }
inline InterSemiBold name() { return InterSemiBold(AppColors::black, 14); }
inline InterReg number() { return InterReg(AppColors::grey, 12); }
inline InterMed status(Argb ink) { return InterMed(ink, 12); }
// Uses the ink of the campaign list, so initials look alike in both places. AppCampaignStyle must
// stay defined above this namespace for the name to be known.
inline InterSemiBold avatar() { return InterSemiBold(AppCampaignStyle::avatarInk, 13); }
inline InterReg empty() { return InterReg(AppColors::grey, 16); }
}  // namespace AppCampaignDetailStyle

// The campaign filter sheet: its range calendar and chips.
namespace AppCampaignFilterStyle {
// In a window 700 px high the sheet is 700 x 0.78 = 546 px high.
inline constexpr double heightFraction = 0.78;       // of the window
inline constexpr Argb rangeFill = 0xFFE2DBFE;        // days inside the period
inline constexpr Argb rangeEnd = 0xFF6E4AFC;         // its first and last day
inline constexpr Argb todayRing = 0xFF8083A3;
inline constexpr Argb outsideInk = 0xFFC2C2C2;       // days of the next and last month
inline constexpr Argb chipFill = 0xFFF2F1F8;
inline constexpr Argb chipInk = 0xFF0B0B0B;
inline constexpr int calendarHeader = 36;
inline constexpr int weekdayRow = 24;
// A month that touches six weeks needs six rows: 36 + 24 + 6 x 32 = 252 px with the header and the
// weekday line. Plan the space for six, since a 31-day month starting late in the week needs them.
inline constexpr int dayRow = 32;
// 4 px less than dayRow, so the circles of two days one above the other stay 4 px apart.
inline constexpr int dayDiameter = 28;
inline constexpr int chipHeight = 30;
// Half of chipHeight, which makes the ends full half-circles; change the two together.
inline constexpr int chipRadius = 15;
inline constexpr int chipSpacing = 8;
inline constexpr int sectionGap = 10;
inline InterSemiBold title() { return InterSemiBold(AppColors::black, 16); }
inline InterMed reset() { return InterMed(AppColors::purple, 14); }
inline InterSemiBold month() { return InterSemiBold(AppColors::black, 15); }
inline InterMed weekday() { return InterMed(AppColors::grey, 12); }
// The ink is passed in because one day number can be inside the period, at its end or outside the
// month, and each needs its own contrast.
inline InterReg day(Argb ink) { return InterReg(ink, 13); }
inline InterSemiBold section() { return InterSemiBold(AppColors::black, 13); }
inline InterMed chip() { return InterMed(chipInk, 13); }
}  // namespace AppCampaignFilterStyle

// The campaign info panel laid over every screen.
namespace AppCampaignInfoStyle {
inline constexpr Argb fill = 0xFF202129;            // the dark panel
inline constexpr Argb ink = 0xFFF8F9FC;
inline constexpr Argb stopFill = 0xFFE72349;        // the round Stop control
// An upper limit: in a 400 px window a panel at full width leaves 50 px, or 25 on each side when
// centred.
inline constexpr int maxWidth = 350;
inline constexpr int bottomGap = 80;                // above the window's bottom edge
inline constexpr int radius = 12;
inline constexpr int padding = 16;
// A diameter, so the corner radius that makes the control round is half of it, 22.
inline constexpr int stopDiameter = 44;
inline InterSemiBold heading() { return InterSemiBold(ink, 14); }
inline InterReg line() { return InterReg(ink, 13); }
inline InterSemiBold stop() { return InterSemiBold(AppColors::white, 11); }
}  // namespace AppCampaignInfoStyle

// The audio player row (recordings, voicemail, greetings).
namespace AppAudioPlayerStyle {
inline constexpr Argb playFill = 0xFF6E4AFC;       // the round play/pause button
inline constexpr Argb playIcon = 0xFFFFFFFF;
inline constexpr Argb playDisabled = 0xFFE2DBFE;
inline constexpr Argb track = 0xFFE4E4EA;           // the slider's groove
inline constexpr Argb progress = 0xFF6E4AFC;        // the played part and the handle
inline constexpr Argb speedBorder = 0xFFC2C2C2;
inline constexpr int rowHeight = 40;
// In the 40 px row the 32 px button has 4 px above and below it.
inline constexpr int playSize = 32;
inline constexpr int playIconSize = 16;
inline constexpr int spacing = 8;
inline constexpr int speedWidth = 44;
inline constexpr int speedHeight = 24;
inline constexpr int speedRadius = 6;
inline constexpr int grooveHeight = 4;
// The handle is 8 px thicker than the 4 px groove, so it sticks out 4 px on each side. In a Qt
// style sheet that overhang is written as a negative margin of -4 on the handle.
inline constexpr int handle = 12;
}  // namespace AppAudioPlayerStyle

namespace AppAudioPlayerText {
inline InterReg time() { return InterReg(AppColors::tabInk, 11); }
inline InterMed speed() { return InterMed(AppColors::tabInk, 11); }
inline InterSemiBold dialogTitle() { return InterSemiBold(AppColors::black, 16); }
inline InterReg dialogEntry() { return InterReg(AppColors::black, 14); }
}  // namespace AppAudioPlayerText

// The VOICEMAILS tab and its rows.
namespace AppVoicemailStyle {
inline constexpr Argb pageGround = 0xFFFFFFFF;
inline constexpr Argb rowBorder = 0xFFE4E4EA;
inline constexpr Argb openGround = 0xFFF8F9FC;
inline constexpr Argb icon = 0xFF404152;
inline constexpr Argb actionFill = 0xFFF2F1F8;    // the round action buttons
inline constexpr Argb actionIcon = 0xFF0B0B0B;
inline constexpr Argb download = 0xFF6E4AFC;
inline constexpr int sideMargin = 16;
inline constexpr int headingHeight = 32;
inline constexpr int headerHeight = 60;
inline constexpr int rowRadius = 8;
inline constexpr int rowGap = 8;
inline constexpr int iconSize = 24;
inline constexpr int actionSize = 44;
// Centred in the 44 px round button, the 20 px icon has 12 px on each side.
inline constexpr int actionIconSize = 20;
inline constexpr int spinnerEntryHeight = 48;
inline constexpr int fadeMs = 200;
}  // namespace AppVoicemailStyle

namespace AppVoicemailText {
inline InterSemiBold dayHeading() { return InterSemiBold(AppColors::grey, 12); }
inline InterMed name() { return InterMed(AppColors::black, 14); }
inline InterReg number() { return InterReg(AppColors::grey, 12); }
inline InterReg date() { return InterReg(AppColors::tabInk, 12); }
inline InterReg time() { return InterReg(AppColors::grey, 11); }
// The download constant is the colour and this function the style. Without AppVoicemailStyle:: the
// name would refer to the function itself.
inline InterMed download() { return InterMed(AppVoicemailStyle::download, 12); }
inline InterReg actionLabel() { return InterReg(AppColors::tabInk, 11); }
inline InterReg message() { return InterReg(AppColors::grey, 14); }
}  // namespace AppVoicemailText

// The MESSAGES tab: the threads list, its rows, badge, empty state and new-message button.
namespace AppSmsStyle {
inline constexpr Argb rowBorder = 0xFFDFE0E5;      // the lines of the rows' card
inline constexpr Argb badgeFill = 0xFF0B0B0B;      // near-black unread badge
inline constexpr Argb lastMessageInk = 0xFF818181;
inline constexpr Argb dateInk = 0xFF818181;
inline constexpr int appBarToSearch = 10;          // space under the bar
inline constexpr int searchSideMargin = 16;
inline constexpr int searchToList = 20;
inline constexpr int rowHeight = 78;
inline constexpr int rowSideMargin = 16;
inline constexpr int rowPaddingX = 16;
// Above and below, this leaves 78 - 2 x 14 = 50 px in a row, enough for the 42 px avatar. Title,
// gap and message line have to share the same 50 px.
inline constexpr int rowPaddingY = 14;
inline constexpr double cardRadius = 4;
inline constexpr int avatarSize = 42;
inline constexpr int avatarGap = 12;
inline constexpr int titleToMessage = 4;
inline constexpr int badgeHeight = 24;
// Half of badgeHeight, so the ends are half-circles and a badge as wide as it is high becomes a
// circle.
inline constexpr double badgeRadius = 12;
inline constexpr int badgePaddingY = 2;
inline constexpr int badgePaddingXWide = 8;   // counts above 9
// The shorter text gets the larger padding: one digit is widened by 2 x 10 = 20 px and longer
// counts by 2 x 8 = 16, so a single digit does not leave the badge too thin.
inline constexpr int badgePaddingXNarrow = 10;
inline constexpr int badgeCap = 99;           // "99+" from 100 on
inline constexpr int emptyPadding = 20;
inline constexpr int emptyGap = 26;
inline constexpr int newMessageButtonHeight = 50;
inline constexpr double newMessageButtonRadius = 8;
inline constexpr int fabSize = 56;
inline constexpr int fabMargin = 20;
// Centred in the 56 px button, the 24 px icon has 16 px on each side.
inline constexpr int fabIcon = 24;
// About five rows ahead (400 / 78 is 5.1), so the next page can arrive before the reader reaches
// the end. Unlike loadMoreAt of the live feed, this is a distance and not a fraction, so it stays
// the same however long the list grows.
inline constexpr int loadMoreDistance = 400;   // px from the end that asks for the next page
// Scrolling reports many positions in a row; waiting 400 ms keeps one approach to the end from
// asking for the same page repeatedly.
inline constexpr int loadMoreDebounceMs = 400; // "message_debounce"
inline constexpr const char* newMessageIcon = "assets/images/ic_newMessage.svg";
inline InterMed title() { return InterMed(AppColors::black, 16); }
inline InterReg lastMessage() { return InterReg(lastMessageInk, 14); }
inline InterReg date() { return InterReg(dateInk, 12); }
inline InterSemiBold badge() { return InterSemiBold(AppColors::white, 14, 700); }
inline InterMed emptyTitle() { return InterMed(AppColors::black, 20); }
inline InterSemiBold newMessageLabel() { return InterSemiBold(AppColors::white, 16); }
}  // namespace AppSmsStyle
