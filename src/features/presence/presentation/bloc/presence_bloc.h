#pragma once
// The presence of the company's users, by user id, for the whole session. Fed by the
// lists of statuses the colleague list fetches (UpdatePresenceList) and by the pushed
// presence changes; a pushed change of the signed-in user's own status is handed to
// the user session as well, which shows it without asking the server.
//
// The map is implicitly shared: every change copies it once, so a screen never sees a
// half-applied list and holding a state costs nothing.

#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "bloc/user_state.h"
#include "core/bloc/bloc.h"
#include "features/contacts/domain/presence_source.h"
#include "graphql/schema_types.h"

namespace bloc {
class UserBloc;
}
namespace managers {
class SubscriptionManager;
}

namespace presence {

struct PresenceState {
  QHash<QString, bloc::UserPresenceStatusEnum> presences;
  friend bool operator==(const PresenceState&, const PresenceState&) = default;
};

struct UpdatePresenceList {
  std::vector<graphql::UserPresenceStatus> statuses;
};
struct PresenceUpdated {
  graphql::ExternalPresenceSubscriptionFragment record;
};

struct PresenceBlocPorts {
  // The signed-in user's id as the local database stores it (the program's when unset).
  std::function<std::optional<QString>()> storedUserId;
  // Receives the own pushed status (UpdateUserPresenceEvent to the application's
  // UserBloc when unset).
  std::function<void(graphql::UserPresenceStatusEnum)> updateOwnPresence;
  // The presence stream's source (the process's SubscriptionManager when unset).
  managers::SubscriptionManager* subscriptions = nullptr;
};

class PresenceBloc;

// The colleague screens' view of the map (the contacts' PresenceSource), kept by the bloc.
class PresenceBlocSource : public contacts::PresenceSource {
  Q_OBJECT
 public:
  explicit PresenceBlocSource(PresenceBloc& bloc);
  std::optional<entities::TeammatePresenceStatus> statusOf(const QString& userId) const override;
  void updatePresenceList(const std::vector<graphql::UserPresenceStatus>& statuses) override;

 private:
  friend class PresenceBloc;
  PresenceBloc& bloc_;
};

class PresenceBloc : public core::bloc::Bloc<PresenceState> {
 public:
  explicit PresenceBloc(bloc::UserBloc* user, PresenceBlocPorts ports = {}, QObject* parent = nullptr);
  ~PresenceBloc() override;

  // NONE for a user the map lacks.
  bloc::UserPresenceStatusEnum statusOf(const QString& userId) const;
  contacts::PresenceSource& source() { return source_; }
  // Sign-out: the next user starts without the last one's map.
  void clear();

  // The one mapping of the schema's status to the screens' (available, busy, offline;
  // everything else NONE).
  static bloc::UserPresenceStatusEnum mapped(graphql::UserPresenceStatusEnum status);

 protected:
  void onClose() override;

 private:
  void onPresenceUpdated(const PresenceUpdated& e);
  void onUpdatePresenceUserList(const UpdatePresenceList& e);
  void publish(QHash<QString, bloc::UserPresenceStatusEnum> next);

  QPointer<bloc::UserBloc> user_;
  PresenceBlocPorts ports_;
  PresenceBlocSource source_;
  QMetaObject::Connection stream_;
};

// The teammates' form of a status (the same four values).
entities::TeammatePresenceStatus teammateStatus(bloc::UserPresenceStatusEnum status);

}  // namespace presence
