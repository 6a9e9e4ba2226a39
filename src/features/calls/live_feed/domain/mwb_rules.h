#pragma once
// Who may monitor, whisper into or barge into a call from the live feed, and what the
// explanation dialog says. A button looks active exactly when its tap sends the
// request, so an active-looking button never does nothing.

#include "entities/live_feed.h"

#include <QString>
#include <optional>

namespace live_feed {

struct MwbViewer {
  bool isAdmin = false;
  bool isSupervisor = false;
  std::optional<QString> userId;  // the stored user's id
  bool mwbSetting = false;        // the company's monitor/whisper/barge setting
};

// An administrator: not the user's own call, not internal unless a queue call. A
// supervisor: the same, and only calls handled by an agent. Never for agents.
bool mwbTapSends(const entities::LiveFeed& call, const MwbViewer& viewer);
inline bool isMwbActive(const entities::LiveFeed& call, const MwbViewer& viewer) { return mwbTapSends(call, viewer); }

// "Click OnMonitor", "Click OnWhisper", "Click OnBarge".
QString mwbClickEvent(const QString& mwbType);
QString mwbDialogText(const QString& mwbType);

}  // namespace live_feed
