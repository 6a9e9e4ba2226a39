#pragma once
// One outbound calling campaign. The campaign-details route carries it as its JSON form.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/value_hash.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <tuple>

namespace entities {

struct Campaign {
  std::optional<QString> campaignId;
  QString campaignName;
  std::optional<QString> groupId;
  std::optional<bool> active;
  std::optional<double> wrapUpTime;
  std::optional<qint64> maxBusyRetries;
  std::optional<qint64> maxNoAnswerRetries;
  std::optional<qint64> maxVoicemailRetries;
  std::optional<double> maxRingingTime;
  std::optional<double> busyRetryInterval;
  std::optional<double> voicemailRetryInterval;
  std::optional<double> noAnswerRetryInterval;
  std::optional<QString> ddi;
  std::optional<bool> prioritizeUncalled;
  std::optional<QString> startDate;  // date-time text
  std::optional<QString> endDate;    // date-time text
  std::optional<QString> description;
  std::optional<bool> isDeleted;
  std::optional<bool> isDraft;
  std::optional<qint64> agentCount;
  std::optional<qint64> contactCount;
  std::optional<qint64> priority;
  core::DateTime createdAt;
  std::optional<core::DateTime> updatedAt;
  std::optional<core::DateTime> deletedAt;

  // Throws JsonTypeError for a missing or non-text "campaignName" or "createdAt", a
  // date-time text that does not read, or a value of the wrong kind.
  static Campaign fromJson(const Json& json);
  // The 25 keys in field order, every key present; absent values as null.
  Json toJson() const;

  auto props() const {
    return std::tie(campaignId, campaignName, groupId, active, wrapUpTime, maxBusyRetries, maxNoAnswerRetries,
                    maxVoicemailRetries, maxRingingTime, busyRetryInterval, voicemailRetryInterval,
                    noAnswerRetryInterval, ddi, prioritizeUncalled, startDate, endDate, description, isDeleted,
                    isDraft, agentCount, contactCount, priority, createdAt, updatedAt, deletedAt);
  }
  friend bool operator==(const Campaign& a, const Campaign& b) { return a.props() == b.props(); }
  std::size_t hash() const { return hashing::tupleHash(props()); }
};

}  // namespace entities

template <>
struct std::hash<entities::Campaign> {
  std::size_t operator()(const entities::Campaign& c) const { return c.hash(); }
};
