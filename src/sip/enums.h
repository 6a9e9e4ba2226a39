#pragma once
// Small enumerations of the SIP stack's settings.

#include <QString>

namespace sip {

enum class DtmfMode { INFO, RFC2833 };

// "DtmfMode." followed by the member's name.
QString toString(DtmfMode mode);

}  // namespace sip
