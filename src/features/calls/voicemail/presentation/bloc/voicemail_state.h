#pragma once
// What the voicemail inbox shows: the stored list, paging position, links, and the one
// download and deletion bookkeeping.

#include "entities/voicemail.h"

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

enum class VoicemailStatus { initial, loading, loaded, error };
enum class VoicemailLinkStatus { initial, loading, success, error };
namespace voicemail {
enum class DownloadStatus { initial, downloading, completed, error };
}

// "VoicemailStatus.loaded" and the like.
QString toString(VoicemailStatus s);
QString toString(VoicemailLinkStatus s);
QString toString(voicemail::DownloadStatus s);

struct VoicemailState {
  VoicemailStatus status = VoicemailStatus::initial;
  voicemail::DownloadStatus downloadStatus = voicemail::DownloadStatus::initial;
  VoicemailLinkStatus voicemailLinkStatus = VoicemailLinkStatus::initial;
  std::vector<entities::Voicemail> voicemails;  // stored order
  int unreadCount = 0;
  std::optional<QString> errorMessage;
  std::optional<QString> lastDownloadedFilePath;
  std::map<QString, QString> voicemailLinks;  // storage id → URL
  std::set<QString> deletingVoicemailIds;
  bool isLoadingMore = false;
  bool hasNextPage = false;
  std::optional<QString> nextCursor;
  bool shouldResetScroll = false;

  // A field left as none keeps its current value, so errorMessage,
  // lastDownloadedFilePath and nextCursor are never cleared once set.
  struct Changes {
    std::optional<VoicemailStatus> status;
    std::optional<voicemail::DownloadStatus> downloadStatus;
    std::optional<VoicemailLinkStatus> voicemailLinkStatus;
    std::optional<std::vector<entities::Voicemail>> voicemails;
    std::optional<int> unreadCount;
    std::optional<QString> errorMessage;
    std::optional<QString> lastDownloadedFilePath;
    std::optional<std::map<QString, QString>> voicemailLinks;
    std::optional<std::set<QString>> deletingVoicemailIds;
    std::optional<bool> isLoadingMore;
    std::optional<bool> hasNextPage;
    std::optional<QString> nextCursor;
    std::optional<bool> shouldResetScroll;
  };
  VoicemailState copyWith(const Changes& c) const;

  friend bool operator==(const VoicemailState&, const VoicemailState&) = default;
};

// Voicemails whose read flag is false.
int unreadCountOf(const std::vector<entities::Voicemail>& voicemails);
