/*
 * Sends each message to one process-wide hook, or to qWarning while that is empty.
 */
#include "platform/url_launcher/launcher_log.h"

#include <QtGlobal>

namespace launcher {
namespace {
LogHook& hook() {
  static LogHook h;
  return h;
}
}  // namespace

void setLogHook(LogHook h) { hook() = std::move(h); }

void logError(const QString& message) {
  if (hook()) {
    hook()(message);
    return;
  }
  // The fixed format keeps percent signs in the message literal.
  qWarning("%s", qUtf8Printable(message));
}

}  // namespace launcher
