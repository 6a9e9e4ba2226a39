#pragma once
// One page of a report: its rows as list models, the report's CSV rendering and its
// total number of rows.

#include "core/json.h"
#include "entities/json_write.h"

#include <QString>
#include <optional>
#include <vector>

namespace models {

template <class Model>
struct ListResult {
  std::vector<Model> items;
  std::optional<QString> csvData;
  qint64 totalCount = 0;

  // {"items", "csvData", "totalCount"}, the items as their own JSON objects.
  Json toJson() const {
    Json list = Json::array();
    for (const Model& m : items) list.push_back(m.toJson());
    Json o = Json::object();
    entities::json::put(o, "items", std::move(list));
    entities::json::put(o, "csvData", entities::json::text(csvData));
    entities::json::put(o, "totalCount", totalCount);
    return o;
  }
};

}  // namespace models
