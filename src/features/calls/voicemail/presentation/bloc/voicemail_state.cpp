/*
 * Supplies the state's text names, its copy with changes and the unread count. The bloc fills a
 * Changes with just the fields it means to alter and emits the copy, so the earlier state is not
 * modified.
 */
#include "features/calls/voicemail/presentation/bloc/voicemail_state.h"

#include <algorithm>

QString toString(VoicemailStatus s) {
  switch (s) {
    case VoicemailStatus::initial: return QStringLiteral("VoicemailStatus.initial");
    case VoicemailStatus::loading: return QStringLiteral("VoicemailStatus.loading");
    case VoicemailStatus::loaded: return QStringLiteral("VoicemailStatus.loaded");
    case VoicemailStatus::error: return QStringLiteral("VoicemailStatus.error");
  }
  // Reached only by a value outside the enumerators, which gives a null string.
  return {};
}

QString toString(VoicemailLinkStatus s) {
  switch (s) {
    case VoicemailLinkStatus::initial: return QStringLiteral("VoicemailLinkStatus.initial");
    case VoicemailLinkStatus::loading: return QStringLiteral("VoicemailLinkStatus.loading");
    case VoicemailLinkStatus::success: return QStringLiteral("VoicemailLinkStatus.success");
    case VoicemailLinkStatus::error: return QStringLiteral("VoicemailLinkStatus.error");
  }
  return {};
}

QString toString(voicemail::DownloadStatus s) {
  switch (s) {
    case voicemail::DownloadStatus::initial: return QStringLiteral("DownloadStatus.initial");
    case voicemail::DownloadStatus::downloading: return QStringLiteral("DownloadStatus.downloading");
    case voicemail::DownloadStatus::completed: return QStringLiteral("DownloadStatus.completed");
    case voicemail::DownloadStatus::error: return QStringLiteral("DownloadStatus.error");
  }
  return {};
}

// Starts from a full copy and overwrites the fields that are set. From a loaded state with
// unreadCount 3, a Changes holding only unreadCount 2 gives a loaded state with 2 and the same
// list.
VoicemailState VoicemailState::copyWith(const Changes& c) const {
  VoicemailState n = *this;
  if (c.status) n.status = *c.status;
  if (c.downloadStatus) n.downloadStatus = *c.downloadStatus;
  if (c.voicemailLinkStatus) n.voicemailLinkStatus = *c.voicemailLinkStatus;
  // Set but empty differs from not set: an empty list here clears the voicemails. The same goes
  // for the links and the ids being deleted.
  if (c.voicemails) n.voicemails = *c.voicemails;
  if (c.unreadCount) n.unreadCount = *c.unreadCount;
  // The state's own field is optional, so the optional is assigned whole rather than unwrapped.
  if (c.errorMessage) n.errorMessage = c.errorMessage;
  if (c.lastDownloadedFilePath) n.lastDownloadedFilePath = c.lastDownloadedFilePath;
  if (c.voicemailLinks) n.voicemailLinks = *c.voicemailLinks;
  if (c.deletingVoicemailIds) n.deletingVoicemailIds = *c.deletingVoicemailIds;
  if (c.isLoadingMore) n.isLoadingMore = *c.isLoadingMore;
  if (c.hasNextPage) n.hasNextPage = *c.hasNextPage;
  if (c.nextCursor) n.nextCursor = c.nextCursor;
  if (c.shouldResetScroll) n.shouldResetScroll = *c.shouldResetScroll;
  return n;
}

int unreadCountOf(const std::vector<entities::Voicemail>& voicemails) {
  // An empty list gives 0. The standard count is a wider signed type, hence the conversion to int.
  return int(std::count_if(voicemails.begin(), voicemails.end(), [](const entities::Voicemail& v) { return !v.isRead; }));
}
