#include "utils/lazy_mask_formatter.h"

namespace utils {

int LazyMaskFormatter::places() const {
  int n = 0;
  for (QChar c : mask_) n += isPlace(c) ? 1 : 0;
  return n;
}

bool LazyMaskFormatter::fits(QChar place, QChar c) {
  const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
  return place == QLatin1Char('#') ? digit : !digit;
}

MaskedText LazyMaskFormatter::format(const QString& text) const {
  QString out;
  QString pending;  // literals waiting for a character to follow them
  qsizetype m = 0;
  for (QChar c : text) {
    if (m >= mask_.size()) break;
    // Walk over the literals in front of the next place; a typed literal that
    // matches stands for its own place in the mask.
    bool consumed = false;
    while (m < mask_.size() && !isPlace(mask_[m])) {
      pending.append(mask_[m]);
      ++m;
      if (pending.back() == c) {
        consumed = true;
        break;
      }
    }
    if (consumed) continue;
    if (m >= mask_.size()) break;
    if (fits(mask_[m], c)) {
      out.append(pending);
      pending.clear();
      out.append(c);
      ++m;
    }
    // A character that fits no place is dropped; the literals walked over stay
    // pending so the next fitting character brings them in.
  }
  return MaskedText{out, int(out.size())};
}

}  // namespace utils
