#pragma once
// Small helpers shared by the schema record tests.

#include "core/json.h"

#include <string>
#include <vector>

namespace graphql::testing {

inline Json j(const char* text) { return Json::parse(text); }

inline std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

}  // namespace graphql::testing
