/*
 * Turns a DTMF mode into its qualified name, such as "DtmfMode.INFO".
 */
#include "sip/enums.h"

namespace sip {

QString toString(DtmfMode mode) {
  switch (mode) {
    case DtmfMode::INFO:
      return QStringLiteral("DtmfMode.INFO");
    case DtmfMode::RFC2833:
      return QStringLiteral("DtmfMode.RFC2833");
  }
  return {};
}

}  // namespace sip
