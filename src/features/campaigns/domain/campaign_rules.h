#pragma once
// The rules the campaign screens draw by: initials, the call timer's text, a call's
// status, which controls a role sees on a campaign, the filter sheet's status choices
// and what Apply sends, and the calendar's period.
//
// Role rules decide only what is offered; the back end enforces who may act.

#include "core/time/date_time.h"
#include "entities/campaign.h"
#include "features/campaigns/presentation/bloc/campaign_state.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace campaigns {

// Initials of whole characters: one word gives its first two, more words the first of
// each of the first two (an empty word gives nothing), in capitals. The list trims
// the name first; the tiles take it as it is.
QString initials(const QString& name, bool trim);

// "1m 05s", "01h 2m 05s", "0m 00s": the seconds of a day; a negative count (an answer
// time in the future) reads as 0.
QString callDurationFormat(qint64 seconds);

enum class CampaignCallStatus { done, failed, ongoing, upcoming };
CampaignCallStatus outcomeToStatus(const QString& outcome);

// "polycom" or "yealink" in any letter case.
bool isDeskPhoneCall(const std::optional<QString>& phoneType);

// Start: not a draft, an "ADMIN" or "SUPERVISOR", both dates readable, not active, and
// now strictly between them. Stop: an "ADMIN" or "SUPERVISOR" and active.
bool isStartCampaignButtonVisible(const entities::Campaign& c, const QString& role, const core::DateTime& now);
bool isStopCampaignButtonVisible(const entities::Campaign& c, const QString& role);

// The counts beside a campaign's badge, by role; "" for a role that sees none.
QString campaignCounts(const entities::Campaign& c, bool isAgent, bool isAdminOrSupervisor);

// The filter sheet's statuses, in the order offered.
inline const QStringList& statusOptions() {
  static const QStringList options{QStringLiteral("All"), QStringLiteral("Draft"), QStringLiteral("Active"),
                                   QStringLiteral("Inactive")};
  return options;
}
// The selection after choosing an option from the drop-down.
QStringList chooseStatus(QStringList selection, const QString& option);
// The selection after deleting a chip.
QStringList deleteStatus(QStringList selection, const QString& option);
// The chips a sheet opens with for the list's current filters.
QStringList statusesOf(const CampaignFilters& f);
// What Apply sends: isAll, isActive and isDraft from the selection, the search kept,
// and the period.
CampaignFilters filtersToApply(const QStringList& selection, const std::optional<QString>& search,
                               const std::optional<core::DateTime>& rangeStart,
                               const std::optional<core::DateTime>& rangeEnd);

// The calendar's period as the user clicks days: the first click starts it, a click on
// or after its start ends it, an earlier click starts again. The ends are local: the
// start at midnight of the first day, the end at 23:59:59 of the last.
class RangeSelection {
 public:
  void click(QDate day);
  void clear() { first_.reset(), last_.reset(); }
  std::optional<QDate> firstDay() const { return first_; }
  std::optional<QDate> lastDay() const { return last_; }
  std::optional<core::DateTime> rangeStart() const;
  std::optional<core::DateTime> rangeEnd() const;
  void set(std::optional<QDate> first, std::optional<QDate> last) { first_ = first, last_ = last; }

 private:
  std::optional<QDate> first_;
  std::optional<QDate> last_;
};

}  // namespace campaigns
