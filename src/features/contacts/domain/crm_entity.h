#pragma once
// An entity type of the company's CRM integration ("Candidate", "Lead") with the URL
// of the CRM page that creates one.

#include <QString>
#include <optional>

#include "core/json.h"

namespace contacts {

struct CrmEntity {
  std::optional<QString> name;
  std::optional<QString> url;

  // Both keys always, null for a missing value.
  Json toJson() const {
    return Json{{"name", name ? Json(name->toStdString()) : Json(nullptr)},
                {"url", url ? Json(url->toStdString()) : Json(nullptr)}};
  }
  static CrmEntity fromJson(const Json& j) {
    CrmEntity e;
    if (j.contains("name") && j["name"].is_string()) e.name = QString::fromStdString(j["name"].get<std::string>());
    if (j.contains("url") && j["url"].is_string()) e.url = QString::fromStdString(j["url"].get<std::string>());
    return e;
  }
  friend bool operator==(const CrmEntity&, const CrmEntity&) = default;
};

}  // namespace contacts
