/*
 * Converts a campaign to and from its JSON form, one key at a time. fromJson leans on the
 * json_read helpers for kinds and required keys and on readTime for the parsed date-times, and the
 * first value that does not fit ends the read with an exception. The key names are spelt out
 * separately in fromJson and toJson, and props() lists the fields once more, so a new field has to
 * be added in all three places.
 */
#include "entities/campaign.h"

#include "entities/json_read.h"
#include "entities/json_write.h"

namespace entities {

namespace {

namespace r = json_read;

// Optional here covers a missing text, not a bad one: without "updatedAt" the result is empty, but
// "updatedAt" holding "soon" throws just as it would for a required key.
std::optional<core::DateTime> readTime(const Json& j, std::string_view key, bool required) {
  const std::optional<QString> text = required ? std::optional<QString>(r::requiredText(j, key)) : r::text(j, key);
  if (!text) return std::nullopt;
  auto t = core::DateTime::tryParse(*text);
  if (!t) throw JsonTypeError("\"" + std::string(key) + "\": not a date-time: " + text->toStdString());
  return t;
}

}  // namespace

Campaign Campaign::fromJson(const Json& j) {
  // Filled as a local value, so a throw halfway leaves the caller without a partly read campaign.
  Campaign c;
  c.campaignId = r::text(j, "campaignId");
  c.campaignName = r::requiredText(j, "campaignName");
  c.groupId = r::text(j, "groupId");
  c.active = r::flag(j, "active");
  c.wrapUpTime = r::real(j, "wrapUpTime");
  c.maxBusyRetries = r::integer(j, "maxBusyRetries");
  c.maxNoAnswerRetries = r::integer(j, "maxNoAnswerRetries");
  c.maxVoicemailRetries = r::integer(j, "maxVoicemailRetries");
  c.maxRingingTime = r::real(j, "maxRingingTime");
  c.busyRetryInterval = r::real(j, "busyRetryInterval");
  c.voicemailRetryInterval = r::real(j, "voicemailRetryInterval");
  c.noAnswerRetryInterval = r::real(j, "noAnswerRetryInterval");
  c.ddi = r::text(j, "ddi");
  c.prioritizeUncalled = r::flag(j, "prioritizeUncalled");
  // The start and end dates stay text and are not parsed, so an unreadable one is not rejected
  // here, unlike the three times read below.
  c.startDate = r::text(j, "startDate");
  c.endDate = r::text(j, "endDate");
  c.description = r::text(j, "description");
  c.isDeleted = r::flag(j, "isDeleted");
  c.isDraft = r::flag(j, "isDraft");
  c.agentCount = r::integer(j, "agentCount");
  c.contactCount = r::integer(j, "contactCount");
  c.priority = r::integer(j, "priority");
  // Dereferencing is valid because readTime, when told the key is required, either returns a value
  // or throws. With false here, a campaign without "createdAt" would dereference an empty
  // optional.
  c.createdAt = *readTime(j, "createdAt", true);
  c.updatedAt = readTime(j, "updatedAt", false);
  c.deletedAt = readTime(j, "deletedAt", false);
  return c;
}

Json Campaign::toJson() const {
  using namespace json;
  Json o = Json::object();
  // An unset field still gets its key: a campaign without a groupId carries "groupId" as null, so
  // a reader must not take the presence of a key for a value.
  put(o, "campaignId", text(campaignId));
  put(o, "campaignName", text(campaignName));
  put(o, "groupId", text(groupId));
  put(o, "active", plain(active));
  put(o, "wrapUpTime", plain(wrapUpTime));
  put(o, "maxBusyRetries", plain(maxBusyRetries));
  put(o, "maxNoAnswerRetries", plain(maxNoAnswerRetries));
  put(o, "maxVoicemailRetries", plain(maxVoicemailRetries));
  put(o, "maxRingingTime", plain(maxRingingTime));
  put(o, "busyRetryInterval", plain(busyRetryInterval));
  put(o, "voicemailRetryInterval", plain(voicemailRetryInterval));
  put(o, "noAnswerRetryInterval", plain(noAnswerRetryInterval));
  put(o, "ddi", text(ddi));
  put(o, "prioritizeUncalled", plain(prioritizeUncalled));
  put(o, "startDate", text(startDate));
  put(o, "endDate", text(endDate));
  put(o, "description", text(description));
  put(o, "isDeleted", plain(isDeleted));
  put(o, "isDraft", plain(isDraft));
  put(o, "agentCount", plain(agentCount));
  put(o, "contactCount", plain(contactCount));
  put(o, "priority", plain(priority));
  put(o, "createdAt", time(createdAt));
  put(o, "updatedAt", time(updatedAt));
  put(o, "deletedAt", time(deletedAt));
  return o;
}

}  // namespace entities
