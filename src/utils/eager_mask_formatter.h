#pragma once
// The eager form of the number masks: as LazyMaskFormatter, and while the user types
// (the text grows) the literals after the last entered character appear at once, so
// "+1 (###) ###-####" shows "+1 (555) " after the third digit. A text that shrinks
// (a deletion) is fitted lazily, so a literal can be deleted like any character.

#include "utils/lazy_mask_formatter.h"

namespace utils {

// The edit from `oldText` to `newText` under `mask`.
MaskedText eagerMaskEdit(const QString& mask, const QString& oldText, const QString& newText);

}  // namespace utils
