/*
 * Keeps one presence status for each user id and signals only when an entry is new or differs.
 * Presence records are first reduced to a user id and a status, then merged, so users missing from
 * a list keep what they had.
 */
#include "features/contacts/domain/presence_source.h"

namespace contacts {

using S = entities::TeammatePresenceStatus;

S statusOfPresence(graphql::UserPresenceStatusEnum status) {
  switch (status) {
    case graphql::UserPresenceStatusEnum::available: return S::AVAILABLE;
    case graphql::UserPresenceStatusEnum::busy: return S::BUSY;
    case graphql::UserPresenceStatusEnum::offline: return S::OFFLINE;
    default: return S::NONE;
  }
}

QString userIdOfPresence(const graphql::UserPresenceStatus& r) {
  return r.userId && !r.userId->isEmpty() ? *r.userId : r.id;
}

std::optional<S> InProcessPresenceSource::statusOf(const QString& userId) const {
  const auto it = map_.constFind(userId);
  // No entry is not the same as NONE, which is a status that can be stored.
  if (it == map_.constEnd()) return std::nullopt;
  return *it;
}

void InProcessPresenceSource::updatePresenceList(const std::vector<graphql::UserPresenceStatus>& statuses) {
  bool changedAny = false;
  for (const auto& r : statuses) {
    const QString id = userIdOfPresence(r);
    const S status = statusOfPresence(r.status);
    const auto it = map_.find(id);
    if (it != map_.end() && *it == status) continue;
    map_.insert(id, status);
    changedAny = true;
  }
  // Signalled once after the loop, so a listener that reads the map sees the complete merge. If an
  // id occurs twice, its later record wins.
  if (changedAny) Q_EMIT changed();
}

void InProcessPresenceSource::setStatus(const QString& userId, S status) {
  const auto it = map_.find(userId);
  if (it != map_.end() && *it == status) return;
  map_.insert(userId, status);
  Q_EMIT changed();
}

void InProcessPresenceSource::clear() {
  if (map_.isEmpty()) return;
  map_.clear();
  Q_EMIT changed();
}

}  // namespace contacts
