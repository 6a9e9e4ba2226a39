#pragma once
// What the duplicate review and the contact merge decide from their contacts and the
// signed-in user alone: the inputs they write, the review row's menu, the CRM edit
// link, the merge's field rows and what stops a merge. The screens only paint these.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "entities/contact.h"
#include "features/contacts/domain/contact_row_rules.h"
#include "features/contacts/domain/non_crm_result_value.h"
#include "graphql/schema_types.h"

namespace contacts {

// A typed phone ("+44 20 7946 0958") as the service takes it apart: the national digits
// (the leading "+" and the digits right after it dropped, then every non-digit), and
// the number without blanks, dashes or brackets.
QString nationalDigitsOf(const QString& typed);
QString e164Of(const QString& typed);

// The review's writes of the contact under review.
graphql::InputNonCrmCreateContactInput reviewCreateInput(const entities::Contact& c);
graphql::InputNonCrmUpdateContactInput reviewUpdateInput(const entities::Contact& c);

// The text a refused delete shows: "details" of the JSON that starts at the message's
// first "{"; empty when there is none.
QString deleteFailureText(const QString& message);

// A save answered with success that stored nothing: the text to tell the user (the
// exact-duplicate, similar-contacts, validation or refusal text); none when the answer
// wrote an id or names no reason.
std::optional<QString> unsavedReason(const NonCrmValues& v);
inline QString exactDuplicateText() {
  return QStringLiteral("A contact with same First Name, Last Name and phone number already exists. Cannot create duplicate contact.");
}

// The review row's menu.
enum class ReviewMenuValue { mergeOrCrmEdit = 0, deleteOrCrmDelete = 1 };
struct ReviewMenuEntry {
  ReviewMenuValue value;
  QString label;
  QString asset;
  int iconSize = 24;
  friend bool operator==(const ReviewMenuEntry&, const ReviewMenuEntry&) = default;
};
// "Go to CRM to Edit" / "Go to CRM to Delete" for a CRM contact; otherwise "Merge contact"
// (creator, administrator or supervisor of its team) and "Delete contact" (administrator,
// or creator of a private one). Empty: no menu button.
std::vector<ReviewMenuEntry> reviewMenuEntries(const entities::Contact& c, const ContactViewer& v);
// The CRM page for editing or deleting: the deep link without its last 4 characters and
// "edit"; none without a link longer than that.
std::optional<QString> crmEditLink(const entities::Contact& c);
// The row's first line: first and last name joined by a blank (absent as empty); empty
// when both names and the company name are absent.
QString reviewRowName(const entities::Contact& c);
// What tells two similar contacts of one name apart beside it: the first number
// (formatted) and the company, joined by " · "; empty when neither is known.
QString reviewRowDetail(const entities::Contact& c);

// The merge's choosable fields, in the order of its rows.
enum class MergeField {
  title, firstName, lastName, primaryPhone, mobilePhone, otherPhone, email, company, department,
  address1, address2, city, zipCode, countryCode
};
inline constexpr int kMergeFieldCount = 14;
QString mergeFieldLabel(MergeField f);

}  // namespace contacts
