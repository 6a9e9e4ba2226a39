/*
 * Keeps one map from user id to presence status and turns two kinds of event into new versions of
 * it: lists handed in through PresenceBlocSource and single changes pushed by the subscription
 * manager. Both handlers write into a copy of the current map and give it to publish, which emits
 * the state and then signals the source's listeners; when no entry differs they publish nothing. A
 * pushed record about the signed-in user also goes on to the user session.
 */
#include "features/presence/presentation/bloc/presence_bloc.h"

#include "app_storage/storage_console.h"
#include "bloc/user_bloc.h"
#include "managers/subscription/subscription_manager.h"

namespace presence {

using bloc::UserPresenceStatusEnum;

namespace {
QString statusName(const std::optional<graphql::UserPresenceStatusEnum>& s) {
  return s ? QString::fromUtf8(graphql::enumName(*s).data()) : QStringLiteral("null");
}
}  // namespace

entities::TeammatePresenceStatus teammateStatus(UserPresenceStatusEnum s) {
  switch (s) {
    case UserPresenceStatusEnum::AVAILABLE: return entities::TeammatePresenceStatus::AVAILABLE;
    case UserPresenceStatusEnum::BUSY: return entities::TeammatePresenceStatus::BUSY;
    case UserPresenceStatusEnum::OFFLINE: return entities::TeammatePresenceStatus::OFFLINE;
    case UserPresenceStatusEnum::NONE: break;
  }
  return entities::TeammatePresenceStatus::NONE;
}

PresenceBlocSource::PresenceBlocSource(PresenceBloc& bloc) : bloc_(bloc) {}

std::optional<entities::TeammatePresenceStatus> PresenceBlocSource::statusOf(const QString& userId) const {
  const auto& map = bloc_.state().presences;
  const auto it = map.constFind(userId);
  // An id the map lacks gives nullopt, while an id stored with NONE gives the value NONE, so a
  // caller can tell the two apart.
  if (it == map.constEnd()) return std::nullopt;
  return teammateStatus(*it);
}

void PresenceBlocSource::updatePresenceList(const std::vector<graphql::UserPresenceStatus>& statuses) {
  bloc_.add(UpdatePresenceList{statuses});
}

PresenceBloc::PresenceBloc(bloc::UserBloc* user, PresenceBlocPorts ports, QObject* parent)
    : core::bloc::Bloc<PresenceState>(PresenceState{}, parent), user_(user), ports_(std::move(ports)), source_(*this) {
  on<PresenceUpdated>([this](const PresenceUpdated& e) { onPresenceUpdated(e); });
  on<UpdatePresenceList>([this](const UpdatePresenceList& e) { onUpdatePresenceUserList(e); });
  managers::SubscriptionManager* subs = ports_.subscriptions ? ports_.subscriptions : &managers::SubscriptionManager::instance();
  // The connection is kept so that onClose can stop pushed records while the object still exists.
  // The destructor disconnects again for a bloc that was not closed; a second disconnect does
  // nothing.
  stream_ = QObject::connect(subs, &managers::SubscriptionManager::presenceStream, this,
                             [this](const graphql::ExternalPresenceSubscriptionFragment& record) {
                               app_storage::console::print(QStringLiteral("[PresenceBloc] Received: ") +
                                                           record.userId.value_or(QStringLiteral("null")) +
                                                           QStringLiteral(" -> ") + statusName(record.status));
                               add(PresenceUpdated{record});
                             });
}

PresenceBloc::~PresenceBloc() { QObject::disconnect(stream_); }

void PresenceBloc::onClose() { QObject::disconnect(stream_); }

UserPresenceStatusEnum PresenceBloc::mapped(graphql::UserPresenceStatusEnum status) {
  return bloc::UserBloc::fromServerPresence(status);
}

UserPresenceStatusEnum PresenceBloc::statusOf(const QString& userId) const {
  return state().presences.value(userId, UserPresenceStatusEnum::NONE);
}

void PresenceBloc::clear() {
  // With nothing stored, neither a state nor a changed signal goes out.
  if (state().presences.isEmpty()) return;
  publish({});
}

// The order matters: a listener that asks the source on changed reads bloc_.state(), which must
// already hold the new map.
void PresenceBloc::publish(QHash<QString, UserPresenceStatusEnum> next) {
  emit(PresenceState{std::move(next)});
  Q_EMIT source_.changed();
}

void PresenceBloc::onPresenceUpdated(const PresenceUpdated& e) {
  const auto& r = e.record;
  if (!r.userId || r.userId->isEmpty() || !r.status) return;
  const std::optional<QString> own = ports_.storedUserId ? ports_.storedUserId()
                                     : user_                ? user_->storedUserId()
                                                            : std::nullopt;
  // Comes before the comparison with the map, so the session is told of its own status even when
  // the map already holds it, for example when BUSY is pushed twice.
  if (own && *own == *r.userId) {
    if (ports_.updateOwnPresence) ports_.updateOwnPresence(*r.status);
    else if (user_) user_->add(bloc::UpdateUserPresenceEvent{*r.status});
  }
  const UserPresenceStatusEnum status = mapped(*r.status);
  const auto& current = state().presences;
  if (const auto it = current.constFind(*r.userId); it != current.constEnd() && *it == status) return;
  QHash<QString, UserPresenceStatusEnum> next = current;
  next.insert(*r.userId, status);
  publish(std::move(next));
}

void PresenceBloc::onUpdatePresenceUserList(const UpdatePresenceList& e) {
  QHash<QString, UserPresenceStatusEnum> next = state().presences;
  bool changed = false;
  for (const auto& r : e.statuses) {
    const QString id = contacts::userIdOfPresence(r);
    if (id.isEmpty()) continue;
    const UserPresenceStatusEnum status = mapped(r.status);
    // Compared with the copy, not the state, so a later entry for the same id wins: a new user
    // listed as BUSY and then OFFLINE ends at OFFLINE, with one publish. Users the list omits keep
    // their status.
    const auto it = next.constFind(id);
    if (it != next.constEnd() && *it == status) continue;
    next.insert(id, status);
    changed = true;
  }
  // An unchanged map is no new state: nothing repaints.
  if (changed) publish(std::move(next));
}

}  // namespace presence
