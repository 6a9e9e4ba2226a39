/*
 * Copies the compiled-in country table into model objects, keeping the row order and decoding the
 * text as UTF-8.
 */
#include "utils/general_util.h"

#include "utils/phone_number_tables.h"

namespace utils {

QList<CountryCodeModel> GeneralUtil::countryList() {
  QList<CountryCodeModel> list;
  list.reserve(static_cast<qsizetype>(tables::kCountryListRows.size()));
  for (const auto& row : tables::kCountryListRows)
    list.append(CountryCodeModel{QString::fromUtf8(row.name), QString::fromUtf8(row.dialCode),
                                 QString::fromUtf8(row.code)});
  return list;
}

// Never suspends: the list is built synchronously, and the task only wraps it.
QCoro::Task<QList<CountryCodeModel>> GeneralUtil::loadJson() { co_return countryList(); }

}  // namespace utils
