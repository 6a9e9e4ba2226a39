#pragma once
// A masked-input rule for the number fields: the text's characters are fitted into
// the places of a mask ("#" one digit, "A" one character that is not a digit);
// every other mask character is a literal written by the rule itself. Completion
// is lazy: a literal appears only once a character follows it, so the text never
// ends in a literal the user did not reach.
//
// Characters that fit no place are dropped; a typed character equal to the literal
// at the current place stands for that literal. Characters beyond the mask's last
// place are dropped.

#include <QString>

namespace utils {

struct MaskedText {
  QString text;
  int caret = -1;  // collapsed selection after the last entered character
  bool operator==(const MaskedText&) const = default;
};

class LazyMaskFormatter {
 public:
  explicit LazyMaskFormatter(QString mask) : mask_(std::move(mask)) {}

  const QString& mask() const { return mask_; }
  // The number of places ("#" or "A") of the mask.
  int places() const;
  // Fits `text` into the mask; the caret ends up after the last entered character.
  MaskedText format(const QString& text) const;

  static bool isPlace(QChar c) { return c == QLatin1Char('#') || c == QLatin1Char('A'); }
  static bool fits(QChar place, QChar c);

 private:
  QString mask_;
};

}  // namespace utils
