/*
 * Reads and writes a campaign call's JSON form, strict about the required keys and lenient about
 * the start time. Optional fields that are unset are left out of the output rather than written as
 * null, and the start time goes out through defaultText, not in the ISO form.
 */
#include "entities/campaign_call.h"

#include "entities/json_read.h"
#include "entities/json_write.h"

namespace campaigns {

namespace jr = entities::json_read;
namespace jw = entities::json;

namespace {

// The date-time's default text: the ISO form with a blank in place of the "T".
QString defaultText(const core::DateTime& d) {
  // Only the first "T" is replaced, the one between date and time: "yyyy-MM-ddTHH:mm" becomes
  // "yyyy-MM-dd HH:mm". The check for a found position keeps a text without "T" from being indexed
  // at -1.
  QString s = d.toIso8601String();
  const qsizetype t = s.indexOf(u'T');
  if (t >= 0) s[t] = u' ';
  return s;
}

}  // namespace

CampaignCall CampaignCall::fromJson(const Json& json) {
  // Checked first so that a list or a bare value is reported as the wrong kind of call, not as a
  // missing "callId".
  if (!json.is_object()) jr::wrongKind("campaign call", "an object", json);
  CampaignCall c;
  c.callId = jr::requiredText(json, "callId");
  c.contactId = jr::requiredText(json, "contactId");
  c.contactName = jr::requiredText(json, "contactName");
  c.contactPrimaryNumber = jr::requiredText(json, "contactPrimaryNumber");
  c.contactGroupId = jr::requiredText(json, "contactGroupId");
  c.userId = jr::requiredText(json, "userId");
  c.userName = jr::text(json, "userName");
  c.userDefaultOutboundCallerId = jr::text(json, "userDefaultOutboundCallerId");
  c.dialledAt = jr::requiredText(json, "dialledAt");
  c.outcome = jr::requiredText(json, "outcome");
  // The member's default of 0 is no fallback: a missing duration fails the read.
  c.duration = jr::requiredInteger(json, "duration");
  c.campaignDDI = jr::text(json, "campaignDDI");
  c.phoneType = jr::text(json, "phoneType");
  // Read leniently: a value that is not a date (or not text) leaves the call without a start.
  const Json* at = jr::find(json, "eventDateTime");
  // The kind is tested before the text is taken, so a number here is passed over without an error.
  if (at && at->is_string()) c.eventDateTime = core::DateTime::tryParse(core::qstr(*at));
  return c;
}

Json CampaignCall::toJson() const {
  Json o = Json::object();
  jw::put(o, "callId", jw::text(callId));
  jw::put(o, "contactId", jw::text(contactId));
  jw::put(o, "contactName", jw::text(contactName));
  jw::put(o, "contactPrimaryNumber", jw::text(contactPrimaryNumber));
  jw::put(o, "contactGroupId", jw::text(contactGroupId));
  jw::put(o, "userId", jw::text(userId));
  jw::putIf(o, "userName", userName);
  jw::putIf(o, "userDefaultOutboundCallerId", userDefaultOutboundCallerId);
  jw::put(o, "dialledAt", jw::text(dialledAt));
  jw::put(o, "outcome", jw::text(outcome));
  jw::put(o, "duration", Json(duration));
  jw::putIf(o, "campaignDDI", campaignDDI);
  jw::putIf(o, "phoneType", phoneType);
  if (eventDateTime) jw::put(o, "eventDateTime", jw::text(defaultText(*eventDateTime)));
  return o;
}

}  // namespace campaigns
