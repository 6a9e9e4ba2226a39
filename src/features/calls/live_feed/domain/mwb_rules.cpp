/*
 * Decides from the call and the viewer's roles whether a monitor, whisper or barge tap sends a
 * request, and supplies the matching event name and dialog text.
 */
#include "features/calls/live_feed/domain/mwb_rules.h"

namespace live_feed {

bool mwbTapSends(const entities::LiveFeed& call, const MwbViewer& viewer) {
  if (!viewer.mwbSetting) return false;
  // Both ids must be present, because two absent ones would compare equal and make a stranger's
  // call count as the viewer's own.
  const bool own = call.userId && viewer.userId && call.userId == viewer.userId;
  const bool internalOnly = call.isInternalCall() && !call.isQueueCall();
  if (own || internalOnly) return false;
  if (viewer.isAdmin) return true;
  if (viewer.isSupervisor) return call.isAgent();
  return false;
}

QString mwbClickEvent(const QString& mwbType) { return QStringLiteral("Click On") + mwbType; }

QString mwbDialogText(const QString& mwbType) {
  if (mwbType == u"Monitor")
    return QStringLiteral("You will receive an incoming call on Softphone to help you listen to the call.");
  if (mwbType == u"Whisper")
    return QStringLiteral("You will receive an incoming call on Softphone to help you talk to the agent.");
  // Any label other than the two above gets the text for joining.
  return QStringLiteral("You will receive an incoming call on Softphone to help you join this call.");
}

}  // namespace live_feed
