#pragma once
// Byte classes of the grammar as one flag word per byte, so that a rule tests
// "can this byte begin me" with one load and a mask.

#include <array>
#include <cstdint>
#include <string_view>

namespace sip::grammar::cc {

enum : std::uint32_t {
  Alpha = 1u << 0,
  Digit = 1u << 1,
  Hex = 1u << 2,
  Alnum = 1u << 3,
  Token = 1u << 4,
  TokenNoDot = 1u << 5,
  Word = 1u << 6,
  Mark = 1u << 7,
  Unreserved = 1u << 8,
  UserUnreserved = 1u << 9,
  HnvUnreserved = 1u << 10,
  ParamUnreserved = 1u << 11,
  Reserved = 1u << 12,
  Label = 1u << 13,
  PasswordExtra = 1u << 14,
  UricNoSlashExtra = 1u << 15,
  PcharExtra = 1u << 16,
  RegNameExtra = 1u << 17,
  Text = 1u << 18,
  Separator = 1u << 19,
  Ctext = 1u << 20,
};

constexpr std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> t{};
  auto add = [&t](std::string_view chars, std::uint32_t flag) {
    for (char c : chars) t[static_cast<unsigned char>(c)] |= flag;
  };
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= Alpha | Alnum;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= Alpha | Alnum;
  for (int c = '0'; c <= '9'; ++c) t[c] |= Digit | Alnum | Hex;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= Hex;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= Hex;
  for (int c = 0; c < 256; ++c) {
    if (t[c] & Alnum) t[c] |= Token | TokenNoDot | Word | Unreserved | Label;
    if (c >= 0x21 && c <= 0x7E) t[c] |= Text;
    if ((c >= 0x21 && c <= 0x27) || (c >= 0x2A && c <= 0x5B) || (c >= 0x5D && c <= 0x7E)) t[c] |= Ctext;
  }
  add("-.!%*_+`'~", Token | Word);
  add("-!%*_+`'~", TokenNoDot);
  add("()<>:\\\"/[]?{}", Word);
  add("-_.!~*'()", Mark | Unreserved);
  add("&=+$,;?/", UserUnreserved);
  add("[]/?:+$", HnvUnreserved);
  add("[]/:&+$", ParamUnreserved);
  add(";/?:@&=+$,", Reserved);
  add("-_", Label);
  add("&=+$,", PasswordExtra);
  add(";?:@&=+$,", UricNoSlashExtra);
  add(":@&=+$,", PcharExtra);
  add("$,;:@&=+", RegNameExtra);
  add("()<>@,;:\\\"/[]?={} \t", Separator);
  return t;
}

inline constexpr std::array<std::uint32_t, 256> kTable = makeTable();

// ch is a byte or -1 at the end of the input.
inline bool is(int ch, std::uint32_t flags) { return ch >= 0 && (kTable[static_cast<unsigned>(ch)] & flags) != 0; }

}  // namespace sip::grammar::cc
