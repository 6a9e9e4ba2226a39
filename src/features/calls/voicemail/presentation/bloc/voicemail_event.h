#pragma once
// What the voicemail inbox is asked to do.

#include "entities/voicemail.h"

#include <QString>
#include <optional>
#include <vector>

// The newest page. No limit: 50.
struct SyncVoicemails {
  std::optional<int> limit;
  friend bool operator==(const SyncVoicemails&, const SyncVoicemails&) = default;
};
// The next older page; `after` none: the state's cursor.
struct LoadMoreVoicemails {
  std::optional<QString> after;
  int limit = 20;
  bool resetScroll = false;
  friend bool operator==(const LoadMoreVoicemails&, const LoadMoreVoicemails&) = default;
};
// The stored list changed (from the database watch).
struct VoicemailsChangedEvent {
  std::vector<entities::Voicemail> voicemails;
  int unreadCount = 0;
  friend bool operator==(const VoicemailsChangedEvent&, const VoicemailsChangedEvent&) = default;
};
struct OnMarkVoicemailAsReadEvent {
  QString voicemailId;
  friend bool operator==(const OnMarkVoicemailAsReadEvent&, const OnMarkVoicemailAsReadEvent&) = default;
};
struct OnDeleteVoicemailEvent {
  QString voicemailId;
  friend bool operator==(const OnDeleteVoicemailEvent&, const OnDeleteVoicemailEvent&) = default;
};
struct OnGenerateVoicemailLink {
  QString storageId;
  friend bool operator==(const OnGenerateVoicemailLink&, const OnGenerateVoicemailLink&) = default;
};
struct OnDownloadVoicemailRequestedEvent {
  QString url;
  friend bool operator==(const OnDownloadVoicemailRequestedEvent&, const OnDownloadVoicemailRequestedEvent&) = default;
};
struct ClearScrollResetFlag {
  friend bool operator==(const ClearScrollResetFlag&, const ClearScrollResetFlag&) = default;
};
