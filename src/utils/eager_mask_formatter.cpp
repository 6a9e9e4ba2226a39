#include "utils/eager_mask_formatter.h"

namespace utils {

MaskedText eagerMaskEdit(const QString& mask, const QString& oldText, const QString& newText) {
  MaskedText out = LazyMaskFormatter(mask).format(newText);
  if (out.text.isEmpty() || newText.size() <= oldText.size()) return out;
  // The lazy text mirrors the mask character for character, so its length is the
  // position in the mask where the next character goes.
  for (qsizetype m = out.text.size(); m < mask.size() && !LazyMaskFormatter::isPlace(mask[m]); ++m)
    out.text.append(mask[m]);
  out.caret = int(out.text.size());
  return out;
}

}  // namespace utils
