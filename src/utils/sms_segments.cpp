#include "utils/sms_segments.h"

namespace utils {

namespace {

// The default alphabet without its escape (0x1B), which is no character of its own.
constexpr char16_t kBasic[] =
    u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    u"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
constexpr char16_t kExtension[] = u"\f^{}\\[~]|€";

constexpr int kSingleGsm = 160;
constexpr int kPartGsm = 153;
constexpr int kSingleUcs2 = 70;
constexpr int kPartUcs2 = 67;

bool in(const char16_t* table, char16_t u) {
  for (const char16_t* p = table; *p; ++p) {
    if (*p == u) return true;
  }
  return false;
}

// Fills parts greedily; an indivisible unit of `w` that does not fit opens the next part.
class Parts {
 public:
  explicit Parts(int per) : per_(per) {}
  void add(int w) {
    if (used_ + w > per_) {
      ++parts_;
      used_ = 0;
    }
    used_ += w;
  }
  int parts() const { return parts_; }

 private:
  int per_;
  int parts_ = 1;
  int used_ = 0;
};

}  // namespace

int SmsSegments::gsmSeptets(char16_t unit) {
  if (unit == 0) return 0;  // the tables' terminator, not the character '@'
  if (in(kBasic, unit)) return 1;
  if (in(kExtension, unit)) return 2;
  return 0;
}

SmsSegments::Encoding SmsSegments::encoding(const QString& text) {
  for (QChar c : text) {
    if (gsmSeptets(c.unicode()) == 0) return Encoding::Ucs2;
  }
  return Encoding::Gsm7;
}

int SmsSegments::count(const QString& text) {
  if (text.isEmpty()) return 0;
  const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  if (encoding(text) == Encoding::Gsm7) {
    int septets = 0;
    for (qsizetype i = 0; i < n; ++i) septets += gsmSeptets(units[i]);
    if (septets <= kSingleGsm) return 1;
    Parts parts(kPartGsm);
    for (qsizetype i = 0; i < n; ++i) parts.add(gsmSeptets(units[i]));
    return parts.parts();
  }
  if (n <= kSingleUcs2) return 1;
  Parts parts(kPartUcs2);
  for (qsizetype i = 0; i < n; ++i) {
    const bool pair = QChar::isHighSurrogate(units[i]) && i + 1 < n && QChar::isLowSurrogate(units[i + 1]);
    parts.add(pair ? 2 : 1);
    if (pair) ++i;
  }
  return parts.parts();
}

}  // namespace utils
