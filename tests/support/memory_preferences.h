#pragma once
// Preferences kept in memory, for tests that hand a state holder its preference ports.

#include <QString>

#include <map>
#include <optional>

namespace kqtest {

class MemoryPreferences {
 public:
  std::optional<QString> getString(const QString& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  bool setString(const QString& key, const QString& value) {
    values_[key] = value;
    return true;
  }
  bool remove(const QString& key) {
    values_.erase(key);
    return true;
  }

 private:
  std::map<QString, QString> values_;
};

}  // namespace kqtest
