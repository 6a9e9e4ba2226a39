#pragma once
// The room the pages leave for a floating card (the call card) resting over them.

namespace AppFloatingCardStyle {
// Between the resting card and the pages on the side they give up.
inline constexpr int roomGap = 8;
}  // namespace AppFloatingCardStyle
