/*
 * Reads a call summary with its nested transcript from JSON and writes it back out as JSON.
 * Reading goes from the summary to its paragraphs and then their sentences, and a value of the
 * wrong kind at any level throws, so no half-read summary is returned. Missing and null values
 * both read as absent; the writers then either leave the key out or write null. The two directions
 * are not mirror images: paragraphs arrive as JSON text but leave as a list.
 */
#include "entities/historical_summary.h"

#include "entities/json_read.h"
#include "entities/json_write.h"

#include <cmath>

namespace entities {

namespace {

namespace r = json_read;
using json::put;

// Accepts whole and fractional numbers and drops the fraction: 2.9 gives 2 and -2.9 gives -2.
std::optional<qint64> truncated(const Json& j, std::string_view key) {
  const auto v = r::real(j, key);
  if (!v) return std::nullopt;
  // find can be dereferenced here because real returned a value, so the key is present and not
  // null.
  if (!std::isfinite(*v)) r::wrongKind(key, "a finite number", *r::find(j, key));
  return qint64(std::trunc(*v));
}

// Returns null for a missing or null key, which the callers turn into an absent value; the pointer
// refers into j.
const Json* object(const Json& j, std::string_view key) {
  const Json* v = r::find(j, key);
  if (v && !v->is_object()) r::wrongKind(key, "an object", *v);
  return v;
}

std::optional<Status> readStatus(const Json& j, std::string_view key) {
  const Json* v = object(j, key);
  if (!v) return std::nullopt;
  // An empty object gives a present Status without a value, which is later written as {"value":
  // null} and not left out.
  return Status{r::text(*v, "value")};
}

std::optional<historical_summary::Contact> person(const Json& j, std::string_view key) {
  const Json* v = object(j, key);
  if (!v) return std::nullopt;
  return historical_summary::Contact::fromJson(*v);
}

}  // namespace

TranscribedSentence TranscribedSentence::fromJson(const Json& j) {
  // Called only for their exception on a value that is not a number; the results are dropped.
  r::real(j, "end");
  r::real(j, "start");
  return {r::text(j, "text")};
}

Json TranscribedSentence::toJson() const {
  Json o = Json::object();
  put(o, "text", json::text(text));
  return o;
}

TranscribedParagraph TranscribedParagraph::fromJson(const Json& j) {
  TranscribedParagraph p;
  p.end = r::real(j, "end");
  p.start = r::real(j, "start");
  p.speaker = truncated(j, "speaker");
  p.numWords = truncated(j, "num_words");
  if (const Json* list = r::find(j, "sentences")) {
    if (!list->is_array()) r::wrongKind("sentences", "a list", *list);
    // Made present before the loop, so an empty list stays an empty list, while a missing one
    // stays absent and is written as null.
    p.sentences.emplace();
    for (const Json& e : *list) {
      if (e.is_null()) {
        // A null entry keeps its place, so the positions of later sentences do not shift: [null,
        // {"text": "a"}] gives two entries, and toJson writes the null back.
        p.sentences->emplace_back(std::nullopt);
      } else {
        if (!e.is_object()) r::wrongKind("sentences", "a list of objects", e);
        p.sentences->emplace_back(TranscribedSentence::fromJson(e));
      }
    }
  }
  return p;
}

Json TranscribedParagraph::toJson() const {
  Json o = Json::object();
  put(o, "end", json::plain(end));
  put(o, "start", json::plain(start));
  put(o, "speaker", json::plain(speaker));
  put(o, "num_words", json::plain(numWords));
  // Starts as JSON null, which is what gets written when there are no sentences to list.
  Json list;
  if (sentences) {
    list = Json::array();
    for (const auto& s : *sentences) list.push_back(s ? s->toJson() : Json());
  }
  put(o, "sentences", std::move(list));
  return o;
}

Json Status::toJson() const {
  Json o = Json::object();
  put(o, "value", json::text(value));
  return o;
}

HistoricalSummary HistoricalSummary::fromJson(const Json& j) {
  HistoricalSummary s;
  // The value is a string that itself holds JSON, so it is parsed a second time. A missing or null
  // key leaves the paragraphs empty, but an empty string is still handed to the parser.
  if (const auto text = r::text(j, "paragraphs")) {
    const auto decoded = core::parseJson(*text);
    if (!decoded || !decoded->is_array()) throw JsonTypeError("\"paragraphs\": not a JSON list");
    for (const Json& e : *decoded) {
      // A null entry is refused here, unlike in a paragraph's sentences.
      if (!e.is_object()) r::wrongKind("paragraphs", "a list of objects", e);
      s.paragraphs.push_back(TranscribedParagraph::fromJson(e));
    }
  }
  s.status = readStatus(j, "status");
  s.direction = readStatus(j, "direction");
  s.summary = r::text(j, "summary");
  s.kestrelioUserId = r::text(j, "kestrelioUserId");
  s.id = r::text(j, "id");
  s.localCallerIdNumber = r::text(j, "localCallerIdNumber");
  s.remoteCallerIdNumber = r::text(j, "remoteCallerIdNumber");
  s.recordingId = r::text(j, "recordingId");
  s.contact = person(j, "contact");
  s.agent = person(j, "agent");
  s.duration = r::integer(j, "duration");
  if (const Json* created = r::find(j, "createdAt")) {
    // Text is kept as it is; any other value is kept as its JSON text, so the number 1700 becomes
    // "1700" and does not throw.
    s.createdAt = created->is_string() ? core::qstr(*created) : QString::fromStdString(created->dump());
  }
  return s;
}

Json HistoricalSummary::toJson() const {
  using namespace json;
  Json o = Json::object();
  if (status) put(o, "status", status->toJson());
  put(o, "summary", text(summary));
  if (contact) put(o, "contact", contact->toJson());
  if (agent) put(o, "agent", agent->toJson());
  put(o, "kestrelioUserId", text(kestrelioUserId));
  put(o, "id", text(id));
  if (direction) put(o, "direction", direction->toJson());
  put(o, "localCallerIdNumber", text(localCallerIdNumber));
  put(o, "remoteCallerIdNumber", text(remoteCallerIdNumber));
  put(o, "recordingId", text(recordingId));
  put(o, "duration", plain(duration));
  put(o, "createdAt", text(createdAt));
  // Created as an array so that a summary without paragraphs writes [] and not null.
  Json list = Json::array();
  for (const auto& p : paragraphs) list.push_back(p.toJson());
  put(o, "paragraphs", std::move(list));
  return o;
}

}  // namespace entities

namespace historical_summary {

Contact Contact::fromJson(const Json& j) {
  // Either name may be absent, but a value that is not text throws.
  return {entities::json_read::text(j, "firstName"), entities::json_read::text(j, "lastName")};
}

Json Contact::toJson() const {
  Json o = Json::object();
  entities::json::put(o, "firstName", entities::json::text(firstName));
  entities::json::put(o, "lastName", entities::json::text(lastName));
  return o;
}

}  // namespace historical_summary
