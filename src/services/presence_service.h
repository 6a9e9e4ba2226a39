#pragma once
// Presence of colleagues (read in parts of at most ten ids, one part after the
// other) and the signed-in user's own status.

#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <vector>

namespace services {

class PresenceService {
 public:
  static constexpr int kPartSize = 10;

  // Every part's statuses in order; a failed part gives none. Empty while signed out.
  QCoro::Task<std::vector<graphql::UserPresenceStatus>> queryUserPresencesStatus(QStringList userIds);
  // One request; empty on failure (an UNAUTHORIZED failure also starts a token refresh).
  QCoro::Task<std::vector<graphql::UserPresenceStatus>> queryUserPresencesStatusPart(QStringList userIds);
  // The answer's success; false on failure or while signed out.
  QCoro::Task<bool> updateUserPresenceStatus(graphql::InputUpdateUserPresenceStatusInput input);
};

}  // namespace services
