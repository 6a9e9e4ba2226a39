#pragma once
// The bulk import's request: one create input per selected contact of the computer's
// store, typed Private or Shared, with at most three phones (main, mobile, other), the
// country found from the first international phone, the first company, department,
// e-mail address and home address.

#include <vector>

#include "graphql/schema_types.h"
#include "platform/contacts_store/store_contact.h"

namespace contacts {

enum class EContactImportType { ePrivate, eShareWithOrg };

// "Private" or "Shared".
QString importTypeText(EContactImportType type);

struct ImportPhone {
  QString name;        // "Primary phone", "Mobile phone" or "Other phone"
  QString number;      // the national digits
  QString e164number;  // the formatted text without "-", "(", ")" and blanks
  QString countryCode; // the region of an international number, else empty
};

// The phone map's values for a number as the store holds it. The national number is
// the E.164 digits without the dial code when the code is known; otherwise the digits
// after the code as the formatter laid it out.
ImportPhone importPhone(const QString& storeNumber, const QString& name);

std::vector<graphql::InputNonCrmCreateContactInput> importInputs(const std::vector<contacts_store::StoreContact>& contacts,
                                                                 EContactImportType type);

}  // namespace contacts
