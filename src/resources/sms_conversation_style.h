/*
 * Collects the measures, colours, timings and icon paths of one screen as compile-time constants,
 * grouped by the part they belong to, with functions that build the matching text styles. Several
 * groups hold a normal value and a variant for failed messages or selection mode, and the drawing
 * code has to choose between them. Some text functions read ink constants declared above them, so
 * those constants must stay earlier in the namespace. There is no shared state and no order of
 * calls.
 */
#pragma once
// The SMS conversation: its app bar, the message list with day separators and bubbles
// (colours, tail, highlight), the message overlay, the input with its counter and the
// 160-character warning, the search field and the selection bars.

#include "resources/app_style.h"

namespace AppSmsConversationStyle {
// App bar
inline constexpr int appBarHeight = 70;
// Adds 10 to the normal height of 70.
inline constexpr int appBarHeightLiveFeed = 80;  // while the live feed pads the top
inline constexpr Argb badgeFill = 0xFF0B0B0B;
inline constexpr int badgeHeight = 24;
// Half of badgeHeight (24 / 2 = 12), which rounds the ends fully; a new height needs a new radius.
inline constexpr double badgeRadius = 12;
inline constexpr int badgePaddingX = 8;
inline constexpr int badgeCap = 99;  // "99+" from 100 on
inline constexpr int actionGap = 16;
// The third argument sets the weight explicitly to 700 in place of the style's own default.
inline InterSemiBold badge() { return InterSemiBold(AppColors::white, 14, 700); }
inline InterMed title() { return InterMed(AppColors::black, 16); }
inline InterMed cancel() { return InterMed(AppColors::purple, 16); }
// Bubbles
inline constexpr Argb unreadFill = 0xFFD9F2EB;    // light green
inline constexpr Argb selectedFill = 0xFFFAECD8;  // light orange
// chipFill further down has this same value, and barFill has that of receivedFill; they are
// separate literals, so recolouring the bubbles leaves the chip and the bars as they are.
inline constexpr Argb mineFill = 0xFFF1EDFF;      // light violet
inline constexpr Argb receivedFill = 0xFFF8F9FC;  // near white
inline constexpr Argb highlightFill = 0xFFE8CCBE; // light brown
inline constexpr Argb failedInk = 0xFFE72349;
inline constexpr Argb timeInk = 0xFF818181;
inline constexpr double bubbleRadius = 5;
inline constexpr double areaFraction = 0.75;        // of the window's width
// Slightly wider than the usual share: in a window 400 wide a failed message gets 310, the others
// 300.
inline constexpr double failedAreaFraction = 0.775;
inline constexpr int areaMarginX = 24;
inline constexpr int areaMarginY = 8;
inline constexpr int failedMarginX = 14;
inline constexpr int textMarginX = 16;
inline constexpr int textMarginY = 8;
inline constexpr int avatarSize = 32;
inline constexpr int avatarLeft = 10;
inline constexpr int avatarBottom = 5;
inline constexpr int avatarGap = 30;  // beside a received bubble
inline constexpr int failedTopGap = 8;
inline constexpr int alertGap = 12;
inline constexpr int alertIcon = 24;
inline constexpr int notDeliveredGap = 50;
inline constexpr int checkMark = 24;
inline constexpr int selectionGap = 34;
// As a multiple of the font size, 1.5 gives the 16 text lines of 24, while the 1.25 for highlights
// gives 20.
inline constexpr double textLineHeight = 1.5;
inline constexpr double highlightLineHeight = 1.25;
inline constexpr const char* alertIconPath = "assets/images/ic_alert24.svg";
inline constexpr const char* addEmojiIcon = "assets/images/add_emoji.svg";
inline constexpr const char* checkIcon = "assets/images/ic_check_circle.svg";
inline InterReg messageText() { return InterReg(AppColors::black, 16); }
inline InterReg time() { return InterReg(timeInk, 12); }
inline InterMed notDelivered() { return InterMed(failedInk, 12); }
// Tail (MessageBubbleCustomPainter): placement in the bubble's stack
inline constexpr int tailMineRight = -1;
// Offsets count inwards from the named edge, so the -1 above puts the tail 1 past the right edge,
// while 25 here moves it 26 further in for a failed message.
inline constexpr int tailMineFailedRight = 25;
inline constexpr int tailMineFailedBottom = 9;
inline constexpr int tailReceivedLeft = -14;
// Lies 30 further left than the normal -14, a distance equal to avatarGap. If the received
// bubble's position while selecting changes, this offset has to follow or the tail comes away from
// it.
inline constexpr int tailReceivedLeftSelecting = -44;
inline constexpr double tailArcRadius = 10;
// Day separators
inline constexpr int separatorHeight = 40;
inline constexpr Argb separatorInk = 0xFF818181;
inline constexpr Argb separatorLine = 0xFFDFE0E5;
inline InterMed separator() { return InterMed(separatorInk, 12); }
// Overlay: reactions bar and options box
inline constexpr double reactionsRadius = 8;
inline constexpr int reactionSpacing = 12;
inline constexpr double reactionEmoji = 18;
inline constexpr int addEmojiSize = 18;
inline constexpr int overlayGap = 5;
inline constexpr double optionsRadius = 8;
inline constexpr int optionsElevation = 5;
inline constexpr int optionWidth = 192;
inline constexpr int optionSpacing = 12;
inline constexpr double tryAgainRadius = 4;
inline constexpr int tryAgainSpacing = 20;
// With h = 100 this gives 50 - 120 = -70, which is above the bubble's top; with h = 300 it gives
// 30, below it.
inline constexpr int overlayUp = 120;        // h/2 - 120 below the bubble's top
// Negative because it is subtracted like overlayUp: h/2 - (-20) is h/2 + 20, so for the same h the
// overlay sits 140 lower.
inline constexpr int overlayUpFailed = -20;
inline constexpr Argb overlayShadow = 0x33000000;
inline InterReg option() { return InterReg(AppColors::black, 18); }
inline InterReg tryAgain() { return InterReg(AppColors::black, 16); }
// Input
inline constexpr int inputSideMargin = 16;
inline constexpr int inputMaxLines = 4;
inline constexpr int inputPaddingY = 6;
inline constexpr int emojiCell = 28;
// Ten cells of 28 make a row 280 wide, before any spacing or padding around the grid.
inline constexpr int emojiColumns = 10;
inline constexpr int inputIcon = 24;
inline constexpr int inputButton = 40;
inline constexpr Argb inputLine = 0xFFDFE0E5;
inline constexpr Argb sendDisabled = 0xFF9C9C9C;
inline constexpr const char* emojiIcon = "assets/images/mood.svg";
inline constexpr const char* sendIcon = "assets/images/ic_send.svg";
inline InterReg counter() { return InterReg(AppColors::grey, 12); }
inline InterReg input() { return InterReg(AppColors::black, 16); }
// The 160-character warning
inline constexpr int warningMs = 4000;
inline constexpr int warningLimit = 160;
inline constexpr Argb warningAmber = 0xFFE79F3C;
inline constexpr double warningRadius = 8;
inline constexpr int warningSide = 14;
inline constexpr int warningTopGap = 10;
inline constexpr int warningShadow = 4;
inline constexpr int warningPadding = 12;
inline InterSemiBold warningTitle() { return InterSemiBold(warningAmber, 16); }
inline InterReg warningText() { return InterReg(AppColors::black, 14); }
// Search, result count, selection bar, unread chip
inline constexpr int searchDebounceMs = 2000;  // "search_messages_debounce"
// Less barPaddingY above and below, 48 remains, enough for the icon box of 40.
inline constexpr int barHeight = 56;
inline constexpr int countBarHeight = 40;
inline constexpr int barPaddingX = 12;
inline constexpr int barPaddingY = 4;
inline constexpr int barIconBox = 40;
inline constexpr int noResultPadding = 20;
inline constexpr int noResultIcon = 32;
inline constexpr int noResultGap = 10;
inline constexpr Argb barFill = 0xFFF8F9FC;
inline constexpr Argb chipFill = 0xFFF1EDFF;
inline constexpr int chipHeight = 30;
// Half of chipHeight (30 / 2 = 15) for fully rounded ends; keep the two in step.
inline constexpr double chipRadius = 15;
inline constexpr const char* chipIcon = "assets/images/ic_mark_unread.svg";
inline InterMed barText() { return InterMed(AppColors::black, 14); }
inline InterMed barAction() { return InterMed(AppColors::purple, 16); }
// Arguments are positional, so std::nullopt holds the place of the optional third one, leaving it
// unset, to let the 0 and 28 after it be given.
inline InterReg noResult() { return InterReg(AppColors::black, 16, std::nullopt, 0, 28); }
inline InterReg searchField() { return InterReg(AppColors::black, 16); }
inline constexpr int scrollToNewestMs = 50;
// With a largest extent of 5000 the mark lies at 4950, a little before the very end. With an
// extent of 0 it is 0, so a list too short to scroll is already at it.
inline constexpr double olderPagesAt = 0.99;  // of the largest scroll extent
}  // namespace AppSmsConversationStyle
