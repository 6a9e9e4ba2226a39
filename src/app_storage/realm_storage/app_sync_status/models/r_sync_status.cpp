#include "app_storage/realm_storage/app_sync_status/models/r_sync_status.h"

namespace app_storage {

using object_db::ClassSchema;
using object_db::Property;

const ClassSchema& RSyncStatus::schema() {
  static const ClassSchema s(QStringLiteral("RSyncStatus"), ClassSchema::Kind::TopLevel,
                             {Property::text(QStringLiteral("id")).asPrimaryKey(),
                              Property::boolean(QStringLiteral("isContactSyncedOnce")).asOptional(),
                              Property::boolean(QStringLiteral("isTeammateSyncedOnce")).asOptional(),
                              Property::boolean(QStringLiteral("isCallSyncedOnce")).asOptional(),
                              Property::boolean(QStringLiteral("isQueueCallSyncedOnce")).asOptional(),
                              Property::boolean(QStringLiteral("isVoicemailSyncedOnce")).asOptional(),
                              Property::boolean(QStringLiteral("isTeamSyncedOnce")).asOptional(),
                              Property::text(QStringLiteral("contactLastSyncTimestamp")).asOptional(),
                              Property::text(QStringLiteral("callLastSyncTimestamp")).asOptional(),
                              Property::text(QStringLiteral("queueCallLastSyncTimestamp")).asOptional(),
                              Property::text(QStringLiteral("teammateLastSyncTimestamp")).asOptional(),
                              Property::text(QStringLiteral("voicemailLastSyncTimestamp")).asOptional(),
                              Property::text(QStringLiteral("teamLastSyncTimestamp")).asOptional()});
  return s;
}

RSyncStatus::RSyncStatus(const QString& id, const Fields& f) : object_(schema()) {
  object_.set(u"id", id);
  object_.set(u"isContactSyncedOnce", f.isContactSyncedOnce);
  object_.set(u"isTeammateSyncedOnce", f.isTeammateSyncedOnce);
  object_.set(u"isCallSyncedOnce", f.isCallSyncedOnce);
  object_.set(u"isQueueCallSyncedOnce", f.isQueueCallSyncedOnce);
  object_.set(u"isVoicemailSyncedOnce", f.isVoicemailSyncedOnce);
  object_.set(u"isTeamSyncedOnce", f.isTeamSyncedOnce);
  object_.set(u"contactLastSyncTimestamp", f.contactLastSyncTimestamp);
  object_.set(u"callLastSyncTimestamp", f.callLastSyncTimestamp);
  object_.set(u"queueCallLastSyncTimestamp", f.queueCallLastSyncTimestamp);
  object_.set(u"teammateLastSyncTimestamp", f.teammateLastSyncTimestamp);
  object_.set(u"voicemailLastSyncTimestamp", f.voicemailLastSyncTimestamp);
  object_.set(u"teamLastSyncTimestamp", f.teamLastSyncTimestamp);
}

RSyncStatus::RSyncStatus(object_db::Object object) : object_(std::move(object)) {}

QString RSyncStatus::id() const { return object_.text(u"id").value_or(QString()); }

RSyncStatus::Fields RSyncStatus::fields() const {
  return Fields{isContactSyncedOnce(),      isTeammateSyncedOnce(),    isCallSyncedOnce(),
                isQueueCallSyncedOnce(),    isVoicemailSyncedOnce(),   isTeamSyncedOnce(),
                contactLastSyncTimestamp(), callLastSyncTimestamp(),   queueCallLastSyncTimestamp(),
                teammateLastSyncTimestamp(), voicemailLastSyncTimestamp(), teamLastSyncTimestamp()};
}

RSyncStatus RSyncStatus::copyWith(const Changes& c) const {
  const Fields mine = fields();
  auto pick = [](const auto& given, const auto& own) { return given ? given : own; };
  return RSyncStatus(c.id.value_or(id()),
                     Fields{pick(c.isContactSyncedOnce, mine.isContactSyncedOnce),
                            pick(c.isTeammateSyncedOnce, mine.isTeammateSyncedOnce),
                            pick(c.isCallSyncedOnce, mine.isCallSyncedOnce),
                            pick(c.isQueueCallSyncedOnce, mine.isQueueCallSyncedOnce),
                            pick(c.isVoicemailSyncedOnce, mine.isVoicemailSyncedOnce),
                            pick(c.isTeamSyncedOnce, mine.isTeamSyncedOnce),
                            pick(c.contactLastSyncTimestamp, mine.contactLastSyncTimestamp),
                            pick(c.callLastSyncTimestamp, mine.callLastSyncTimestamp),
                            pick(c.queueCallLastSyncTimestamp, mine.queueCallLastSyncTimestamp),
                            pick(c.teammateLastSyncTimestamp, mine.teammateLastSyncTimestamp),
                            pick(c.voicemailLastSyncTimestamp, mine.voicemailLastSyncTimestamp),
                            pick(c.teamLastSyncTimestamp, mine.teamLastSyncTimestamp)});
}

}  // namespace app_storage
