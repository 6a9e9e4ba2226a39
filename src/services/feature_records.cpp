/*
 * Writes a page of contacts as JSON beside the total, an empty page as an empty array.
 */
#include "services/feature_records.h"

namespace services {

Json ContactsResponse::toJson() const {
  Json list = Json::array();
  for (const ContactModel& c : contacts) list.push_back(c.toJson());
  return Json{{"total", total}, {"contacts", std::move(list)}};
}

}  // namespace services
