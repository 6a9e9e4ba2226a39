#pragma once
// The reverse-domain prefix of the call-kit event identifiers. Both ends of the
// channels must agree on it: "<prefix>.kestrelio_kit.<ACTION>".

#include <QString>

namespace call_kit {

// Set by setActionPrefix, else $KQ_CALL_KIT_ACTION_PREFIX, else kDefaultActionPrefix.
QString actionPrefix();
void setActionPrefix(const QString& prefix);  // empty restores the environment/default

inline const QString kDefaultActionPrefix = QStringLiteral("com.kestrelio.softphone");

// "<prefix>.kestrelio_kit.<action>"
QString eventIdentifier(const QString& action);

}  // namespace call_kit
