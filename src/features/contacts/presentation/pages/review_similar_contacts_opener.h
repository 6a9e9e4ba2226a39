#pragma once
// The contact form hands similar contacts to the duplicate review through this port, so
// the form and the review (and the merge the review opens) stay apart; the program
// fills it in.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

#include "entities/contact.h"

namespace contacts {

class ReviewSimilarContactsOpener {
 public:
  virtual ~ReviewSimilarContactsOpener() = default;
  // Shows the review of `candidate` (the contact as the form would save it; an empty id
  // for a new contact) against the similar contacts the service named. Completes with
  // "Success" after a save, "Merged" after a merge, none when the user left or every
  // similar contact was deleted.
  virtual QCoro::Task<std::optional<QString>> open(entities::Contact candidate,
                                                  std::vector<entities::Contact> similar) = 0;
};

}  // namespace contacts
