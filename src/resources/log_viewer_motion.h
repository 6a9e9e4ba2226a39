#pragma once
// How the log viewer's text area moves: the scroll to the end and the jump to a match,
// both easing out.

namespace LogViewerMotion {
inline constexpr int scrollToEndMs = 200;
inline constexpr int jumpToMatchMs = 300;
}  // namespace LogViewerMotion
