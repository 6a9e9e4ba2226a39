#pragma once
// The note and call category of one call, keyed by the call's session id.

#include "core/json.h"
#include "entities/value_hash.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <tuple>

namespace entities {

struct Note {
  QString sessionId;  // may be empty in the placeholder note
  std::optional<QString> callCategory;
  std::optional<QString> contactId;
  QString notes;
  std::optional<QString> participantPhoneNumber;
  std::optional<QString> subject;          // the notes panels set "Call Note"
  std::optional<QString> interactionType;  // the notes panels set "CallNotes"
  std::optional<QString> createdDateTime;  // ISO-8601 text, from the back end only
  std::optional<QString> kestrelioUser;    // from the back end only

  // Each given value replaces its field; subject, interaction type and user are kept.
  struct Changes {
    std::optional<QString> sessionId = {};
    std::optional<QString> callCategory = {};
    std::optional<QString> contactId = {};
    std::optional<QString> notes = {};
    std::optional<QString> participantPhoneNumber = {};
    std::optional<QString> createdDateTime = {};
  };
  Note copyWith(const Changes& changes) const;

  // The nine keys in field order, every key present; absent values as null.
  Json toJson() const;

  auto props() const {
    return std::tie(sessionId, callCategory, notes, participantPhoneNumber, subject, interactionType,
                    createdDateTime, kestrelioUser, contactId);
  }
  friend bool operator==(const Note& a, const Note& b) { return a.props() == b.props(); }
  std::size_t hash() const { return hashing::tupleHash(props()); }
};

}  // namespace entities

template <>
struct std::hash<entities::Note> {
  std::size_t operator()(const entities::Note& n) const { return n.hash(); }
};
