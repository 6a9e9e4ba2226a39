#pragma once
// Insertion-ordered map for the small parameter and header maps of SIP values:
// setting an existing key replaces its value in place, so wire text keeps the
// order in which names first appeared. Maps hold a handful of entries, so a
// linear scan beats any hashing.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace sip {

template <typename V>
class OrderedMap {
 public:
  using Entry = std::pair<QString, V>;

  void set(const QString& key, V value) {
    for (auto& e : entries_) {
      if (same(e.first, key)) {
        e.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(key, std::move(value));
  }
  const V* find(const QString& key) const { return const_cast<OrderedMap*>(this)->find(key); }
  V* find(const QString& key) {
    for (auto& e : entries_)
      if (same(e.first, key)) return &e.second;
    return nullptr;
  }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  bool remove(const QString& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == key) {
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }
  void clear() { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  // Adds a key the caller knows is absent.
  V& append(const QString& key, V value) { return entries_.emplace_back(key, std::move(value)).second; }
  bool isEmpty() const { return entries_.empty(); }
  int size() const { return static_cast<int>(entries_.size()); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }
  Entry& at(std::size_t i) { return entries_[i]; }
  bool operator==(const OrderedMap&) const = default;

 private:
  // Keys are often copies of one text: equal pointers settle it without a compare.
  static bool same(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
  }
  std::vector<Entry> entries_;
};

// Parameter values are text, or absent for a parameter written without "=".
using ParamMap = OrderedMap<std::optional<QString>>;
using HeaderMap = OrderedMap<QStringList>;

}  // namespace sip
