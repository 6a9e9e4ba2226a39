/*
 * Converts products, phone numbers, call summaries and transcript paragraphs from their GraphQL
 * types into entity records. The small helpers settle how gaps are treated: presentTexts drops
 * null entries, wholeNumber drops text that is no number, and statusOf turns an empty name back
 * into an absent state. Each conversion reads only its argument and returns a new record.
 */
#include "graphql/conversions/user_records.h"

#include "entities/record_fields.h"
#include "graphql/conversions/call_conversions.h"

namespace conversions {

namespace {

// An absent list and a list holding only nulls both give an empty list, so callers cannot tell
// them apart.
QStringList presentTexts(const std::optional<std::vector<std::optional<QString>>>& list) {
  QStringList out;
  if (!list) return out;
  for (const auto& e : *list) {
    if (e) out.push_back(*e);
  }
  return out;
}

// The whole trimmed text must be a number that fits 64 bits: " 500 " gives 500, while "12.5", an
// empty text or one out of range gives an absent value.
std::optional<qint64> wholeNumber(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 v = text->trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A template, so that it accepts any source type with these national and international members. A
// part missing from the source stays absent in the result.
template <class A>
entities::Allowance allowance(const A& a) {
  entities::Allowance out;
  if (a.national) {
    out.national = entities::NationalAllowance{presentTexts(a.national->phoneNumberPrefixes),
                                               a.national->isAllowanceUnlimited,
                                               wholeNumber(a.national->allowanceValue)};
  }
  if (a.international) {
    out.international = entities::InternationalAllowance{presentTexts(a.international->callingCountryCodes),
                                                          a.international->isAllowanceUnlimited,
                                                          wholeNumber(a.international->allowanceValue)};
  }
  return out;
}

// enumNameText writes an absent enumeration as an empty text; this turns it back into an absent
// state, so no Status with an empty name is made.
std::optional<entities::Status> statusOf(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  return entities::Status{name};
}

}  // namespace

entities::Product productFromGraphql(const graphql::Product& p) {
  entities::Product out;
  out.id = p.id.value_or(QString());
  // The lambda is needed because a function template cannot be passed as an argument without
  // fixing its type; the lambda lets each call deduce it.
  entities::copyProductFields(p, out, [](const auto& a) { return allowance(a); });
  out.restrictionSet = presentTexts(p.restrictionSet);
  return out;
}

entities::PhoneNumber phoneNumberFromGraphql(const graphql::PhoneNumber& n) {
  entities::PhoneNumber out;
  out.id = n.id;
  out.number = n.number;
  out.routingType = enumNameText(std::optional(n.routingType));
  out.createdAt = n.createdAt;
  out.active = n.active;
  out.name = n.name.value_or(QString());
  out.routingLocationName = n.routingLocationName;
  out.updatedAt = n.updatedAt;
  // Guarded so that an unknown ownership stays absent and does not become an empty text.
  if (n.ownershipType) out.ownershipType = enumNameText(n.ownershipType);
  return out;
}

entities::HistoricalSummary summaryFromGraphql(const graphql::CallSummary& s) {
  entities::HistoricalSummary out;
  out.status = statusOf(enumNameText(s.status));
  out.summary = s.summary;
  if (s.contact) out.contact = historical_summary::Contact{s.contact->firstName, s.contact->lastName};
  if (s.agent) out.agent = historical_summary::Contact{s.agent->firstName, s.agent->lastName};
  out.kestrelioUserId = s.kestrelioUserId;
  out.id = s.id;
  out.direction = statusOf(enumNameText(s.direction));
  out.localCallerIdNumber = s.localCallerIdNumber;
  out.remoteCallerIdNumber = s.remoteCallerIdNumber;
  out.recordingId = s.recordingId;
  out.duration = s.duration;
  if (s.createdAt) out.createdAt = s.createdAt->toIso8601String();
  return out;
}

entities::TranscribedParagraph paragraphFromGraphql(const graphql::TranscribedParagraph& p) {
  entities::TranscribedParagraph out;
  out.end = p.end;
  out.start = p.start;
  out.speaker = p.speaker;
  out.numWords = p.num_words;
  if (p.sentences) {
    // Created before the loop, so a present but empty list stays present. Null sentences are kept
    // as empty slots, which preserves the positions of the others.
    out.sentences.emplace();
    for (const auto& s : *p.sentences) {
      if (s) {
        out.sentences->emplace_back(entities::TranscribedSentence{s->text});
      } else {
        out.sentences->emplace_back(std::nullopt);
      }
    }
  }
  return out;
}

}  // namespace conversions
