/*
 * Builds event identifiers from a prefix looked up anew on each call, so a changed override
 * affects later identifiers but not strings already handed out.
 */
#include "platform/call_kit/call_kit_settings.h"

#include <QtGlobal>

namespace call_kit {
namespace {
// A function-local static exists by the time anything first asks for it.
QString& overridePrefix() {
  static QString prefix;
  return prefix;
}
}  // namespace

QString actionPrefix() {
  if (!overridePrefix().isEmpty()) return overridePrefix();
  const QString env = qEnvironmentVariable("KQ_CALL_KIT_ACTION_PREFIX");
  return env.isEmpty() ? kDefaultActionPrefix : env;
}

void setActionPrefix(const QString& prefix) { overridePrefix() = prefix; }

QString eventIdentifier(const QString& action) {
  return actionPrefix() + QStringLiteral(".kestrelio_kit.") + action;
}

}  // namespace call_kit
