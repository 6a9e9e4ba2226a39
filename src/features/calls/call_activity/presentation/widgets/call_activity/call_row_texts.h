#pragma once
// What a history row shows and does, apart from drawing: the avatars' initials, the
// direction icon with its accessible name, the time and duration texts, the day
// headers, the participant a call-back dials and the entries of a row's menu.

#include "core/json.h"
#include "entities/call.h"
#include "entities/queue_call.h"

#include <QString>
#include <vector>

namespace call_activity::rows {

// The initials of a name (split at single blanks, the first letters of the first two
// pieces, upper case); an empty name gives "U". The caller variant also gives "U"
// when the result is empty (a name that begins with a blank).
QString formatCallerShortName(const QString& name);
QString formatCalleeShortName(const QString& name);

struct IconText {
  QString asset;
  QString accessibleName;
  friend bool operator==(const IconText&, const IconText&) = default;
};
IconText directionIcon(const entities::Call& call);
IconText directionIcon(const entities::QueueCall& call);

// "Duration " and the length as mm:ss, or hh:mm:ss from one hour on; absent, negative
// or not finite counts as 0.
QString durationText(const std::optional<double>& seconds);
QString durationText(const entities::Call& call);
QString durationText(const entities::QueueCall& call);
// "(Waiting mm:ss)" of an abandoned queue call (after the red "Abandoned ").
QString waitingText(const entities::QueueCall& call);
// The local hour and minute ("3:05 pm"); empty without a time.
QString timeText(const std::optional<core::DateTime>& createdAt);

// The local calendar day of a time (0 without one), to tell when a header is due.
qint64 dayKey(const std::optional<core::DateTime>& createdAt);
// "Today", else the month's full name and the two-digit day ("March 05"); empty
// without a time.
QString dayHeaderText(const std::optional<core::DateTime>& createdAt);

// The participant a row's call button hands to the call state holder.
Json callBackParticipant(const entities::Call& call);
Json callBackParticipant(const entities::QueueCall& call);

// The other party's number, as a row copies or messages it (empty when absent).
QString otherNumber(const entities::Call& call);

struct MenuEntry {
  int value;
  QString text;
  QString icon;
  QString accessibleName;
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};
// The own-call menu for a looked-up contact type.
std::vector<MenuEntry> getPopupMenuItems(const entities::Call& call, const QString& contactType,
                                         bool allowNewEntityForUnknownNumber);
// The queue-call menu: always the same three entries.
std::vector<MenuEntry> queueMenuItems();
// Whether opening an own call's menu looks the contact's type up (a mapping with an id).
bool menuLooksUpType(const entities::Call& call);

// The argument maps of the details route.
Json detailsArguments(const entities::Call& call, const QString& contactType);
Json detailsArguments(const entities::QueueCall& call);

}  // namespace call_activity::rows
