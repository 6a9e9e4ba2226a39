// The eager masks of the forwarding numbers: the fixed characters after a typed digit
// appear at once while typing, never while deleting.
#include "utils/eager_mask_formatter.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(EagerMaskEdit, FitsTypedAndStoredNumbersIntoTheMasks) {
  struct Row {
    const char* mask;
    const char* before;
    const char* after;
    const char* expected;
  };
  const Row rows[] = {
      // Typing: the literals after the last digit come at once.
      {"+1 (###) ###-####", "", "5", "+1 (5"},
      {"+1 (###) ###-####", "+1 (55", "+1 (555", "+1 (555) "},
      {"+1 (###) ###-####", "+1 (555) 12", "+1 (555) 123", "+1 (555) 123-"},
      {"+1 (###) ###-####", "+1 (555) 123-456", "+1 (555) 123-4567", "+1 (555) 123-4567"},
      {"+1 (###) ###-####", "+1 (555) 123-4567", "+1 (555) 123-45678", "+1 (555) 123-4567"},
      {"+44 ### ### ####", "", "7", "+44 7"},
      {"+44 ### ### ####", "+44 79", "+44 791", "+44 791 "},
      {"+49 ##########", "+49 12345678", "+49 123456789", "+49 123456789"},
      // A stored number, with and without its country code, with letters and marks.
      {"+1 (###) ###-####", "", "+14155550123", "+1 (415) 555-0123"},
      {"+1 (###) ###-####", "", "4155550123", "+1 (415) 555-0123"},
      {"+1 (###) ###-####", "", "+1 415-CALL-555", "+1 (415) 555-"},
      {"+44 ### ### ####", "", "+44 20 7946 0958", "+44 207 946 0958"},
      {"+44 ### ### ####", "", "+447", "+44 7"},
      // Deleting: a literal goes like any character and nothing comes back.
      {"+1 (###) ###-####", "+1 (555) ", "+1 (555)", "+1 (555"},
      {"+1 (###) ###-####", "+1 (5", "+1 (", ""},
      {"+1 (###) ###-####", "+1 (5", "", ""},
  };
  for (const Row& r : rows) {
    const MaskedText m = eagerMaskEdit(QString::fromUtf8(r.mask), QString::fromUtf8(r.before), QString::fromUtf8(r.after));
    EXPECT_EQ(m.text, QString::fromUtf8(r.expected)) << r.mask << " | " << r.before << " -> " << r.after;
    EXPECT_EQ(m.caret, m.text.size()) << r.after;
  }
}

}  // namespace
}  // namespace utils
