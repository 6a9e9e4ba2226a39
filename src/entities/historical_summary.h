#pragma once
// An AI summary of a call with its transcript paragraphs.

#include "core/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace entities {

struct TranscribedSentence {
  std::optional<QString> text;

  // "end" and "start", when present, must be numbers; they are not kept.
  static TranscribedSentence fromJson(const Json& json);
  // {"text": text}.
  Json toJson() const;
};

struct TranscribedParagraph {
  std::optional<double> end;
  std::optional<double> start;
  std::optional<qint64> speaker;
  std::optional<qint64> numWords;  // "num_words"
  std::optional<std::vector<std::optional<TranscribedSentence>>> sentences;

  // Numbers of any kind; speaker and word count are cut toward zero.
  static TranscribedParagraph fromJson(const Json& json);
  // All five keys, absent values as null.
  Json toJson() const;
};

struct Status {
  std::optional<QString> value;  // "IN_PROGRESS", "PENDING", "COMPLETED", "INBOUND", ... or "Unknown"
  Json toJson() const;
};

}  // namespace entities

namespace historical_summary {

struct Contact {
  std::optional<QString> firstName;
  std::optional<QString> lastName;

  static Contact fromJson(const Json& json);
  // Both keys always written.
  Json toJson() const;
};

}  // namespace historical_summary

namespace entities {

struct HistoricalSummary {
  std::optional<Status> status;
  std::optional<QString> summary;
  std::optional<historical_summary::Contact> contact;
  std::optional<historical_summary::Contact> agent;
  std::optional<QString> kestrelioUserId;
  std::optional<QString> id;
  std::optional<Status> direction;
  std::optional<QString> localCallerIdNumber;
  std::optional<QString> remoteCallerIdNumber;
  std::optional<QString> recordingId;
  std::optional<qint64> duration;
  std::optional<QString> createdAt;  // ISO-8601 text; absent when the summary has none
  std::vector<TranscribedParagraph> paragraphs;

  // Reads the back end's call summary, whose "paragraphs" is JSON text. Throws
  // JsonTypeError for a value of the wrong kind or paragraphs that are not a JSON list
  // of objects.
  static HistoricalSummary fromJson(const Json& json);
  // "status", "contact", "agent" and "direction" only when present; every other key
  // always (null when absent); the paragraphs as a list.
  Json toJson() const;
};

}  // namespace entities
