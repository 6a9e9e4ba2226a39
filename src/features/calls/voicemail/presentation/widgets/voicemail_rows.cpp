/*
 * Turns voicemails into what the list shows: day groups, a row's header texts, the participant
 * Call dials and the decision to ask for a further page. The functions keep no state and work from
 * their arguments, though callParticipant also reads the clock. Creation times pass through
 * toLocal before a day, year or hour is taken from them, so grouping and row texts follow the
 * local time zone.
 */
#include "features/calls/voicemail/presentation/widgets/voicemail_rows.h"

#include "entities/contact.h"
#include "entities/teammate.h"
#include "models/participant.h"
#include "utils/date_pattern.h"
#include "utils/phone_number_formatter.h"

#include <algorithm>

namespace voicemail::rows {

namespace {
bool newerFirst(const entities::Voicemail& a, const entities::Voicemail& b) {
  return b.createdAt.microsecondsSinceEpoch() < a.createdAt.microsecondsSinceEpoch();
}
}  // namespace

// Sorting first makes each day first appear at its newest voicemail, so the groups come out newest
// day first. The formatted label is the key, and its year keeps Dec 18, 2025 apart from Dec 18,
// 2026.
std::vector<DayGroup> groupByDay(const std::vector<entities::Voicemail>& voicemails) {
  std::vector<entities::Voicemail> sorted = voicemails;
  std::stable_sort(sorted.begin(), sorted.end(), newerFirst);
  std::vector<DayGroup> groups;
  for (const entities::Voicemail& v : sorted) {
    const QString day = utils::formatDate(v.createdAt.toLocal(), u"MMM d, y");
    auto it = std::find_if(groups.begin(), groups.end(), [&](const DayGroup& g) { return g.day == day; });
    if (it == groups.end()) groups.push_back(DayGroup{day, {v}});
    else it->voicemails.push_back(v);
  }
  for (DayGroup& g : groups) std::stable_sort(g.voicemails.begin(), g.voicemails.end(), newerFirst);
  return groups;
}

QString displayName(const entities::Voicemail& v) {
  if (v.contactMapping && !v.contactMapping->contactName.value_or(QString()).isEmpty()) return *v.contactMapping->contactName;
  if (!v.callerIdName.value_or(QString()).isEmpty()) return *v.callerIdName;
  return QStringLiteral("Unknown");
}

QString displayNumber(const entities::Voicemail& v) {
  return utils::PhoneNumberFormatter::formatStaticPhoneNumber(v.callerId.value_or(QString()));
}

QString dateText(const core::DateTime& createdAt, const core::DateTime& now) {
  const core::DateTime local = createdAt.toLocal();
  // Both years are local: a voicemail from Dec 31, 2025 read on Jan 1, 2026 shows its year, though
  // it is a day old.
  return utils::formatDate(local, local.year() == now.toLocal().year() ? u"MMM d" : u"MMM d, y");
}

QString timeText(const core::DateTime& createdAt) { return utils::formatDate(createdAt.toLocal(), utils::kHourMinuteSkeleton); }

std::optional<Json> callParticipant(const entities::Voicemail& v) {
  if (!v.number) return std::nullopt;
  const entities::NameParts name = v.getContactName();
  const QString callerId = v.callerId.value_or(QString());
  if (v.contactMapping && v.callerId) {
    entities::Contact c;
    c.id = v.contactMapping->contactId.value_or(QString());
    c.firstName = name.firstName;
    c.lastName = name.lastName;
    c.phoneNumbers = {callerId};
    return models::Participant::makeCallParticipant(c);
  }
  // The length of number picks the kind, while callerId is what gets dialled: "1042" has 4
  // characters and falls through to the teammate below.
  if (v.number->size() >= 8) {
    Json m = Json::object();
    m["number"] = callerId.toStdString();
    m["firstName"] = name.firstName.toStdString();
    m["lastName"] = name.lastName.toStdString();
    return models::Participant::makeCallParticipant(m);
  }
  // The voicemail supplies only the names and the extension; the other fields get fixed values or
  // the present time.
  entities::Teammate t;
  t.id = QString();
  t.firstName = name.firstName;
  t.lastName = name.lastName;
  t.email = QString();
  t.role = QStringLiteral("agent");
  t.extension = callerId;
  t.createdAt = core::DateTime::now();
  t.updatedAt = core::DateTime::now();
  t.presenceStatus = entities::TeammatePresenceStatus::NONE;
  return models::Participant::makeCallParticipant(t);
}

bool shouldLoadMore(int distance, bool triggered, bool hasNextPage, bool isLoadingMore) {
  // The edge counts: 300 pixels can ask, 301 cannot.
  return distance <= kLoadMoreWithin && !triggered && hasNextPage && !isLoadingMore;
}

}  // namespace voicemail::rows
