/*
 * Collects key numbers per trigram through add, then narrows a typed text to the keys that can
 * hold it. Numbers come from count_, so each list ascends, and both the intersection and the union
 * rely on that. A result may include keys that do not match, so the search rule must still test
 * each one.
 */
#include "entities/contact_trigram_index.h"

#include <algorithm>

namespace entities {

namespace {

std::uint64_t trigramAt(const QString& s, qsizetype i) {
  // Each unit takes 16 bits, "abc" giving 0x006100620063, so different trigrams never share a
  // value.
  return (std::uint64_t(s[i].unicode()) << 32) | (std::uint64_t(s[i + 1].unicode()) << 16) | std::uint64_t(s[i + 2].unicode());
}

// Once this few candidates are left, the rule reads them sooner than more lists narrow them.
constexpr size_t kFewEnough = 32;

}  // namespace

void ContactTrigramIndex::add(const ContactSearchKey& key) {
  addField(key.first);
  addField(key.last);
  addField(key.firstNumber);
  // Counted even when no field has three units, so numbers stay in step with the calls to add.
  ++count_;
}

void ContactTrigramIndex::addField(const std::optional<QString>& field) {
  if (!field) return;
  for (qsizetype i = 0; i + 2 < field->size(); ++i) {
    Postings& keys = postings_[trigramAt(*field, i)];
    // Keys come in ascending order: a trigram a key holds twice is listed once.
    if (keys.empty() || keys.back() != count_) keys.push_back(count_);
  }
}

void ContactTrigramIndex::clear() {
  postings_.clear();
  count_ = 0;
}

void ContactTrigramIndex::reserve(size_t keys) { postings_.reserve(std::min<size_t>(keys * 4, 1u << 20)); }

void ContactTrigramIndex::shrinkToFit() {
  for (auto& [trigram, keys] : postings_) keys.shrink_to_fit();
}

ContactTrigramIndex::Postings ContactTrigramIndex::holdingAll(const QString& s) const {
  std::vector<const Postings*> lists;
  for (qsizetype i = 0; i + 2 < s.size(); ++i) {
    const auto it = postings_.find(trigramAt(s, i));
    if (it == postings_.end()) return {};
    lists.push_back(&it->second);
  }
  // Shortest first keeps the working list small. Ties go by address so that equal pointers, as
  // "aaaa" gives for "aaa" twice, end up side by side for unique.
  std::sort(lists.begin(), lists.end(), [](const Postings* a, const Postings* b) {
    return a->size() != b->size() ? a->size() < b->size() : std::less<const Postings*>()(a, b);
  });
  lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
  Postings out = *lists.front();
  // Stopping early can leave keys that lack a later trigram.
  for (size_t l = 1; l < lists.size() && out.size() > kFewEnough; ++l) {
    const Postings& other = *lists[l];
    auto from = other.begin();
    size_t kept = 0;
    // Both lists ascend, so the search only moves forward: {2, 5, 9} with {5, 9, 12} keeps {5, 9},
    // written over entries already read.
    for (const std::uint32_t key : out) {
      from = std::lower_bound(from, other.end(), key);
      if (from == other.end()) break;
      if (*from == key) out[kept++] = key;
    }
    out.resize(kept);
  }
  return out;
}

std::optional<std::vector<std::uint32_t>> ContactTrigramIndex::candidates(const ContactSearchText& text) const {
  // holdingAll takes the front of its lists, so both texts need a trigram.
  if (text.folded.size() < 3 || text.typed.size() < 3) return std::nullopt;
  // Names are matched folded, the number as typed: a key is a candidate for either.
  Postings names = holdingAll(text.folded);
  if (text.typed == text.folded) return names;
  const Postings number = holdingAll(text.typed);
  Postings both;
  both.reserve(names.size() + number.size());
  // A key in both lists appears once: {1, 4} and {4, 7} give {1, 4, 7}.
  std::set_union(names.begin(), names.end(), number.begin(), number.end(), std::back_inserter(both));
  return both;
}

}  // namespace entities
