#pragma once
// A contact list that shares its contacts instead of copying them. Each contact is held
// through a handle to one immutable copy; the list of handles is itself shared between
// copies of the list and copied only when one of them is changed (copy on write). So
// the list holder can publish the thousands of contacts a search finds, or the whole
// loaded list, as a handful of pointers, and a screen can keep what it was given for as
// long as it shows it: later changes to the holder's list never reach a list given out.
//
// Read it as a vector of contacts: size, indexing and iteration give `const Contact&`.

#include <atomic>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "features/contacts/domain/contact_list_stream.h"

namespace contacts {

class SharedContactList {
 public:
  using Handle = std::shared_ptr<const entities::Contact>;
  using Handles = std::vector<Handle>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = entities::Contact;
    using difference_type = std::ptrdiff_t;
    using pointer = const entities::Contact*;
    using reference = const entities::Contact&;

    const_iterator() = default;
    explicit const_iterator(Handles::const_iterator at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() { --at_; return *this; }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    Handles::const_iterator at_;
  };
  using iterator = const_iterator;
  using value_type = entities::Contact;
  using size_type = std::size_t;

  SharedContactList() = default;
  explicit SharedContactList(Handles handles)
      : rows_(handles.empty() ? nullptr : std::make_shared<Handles>(std::move(handles))) {}
  // One shared copy of each contact.
  explicit SharedContactList(const ContactList& contacts) : SharedContactList(handlesOf(contacts)) {}

  static Handles handlesOf(const ContactList& contacts) {
    Handles out;
    out.reserve(contacts.size());
    for (const entities::Contact& c : contacts) out.push_back(std::make_shared<const entities::Contact>(c));
    return out;
  }

  size_type size() const { return rows_ ? rows_->size() : 0; }
  bool empty() const { return size() == 0; }
  const entities::Contact& operator[](size_type i) const { return *(*rows_)[i]; }
  const entities::Contact& front() const { return *rows_->front(); }
  const entities::Contact& back() const { return *rows_->back(); }
  const_iterator begin() const { return const_iterator(handles().begin()); }
  const_iterator end() const { return const_iterator(handles().end()); }

  const Handles& handles() const { return rows_ ? *rows_ : none(); }
  const Handle& handle(size_type i) const { return (*rows_)[i]; }

  // The handles, to change: copied first while another list shares them, so no list
  // given out before sees the change.
  Handles& edit() {
    if (!rows_) {
      rows_ = std::make_shared<Handles>();
    } else if (rows_.use_count() != 1) {
      rows_ = std::make_shared<Handles>(*rows_);
    } else {
      // The last other owner may have let go on another thread: its reads come before
      // the writes that follow.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *rows_;
  }

  // A copy of every contact, for readers that keep contacts of their own.
  ContactList toList() const {
    ContactList out;
    out.reserve(size());
    for (const entities::Contact& c : *this) out.push_back(c);
    return out;
  }

  // Whether both read the very same handles (one was copied from the other, unchanged).
  bool sharesHandlesWith(const SharedContactList& o) const { return rows_ == o.rows_; }

 private:
  static const Handles& none() {
    static const Handles empty;
    return empty;
  }

  std::shared_ptr<Handles> rows_;
};

}  // namespace contacts
