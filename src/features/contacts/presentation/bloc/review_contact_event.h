#pragma once
// What the review screen sends its state holder.

#include <QString>

namespace contacts {

struct InitReviewSimilarContactEvent {};
// The similar contact, by id, confirmed for deletion.
struct DeleteReviewSimilarContactEvent {
  QString id;
};
// "Ignore and Save".
struct IgnoreSubmitContactEvent {};

}  // namespace contacts
