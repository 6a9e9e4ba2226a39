// The lazy mask: literals appear only once a character follows them, typed
// literals stand for their place, characters that fit no place are dropped.

#include "utils/lazy_mask_formatter.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using utils::LazyMaskFormatter;

namespace {

struct MaskCase {
  const char* mask;
  const char* input;
  const char* shown;
};

class LazyMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(LazyMask, FitsTheTextIntoTheMask) {
  const MaskCase& c = GetParam();
  const auto out = LazyMaskFormatter(QString::fromUtf8(c.mask)).format(QString::fromUtf8(c.input));
  EXPECT_EQ(out.text, QString::fromUtf8(c.shown)) << c.mask << " / " << c.input;
  EXPECT_EQ(out.caret, out.text.size());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, LazyMask,
    ::testing::Values(
        // National form of "+# (###) ###-####": the seventh digit brings the literals in.
        MaskCase{"(###) ###-####", "5551234", "(555) 123-4"},
        MaskCase{"(###) ###-####", "(555) 123-45", "(555) 123-45"},
        MaskCase{"(###) ###-####", "5551234567", "(555) 123-4567"},
        // A literal at the end is not shown until a digit follows it.
        MaskCase{"(###) ###-####", "555123", "(555) 123"},
        MaskCase{"(###) ###-####", "(555) 123-", "(555) 123"},
        // International masks: the "+" typed stands for the mask's own "+".
        MaskCase{"+# (###) ###-####", "+1", "+1"},
        MaskCase{"+# (###) ###-####", "+15", "+1 (5"},
        MaskCase{"+# (###) ###-####", "+1 (55", "+1 (55"},
        MaskCase{"+# (###) ###-####", "+1 (555) 123-4567", "+1 (555) 123-4567"},
        MaskCase{"+# (###) ###-####", "+15551234567", "+1 (555) 123-4567"},
        // Characters that fit no place are dropped; so is what outgrows the mask.
        MaskCase{"(###) ###-####", "55a5*1", "(555) 1"},
        MaskCase{"(###) ###-####", "555123456789", "(555) 123-4567"},
        MaskCase{"AA-##", "ab12", "ab-12"},
        MaskCase{"AA-##", "1ab2", "ab-2"},
        MaskCase{"##", "", ""}));

TEST(LazyMaskPlaces, CountsDigitAndLetterPlaces) {
  EXPECT_EQ(LazyMaskFormatter(QStringLiteral("+# (###) ###-####")).places(), 11);
  EXPECT_EQ(LazyMaskFormatter(QStringLiteral("AA-##")).places(), 4);
  EXPECT_EQ(LazyMaskFormatter(QString()).places(), 0);
}

}  // namespace
