#pragma once

#include <QString>

// One country or territory of the country pickers.
struct CountryCodeModel {
  QString name;      // English display name
  QString dialCode;  // "+" and digits
  QString code;      // two-letter country code
};
