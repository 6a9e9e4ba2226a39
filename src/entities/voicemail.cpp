/*
 * Supplies a voicemail's JSON writer from its field list, the mapped contact's name, and a
 * one-line text form of a sync page.
 */
#include "entities/voicemail.h"


namespace entities {

KQ_ENTITY_TO_JSON(Voicemail, KQ_VOICEMAIL_FIELDS)

NameParts Voicemail::getContactName() const {
  // A missing mapping is handled like a mapping without a name.
  return splitDisplayName(contactMapping ? contactMapping->contactName : std::nullopt);
}

QString VoicemailSyncResult::toString() const {
  return QStringLiteral("VoicemailSyncResult(voicemails: ") + QString::number(voicemails.size()) +
         QStringLiteral(", nextCursor: ") + nextCursor.value_or(QStringLiteral("null")) + QStringLiteral(", hasMore: ") +
         (hasMore ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

}  // namespace entities
