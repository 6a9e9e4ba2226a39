#pragma once
// Where a typed text can be found among many contacts' search keys, without reading every
// key at each keystroke: for each run of three UTF-16 code units (a trigram) of a key's
// folded first and last name and of its first number, the keys that hold it, in the
// order they were added. A text of three or more code units can only be inside a field
// that holds all of its trigrams, so the keys that hold them all are the candidates; the
// search rule (matchesContactSearch) still decides each of them, so the index never
// changes what is found, only how many keys are read. A shorter text has no trigram: every
// key is a candidate then.

#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "entities/contact_search.h"

namespace entities {

class ContactTrigramIndex {
 public:
  // Keys are numbered from 0 in the order they are added.
  void add(const ContactSearchKey& key);
  void clear();
  void reserve(size_t keys);
  // Gives back what the lists hold beyond their keys (an index built in one pass).
  void shrinkToFit();
  size_t size() const { return size_t(count_); }

  // The numbers of the keys that may match the text, ascending; absent when every key may
  // (a text shorter than three code units).
  std::optional<std::vector<std::uint32_t>> candidates(const ContactSearchText& text) const;

 private:
  using Postings = std::vector<std::uint32_t>;
  void addField(const std::optional<QString>& field);
  // The keys holding every trigram of `s` (s has three code units or more).
  Postings holdingAll(const QString& s) const;

  std::unordered_map<std::uint64_t, Postings> postings_;
  std::uint32_t count_ = 0;
};

}  // namespace entities
