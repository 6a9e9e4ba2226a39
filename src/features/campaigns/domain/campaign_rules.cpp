/*
 * Computes what the campaign screens show and offer from values handed in; only RangeSelection
 * keeps state, the two clicked days. The filter sheet's path is a circle: statusesOf turns the
 * current filters into chips, chooseStatus and deleteStatus edit them, and filtersToApply turns
 * the result, with the search and the period, back into filters. The Start rule takes the time as
 * an argument, so its answer holds only for that moment.
 */
#include "features/campaigns/domain/campaign_rules.h"

#include <QStringList>

namespace campaigns {

namespace {

// The first n characters (code points, never half a surrogate pair) of a word.
QString leading(const QString& word, qsizetype n) {
  const QList<uint> points = word.toUcs4();
  QString out;
  for (qsizetype i = 0; i < points.size() && i < n; ++i) {
    const char32_t c = static_cast<char32_t>(points[i]);
    out += QString::fromUcs4(&c, 1);
  }
  return out;
}

bool managerRole(const QString& role) { return role == u"ADMIN" || role == u"SUPERVISOR"; }

}  // namespace

QString initials(const QString& name, bool trim) {
  const QString text = trim ? name.trimmed() : name;
  if (text.isEmpty()) return {};
  // split keeps empty parts, so a leading or doubled space makes an empty word: " Ann Lee" gives
  // "A" untrimmed and "AL" trimmed.
  const QStringList words = text.split(u' ');
  if (words.size() == 1) return leading(words[0], 2).toUpper();
  return (leading(words[0], 1) + leading(words[1], 1)).toUpper();
}

QString callDurationFormat(qint64 seconds) {
  // Whole days drop out: 90061 leaves 3661, shown as "01h 1m 01s". The clamp comes first because %
  // keeps the sign of a negative count.
  const qint64 s = std::max<qint64>(seconds, 0) % 86400;
  const qint64 h = s / 3600, m = (s % 3600) / 60, c = s % 60;
  QStringList parts;
  if (h != 0) parts << QStringLiteral("%1h").arg(h, 2, 10, QLatin1Char('0'));
  parts << QStringLiteral("%1m").arg(m);
  parts << QStringLiteral("%1s").arg(c, 2, 10, QLatin1Char('0'));
  return parts.join(u' ');
}

CampaignCallStatus outcomeToStatus(const QString& outcome) {
  const QString o = outcome.toLower();
  if (o == u"in progress") return CampaignCallStatus::ongoing;
  if (o == u"upcoming") return CampaignCallStatus::upcoming;
  if (o == u"call answered") return CampaignCallStatus::done;
  return CampaignCallStatus::failed;  // "no answer", "time out", "agent unavailable" and anything else
}

bool isDeskPhoneCall(const std::optional<QString>& phoneType) {
  if (!phoneType) return false;
  return phoneType->compare(u"polycom", Qt::CaseInsensitive) == 0 || phoneType->compare(u"yealink", Qt::CaseInsensitive) == 0;
}

bool isStartCampaignButtonVisible(const entities::Campaign& c, const QString& role, const core::DateTime& now) {
  if (c.isDraft == true || !managerRole(role) || c.active == true) return false;
  if (!c.startDate || !c.endDate) return false;
  const auto start = core::DateTime::tryParse(*c.startDate);
  const auto end = core::DateTime::tryParse(*c.endDate);
  if (!start || !end) return false;
  return now.isAfter(*start) && now.isBefore(*end);
}

bool isStopCampaignButtonVisible(const entities::Campaign& c, const QString& role) {
  return managerRole(role) && c.active == true;
}

QString campaignCounts(const entities::Campaign& c, bool isAgent, bool isAdminOrSupervisor) {
  const QString contacts = QString::number(c.contactCount.value_or(0)) + QStringLiteral(" Contacts");
  // Tested first, so with both flags set only the contacts show.
  if (isAgent) return contacts;
  if (isAdminOrSupervisor) return QString::number(c.agentCount.value_or(0)) + QStringLiteral(" Agents | ") + contacts;
  return {};
}

QStringList chooseStatus(QStringList selection, const QString& option) {
  // With two statuses held, a third completes the set: Draft and Active plus Inactive give all
  // four options, "All" included.
  if (option == statusOptions().first() || selection.size() == 2) return statusOptions();
  if (!selection.contains(option)) selection << option;
  return selection;
}

QStringList deleteStatus(QStringList selection, const QString& option) {
  if (option == statusOptions().first()) return {};
  selection.removeAll(option);
  // "All" stands only beside the three others: deleting Draft from the full four leaves three, so
  // "All" goes too and Active and Inactive remain.
  if (selection.size() < 4) selection.removeAll(statusOptions().first());
  return selection;
}

QStringList statusesOf(const CampaignFilters& f) {
  if (f.isAll == true) return statusOptions();
  QStringList out;
  if (f.isDraft == true) out << QStringLiteral("Draft");
  if (f.isActive == true) out << QStringLiteral("Active");
  if (f.isActive == false) out << QStringLiteral("Inactive");
  return out;
}

CampaignFilters filtersToApply(const QStringList& selection, const std::optional<QString>& search,
                               const std::optional<core::DateTime>& rangeStart,
                               const std::optional<core::DateTime>& rangeEnd) {
  CampaignFilters f;
  const bool all = selection.contains(u"All"), active = selection.contains(u"Active"),
             inactive = selection.contains(u"Inactive"), draft = selection.contains(u"Draft");
  if (all) {
    f.isAll = true;
  } else if (active && inactive) {
    // A single flag cannot ask for both, so isActive is not assigned in this branch.
    f.isAll = false;
    f.isDraft = false;
  } else if (inactive) {
    f.isAll = false;
    f.isActive = false;
    if (draft) f.isDraft = true;
  } else {
    // An empty selection lands here too and assigns neither flag. Apart from isAll it then matches
    // the "All" case, and queryOf in the bloc does not send isAll.
    f.isAll = false;
    if (active) f.isActive = true;
    if (draft) f.isDraft = true;
  }
  f.search = search;
  f.startDate = rangeStart;
  f.endDate = rangeEnd;
  return f;
}

void RangeSelection::click(QDate day) {
  // Clicks on the 10th, 15th and 20th give a start of 10, then 10 to 15, then a new period from
  // 20, since a finished one is not extended. Clicking the same day twice gives a one-day period.
  // The !first_ test must come first, as *first_ may only be read when set.
  if (!first_ || last_ || day < *first_) {
    first_ = day;
    last_.reset();
    return;
  }
  last_ = day;
}

std::optional<core::DateTime> RangeSelection::rangeStart() const {
  if (!first_) return std::nullopt;
  return core::DateTime::local(first_->year(), first_->month(), first_->day());
}

std::optional<core::DateTime> RangeSelection::rangeEnd() const {
  // After a single click rangeStart has a value and this has none, so the period has no end yet.
  if (!last_) return std::nullopt;
  return core::DateTime::local(last_->year(), last_->month(), last_->day(), 23, 59, 59);
}

}  // namespace campaigns
