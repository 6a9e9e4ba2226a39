#pragma once
// The duplicate review's state: the contact under review (never changed), the progress,
// the last outcome's text and the similar contacts still listed.

#include <QString>
#include <optional>
#include <vector>

#include "entities/contact.h"

namespace contacts {

namespace review_contact_state {
enum class EContactStatus { eInitial, eInProgress, eSuccess, eFailure };
}

// Which write a success belongs to, so a save's success is never read as a delete's
// (both leave eSuccess, and a delete's text stays in the state).
enum class ReviewOutcome { none, deleted, saved };

struct ReviewContactState {
  entities::Contact contact;
  review_contact_state::EContactStatus status = review_contact_state::EContactStatus::eInitial;
  std::optional<QString> responseText;
  std::vector<entities::Contact> contactsList;
  ReviewOutcome outcome = ReviewOutcome::none;

  // A field not given keeps its value: an absent text never clears the previous one.
  ReviewContactState copyWith(review_contact_state::EContactStatus nextStatus,
                              std::optional<QString> text = std::nullopt,
                              std::optional<std::vector<entities::Contact>> list = std::nullopt,
                              std::optional<ReviewOutcome> nextOutcome = std::nullopt) const {
    ReviewContactState s = *this;
    s.status = nextStatus;
    if (text) s.responseText = std::move(text);
    if (list) s.contactsList = std::move(*list);
    if (nextOutcome) s.outcome = *nextOutcome;
    return s;
  }
  friend bool operator==(const ReviewContactState& a, const ReviewContactState& b) {
    return a.contact == b.contact && a.status == b.status &&
           a.responseText.value_or(QString()) == b.responseText.value_or(QString()) &&
           a.contactsList == b.contactsList && a.outcome == b.outcome;
  }
};

}  // namespace contacts
