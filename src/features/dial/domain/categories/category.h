#pragma once
// A call category as the notes panel offers it: shown by name, filed with its
// external id and the CRM entity it applies to.

#include <QString>
#include <optional>

namespace categories {

struct Category {
  QString name;
  std::optional<QString> externalId;
  std::optional<QString> entity;
  friend bool operator==(const Category&, const Category&) = default;
};

}  // namespace categories
