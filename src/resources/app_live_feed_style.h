#pragma once
// The LIVE FEED tab's visual constants, beside the rest of the style module.

#include "resources/app_style.h"

// The LIVE FEED tab: filter pills, empty message and the cards of waiting and ongoing calls.
namespace AppLiveFeedStyle {
inline constexpr Argb pageGround = 0xFFFFFFFF;
inline constexpr Argb cardGround = 0xFFFFFFFF;
inline constexpr Argb cardBorder = 0xFFE4E4EA;    // grey 1 px border
inline constexpr Argb divider = 0xFFE4E4EA;
inline constexpr Argb queueTag = 0xFFFCE4EC;
inline constexpr Argb queueTagInk = 0xFF8E2446;
inline constexpr Argb waitingInk = 0xFFE72349;    // "Waiting for …", red
inline constexpr Argb talkingInk = 0xFF009667;    // "Talking for …", green
inline constexpr Argb greyedIcon = 0xFFC2C2C2;    // a monitor/whisper/barge button that does nothing
inline constexpr Argb dialogGround = 0xFF202129;  // the explanation dialog's dark box
inline constexpr int sideMargin = 16;
inline constexpr int searchTop = 8;
inline constexpr int pillGap = 8;
inline constexpr int cardHeight = 112;
inline constexpr int cardGap = 8;
inline constexpr int cardRadius = 8;
inline constexpr int queueTagTop = 4;
inline constexpr int queueTagHeight = 16;
inline constexpr int partiesTop = 20;             // below the tag's place
inline constexpr int partiesHeight = 48;
inline constexpr int bandHeight = 40;
inline constexpr int avatar = 32;
inline constexpr int icon = 20;
inline constexpr int actionIcon = 20;
inline constexpr int queueIcon = 14;
inline constexpr int emptyPicture = 64;
inline constexpr int emptyGap = 16;
inline constexpr int spinner = 32;
inline constexpr int loadMoreDebounceMs = 400;    // "live_feed_load_more_debounce"
inline constexpr int searchDebounceMs = 400;      // "live_feed_debounce"
inline constexpr double loadMoreAt = 0.7;         // of the scroll extent
inline constexpr int toastMs = 4000;
inline constexpr const char* emptyIcon = "assets/images/ic_call_quality.svg";
inline constexpr const char* queueNumberIcon = "assets/images/queues.svg";
inline constexpr const char* outboundIcon = "assets/images/ic_call_outbound_outline.svg";
inline constexpr const char* inboundIcon = "assets/images/ic_call_inbound.svg";
inline constexpr const char* dividerIcon = "assets/images/divider_live_feed.svg";
inline constexpr const char* monitorIcon = "assets/images/ic_headphone.svg";
inline constexpr const char* whisperIcon = "assets/images/ic_call_whisper_outline.svg";
inline constexpr const char* bargeIcon = "assets/images/ic_call_barge_outline.svg";
inline constexpr const char* deskPhoneIcon = "assets/images/ic_deskphone.svg";
inline constexpr const char* notesIcon = "assets/images/ic_notes.svg";
}  // namespace AppLiveFeedStyle

namespace AppLiveFeedText {
inline InterMed name() { return InterMed(AppColors::black, 13); }
inline InterReg number() { return InterReg(AppColors::grey, 11); }
inline InterMed initials() { return InterMed(AppColors::ink, 12); }
inline InterReg startTime() { return InterReg(AppColors::tabInk, 11); }
inline InterMed waiting() { return InterMed(AppLiveFeedStyle::waitingInk, 11); }
inline InterMed talking() { return InterMed(AppLiveFeedStyle::talkingInk, 11); }
inline InterReg queueTag() { return InterReg(AppLiveFeedStyle::queueTagInk, 10); }
inline InterReg empty() { return InterReg(AppColors::grey, 14); }
inline InterReg dialog() { return InterReg(AppColors::light, 20, 300); }
}  // namespace AppLiveFeedText
