#pragma once
// What the CALL PARTICIPANT and CALL INFORMATION cards show and dial, worked out from
// one call: names with their "Unknown" fall-backs, initials, numbers, the direction
// label, the queue and desk-phone lines and the participant records of a call back.

#include "core/json.h"
#include "entities/call.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace call_details::cards {

// "U" for an empty name or one with an empty word; else the first character of the
// first word and of the last ("Ann" gives "AA"). A character is a whole grapheme.
QString extractInitials(const QString& name);
// The first character of the first word and of the second (when there is one),
// upper-cased; "U" when the first word is empty.
QString formatCalleeShortName(const QString& name);
// "Null", "null", a name containing "null" or no name reads "Unknown".
QString knownName(const std::optional<QString>& name);

struct ParticipantTexts {
  QString name;
  QString numberLine;  // as shown, "Unknown" without a number
  QString calleePhone; // the call-back number (may be empty)
};
ParticipantTexts participantTexts(const entities::Call& call);

struct InformationTexts {
  QString heading;                      // "CALL INFORMATION"
  std::optional<QString> length;        // "01:05", none for a missed call
  std::optional<QString> direction;     // none for an abandoned queue call
  QString name;
  QString number;                       // shown (not formatted yet)
  bool queueNumber = false;             // the number is the queue's
  QString callBackNumber;
  QStringList lines;                    // under the card
};
InformationTexts informationTexts(const entities::Call& call);

// "mm:ss" under an hour, "HH:mm:ss" from an hour on.
QString lengthText(const entities::Call& call);

// The participant map of a call back from the participant card: a teammate for an
// internal call (none when the cleaned number is empty), else a contact.
std::optional<Json> participantCallBack(const entities::Call& call, const QString& calleePhone);
// From the information card: a contact for an internal call, else a teammate (none
// when the cleaned number is empty).
std::optional<Json> informationCallBack(const entities::Call& call, const QString& number);

}  // namespace call_details::cards
