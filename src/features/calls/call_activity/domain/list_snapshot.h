#pragma once
// A list as the history streams publish it: the first `count` entries of a shared,
// append-only buffer. The state holder extends its de-duplicated list in place and
// publishes growing prefixes of it, so a history of many thousand calls is neither
// copied on every chunk nor held once per publication.

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace call_activity {

template <class T>
class ListSnapshot {
 public:
  ListSnapshot() = default;
  ListSnapshot(std::shared_ptr<const std::vector<T>> buffer, std::size_t count)
      : buffer_(std::move(buffer)), count_(count) {}
  explicit ListSnapshot(std::vector<T> items)
      : buffer_(std::make_shared<const std::vector<T>>(std::move(items))), count_(buffer_->size()) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Indexed, never by pointer: the buffer may grow (and move) behind a kept snapshot.
  const T& operator[](std::size_t i) const { return (*buffer_)[i]; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    const_iterator(const ListSnapshot* s, std::size_t i) : s_(s), i_(i) {}
    reference operator*() const { return (*s_)[i_]; }
    pointer operator->() const { return &(*s_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      auto c = *this;
      ++i_;
      return c;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

   private:
    const ListSnapshot* s_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }

  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

  // True when this is `earlier` or a longer prefix of the same buffer: its first
  // earlier.size() entries are earlier's, unchanged (the buffer only grows).
  bool continues(const ListSnapshot& earlier) const {
    return buffer_ && buffer_ == earlier.buffer_ && count_ >= earlier.count_;
  }

 private:
  std::shared_ptr<const std::vector<T>> buffer_;
  std::size_t count_ = 0;
};

}  // namespace call_activity
