/*
 * Prepares what the duplicate review and the merge send and show. For sending, a contact becomes a
 * create or an update input; both share fillReviewArgs and typedPhones and differ only in how they
 * hold the phones. For showing, service answers become reasons a write was not saved, and contacts
 * become menu entries, a CRM link and row texts. The functions keep no state between calls, apart
 * from constant patterns.
 */
#include "features/contacts/domain/review_merge_rules.h"

#include "utils/phone_number_formatter.h"

#include <QRegularExpression>

#include "core/json.h"

namespace contacts {

namespace {
QString text(const std::optional<QString>& s) { return s.value_or(QString()); }

// Serves both phone input types. Each slot of the result holds a value, which lets
// reviewCreateInput dereference them all without a check.
template <typename PhoneInput>
std::vector<std::optional<PhoneInput>> typedPhones(const entities::Contact& c) {
  std::vector<std::optional<PhoneInput>> out;
  if (!c.phones) return out;
  for (const auto& p : *c.phones) {
    if (!p) {
      // An absent phone becomes an input without values rather than being dropped, so the others
      // keep their positions.
      out.push_back(PhoneInput(typename PhoneInput::Args{}));
      continue;
    }
    typename PhoneInput::Args a;
    // Both values are derived from e164number; the phone's own number field is not read here.
    // Without an e164number only the name is sent.
    if (p->e164number) {
      a.number = nationalDigitsOf(*p->e164number);
      a.e164number = e164Of(*p->e164number);
    }
    a.name = p->name;
    out.push_back(PhoneInput(a));
  }
  return out;
}

graphql::InputNonCrmAddressInput addressOf(const entities::Contact& c) {
  graphql::InputNonCrmAddressInput::Args a;
  if (c.address) {
    a.address1 = c.address->address1;
    a.address2 = c.address->address2;
    a.city = c.address->city;
    a.zipCode = c.address->zipCode;
  }
  return graphql::InputNonCrmAddressInput(a);
}
}  // namespace

// Removes a leading plus with the digits directly after it, then everything that is no digit: "+1
// (555) 123-4567" gives "5551234567". Without a plus nothing counts as a dial code, so "(555)
// 123-4567" gives the same.
QString nationalDigitsOf(const QString& typed) {
  static const QRegularExpression dialCode(QStringLiteral("^\\+\\d+"));
  static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
  QString s = typed;
  const QRegularExpressionMatch m = dialCode.match(s);
  if (m.hasMatch()) s.remove(m.capturedStart(), m.capturedLength());
  return s.remove(nonDigit);
}

// Keeps the plus and the dial code: "+1 (555) 123-4567" gives "+15551234567".
QString e164Of(const QString& typed) {
  static const QRegularExpression separators(QStringLiteral("[-() ]"));
  return QString(typed).remove(separators);
}

namespace {
// The fields both review inputs take from the contact under review.
template <typename Args>
void fillReviewArgs(Args& a, const entities::Contact& c) {
  a.address = addressOf(c);
  a.company = c.company;
  a.countryCode = c.countryCode;
  a.department = c.department;
  a.emailAddress = c.emailAddress;
  // Only an absent entity becomes "Local"; an empty text is sent as it is.
  a.entity = c.entity.value_or(QStringLiteral("Local"));
  a.firstName = c.firstName;
  a.lastName = c.lastName;
  a.title = c.title;
  a.type = c.type;
  a.id = c.id;  // sent for a new contact too, as empty text
}
}  // namespace

graphql::InputNonCrmCreateContactInput reviewCreateInput(const entities::Contact& c) {
  std::vector<graphql::InputNonCrmPhoneNumbersInput> phones;
  for (auto& p : typedPhones<graphql::InputNonCrmPhoneNumbersInput>(c)) phones.push_back(std::move(*p));
  graphql::InputNonCrmCreateContactInput::Args a;
  fillReviewArgs(a, c);
  a.phones = std::move(phones);
  return graphql::InputNonCrmCreateContactInput(a);
}

graphql::InputNonCrmUpdateContactInput reviewUpdateInput(const entities::Contact& c) {
  graphql::InputNonCrmUpdateContactInput::Args a;
  fillReviewArgs(a, c);
  a.phones = typedPhones<graphql::InputNonCrmUpdatePhoneNumbersInput>(c);
  return graphql::InputNonCrmUpdateContactInput(a);
}

// Takes everything from the first brace on as JSON and returns its "details" text: a message
// ending in {"details":"In use"} gives "In use". An empty result means that no such text was
// found, whether the brace, valid JSON or the key was lacking.
QString deleteFailureText(const QString& message) {
  const qsizetype brace = message.indexOf(u'{');
  if (brace < 0) return {};
  const auto parsed = core::parseJson(message.mid(brace).trimmed().toUtf8());
  if (!parsed || !parsed->is_object()) return {};
  const auto it = parsed->find("details");
  if (it == parsed->end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> unsavedReason(const NonCrmValues& v) {
  // One written id is enough to count as saved, even when duplicates or errors are listed beside
  // it.
  if (v.successIds && !v.successIds->isEmpty()) return std::nullopt;
  if (v.exactDuplicateContacts && !v.exactDuplicateContacts->empty()) return exactDuplicateText();
  if (v.partialDuplicateContacts && !v.partialDuplicateContacts->empty()) return QStringLiteral("Similar contacts exist...");
  QStringList lines;
  if (v.validationErrors)
    for (const auto& e : *v.validationErrors) lines << e.messageTexts();
  // Validation texts come before other failures and are never mixed with them: the list is still
  // empty whenever failedIds is read.
  if (!lines.isEmpty()) return lines.join(u'\n');
  if (v.failedIds)
    for (const auto& f : *v.failedIds)
      if (f.error && !f.error->isEmpty()) lines << *f.error;
  if (!lines.isEmpty()) return lines.join(u'\n');
  // Also reached when the answer has neither ids nor reasons, so an empty result alone does not
  // prove that something was written.
  return std::nullopt;
}

std::vector<ReviewMenuEntry> reviewMenuEntries(const entities::Contact& c, const ContactViewer& v) {
  // Returns before the rights are asked. The same two values stand for the CRM actions here, so
  // code handling a choice must also check isCRM().
  if (c.isCRM())
    return {{ReviewMenuValue::mergeOrCrmEdit, QStringLiteral("Go to CRM to Edit"), QStringLiteral("assets/images/ic_edit.svg")},
            {ReviewMenuValue::deleteOrCrmDelete, QStringLiteral("Go to CRM to Delete"),
             QStringLiteral("assets/images/ic_delete32.svg")}};
  std::vector<ReviewMenuEntry> out;
  if (mayEditContact(c, v))
    out.push_back({ReviewMenuValue::mergeOrCrmEdit, QStringLiteral("Merge contact"),
                   QStringLiteral("assets/images/ic_merge_contact.svg"), 24});
  if (mayDeleteContact(c, v))
    out.push_back({ReviewMenuValue::deleteOrCrmDelete, QStringLiteral("Delete contact"),
                   QStringLiteral("assets/images/ic_delete32.svg"), 26});
  return out;
}

std::optional<QString> crmEditLink(const entities::Contact& c) {
  // The last four characters are replaced whatever they are: "/lead/7/view" becomes
  // "/lead/7/edit". A link of four characters or fewer has nothing left to keep and gives none.
  if (!c.deeplinkUrl || c.deeplinkUrl->size() <= 4) return std::nullopt;
  return c.deeplinkUrl->left(c.deeplinkUrl->size() - 4) + QStringLiteral("edit");
}

QString reviewRowName(const entities::Contact& c) {
  if (!c.firstName && !c.lastName && !c.companyName) return {};
  return text(c.firstName) + u' ' + text(c.lastName);
}

QString reviewRowDetail(const entities::Contact& c) {
  // Only the first entry of phoneNumbers is tried; if it is missing or blank, the first phone with
  // a number that is not blank is used.
  QString number = c.phoneNumbers.isEmpty() ? QString() : c.phoneNumbers.first().trimmed();
  if (number.isEmpty() && c.phones)
    for (const std::optional<entities::NonCrmPhonesTypes>& p : *c.phones)
      if (p && p->number && !p->number->trimmed().isEmpty()) {
        number = p->number->trimmed();
        break;
      }
  QStringList parts;
  if (!number.isEmpty()) {
    try {
      parts << utils::PhoneNumberFormatter::formatPhoneNumber(number);
    } catch (const std::exception&) {
      // A number the formatter refuses is shown unformatted, so the row does not lose it.
      parts << number;
    }
  }
  const QString company = text(c.companyName).trimmed();
  if (!company.isEmpty()) parts << company;
  // Joining the collected parts puts the dot only between a number and a company, never beside a
  // single one.
  return parts.join(QStringLiteral(" \u00b7 "));
}

QString mergeFieldLabel(MergeField f) {
  switch (f) {
    case MergeField::title: return QStringLiteral("Title");
    case MergeField::firstName: return QStringLiteral("First Name*");
    case MergeField::lastName: return QStringLiteral("Last Name*");
    case MergeField::primaryPhone: return QStringLiteral("Primary phone*");
    case MergeField::mobilePhone: return QStringLiteral("Mobile phone");
    case MergeField::otherPhone: return QStringLiteral("Other phone");
    case MergeField::email: return QStringLiteral("Email address");
    case MergeField::company: return QStringLiteral("Company name");
    case MergeField::department: return QStringLiteral("Department");
    case MergeField::address1: return QStringLiteral("Address 1");
    case MergeField::address2: return QStringLiteral("Address 2");
    case MergeField::city: return QStringLiteral("City");
    case MergeField::zipCode: return QStringLiteral("Zip Code");
    // Leaves the switch for the shared return below, so a new field without a case of its own
    // would be labelled "Country".
    case MergeField::countryCode: break;
  }
  return QStringLiteral("Country");
}

}  // namespace contacts
