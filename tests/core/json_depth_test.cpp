// The nesting limit of JSON read from outside: 512 levels of arrays and objects pass,
// one more is refused, brackets inside strings (escaped quotes too) do not count, and a
// text nested 100,000 deep is refused without a crash.

#include "core/json.h"
#include "core/json_depth.h"

#include <gtest/gtest.h>

namespace {

QByteArray arrays(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

TEST(JsonDepth, FiveHundredTwelveLevelsPassAndOneMoreIsRefused) {
  struct Row {
    const char* name;
    QByteArray text;
    bool refused;
  };
  const std::vector<Row> rows = {
      {"512 arrays", arrays(512), false},
      {"513 arrays", arrays(513), true},
      {"512 objects and arrays", "{\"a\":" + arrays(511) + "}", false},
      {"513 objects and arrays", "{\"a\":" + arrays(512) + "}", true},
      {"brackets in a string", "[\"" + QByteArray(5000, '[') + "\"]", false},
      {"an escaped quote keeps the string open", "[\"\\\"" + QByteArray(5000, '{') + "\"]", false},
      {"an escaped backslash ends before the quote", "[\"\\\\\"," + arrays(512) + "]", true},
      {"100,000 levels", arrays(100'000), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(core::nestsTooDeep(r.text), r.refused);
    const std::optional<Json> parsed = core::parseJson(r.text);
    EXPECT_EQ(parsed.has_value(), !r.refused);
    if (parsed) {
      const Json copy = *parsed;  // what the deep text used to crash in
      EXPECT_EQ(copy.dump(), parsed->dump());
    }
  }
}

}  // namespace
