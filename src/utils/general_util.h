#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include "models/country_code_model.h"

namespace utils {

class GeneralUtil {
 public:
  GeneralUtil() = delete;

  // The fixed list of countries and territories the pickers offer, in display
  // order. Every call builds a new list; nothing is read from disk or network.
  static QCoro::Task<QList<CountryCodeModel>> loadJson();

  // The same list, built at once.
  static QList<CountryCodeModel> countryList();
};

}  // namespace utils
