#pragma once
// Who is available: a map from user id to presence status that the colleague list and
// the presence dots read, changed by presence answers (UpdatePresenceList) and, in the
// program, by the presence subscription. The presence state holder implements it when
// it lands; until then InProcessPresenceSource keeps the map.

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "entities/teammate.h"
#include "graphql/schema_types.h"

namespace contacts {

class PresenceSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The status held for that user id; none when the map has no entry.
  virtual std::optional<entities::TeammatePresenceStatus> statusOf(const QString& userId) const = 0;
  // Merges the records into the map (UpdatePresenceList).
  virtual void updatePresenceList(const std::vector<graphql::UserPresenceStatus>& statuses) = 0;

 Q_SIGNALS:
  // The map changed; a merge that changes no entry does not signal.
  void changed();
};

// available gives AVAILABLE, busy BUSY, offline OFFLINE, anything else NONE.
entities::TeammatePresenceStatus statusOfPresence(graphql::UserPresenceStatusEnum status);
// The user a presence record is about: its userId, or its id when it has none.
QString userIdOfPresence(const graphql::UserPresenceStatus& record);

class InProcessPresenceSource : public PresenceSource {
  Q_OBJECT
 public:
  using PresenceSource::PresenceSource;
  std::optional<entities::TeammatePresenceStatus> statusOf(const QString& userId) const override;
  void updatePresenceList(const std::vector<graphql::UserPresenceStatus>& statuses) override;
  // One pushed change: the user's status set.
  void setStatus(const QString& userId, entities::TeammatePresenceStatus status);
  void clear();

 private:
  QHash<QString, entities::TeammatePresenceStatus> map_;
};

}  // namespace contacts
