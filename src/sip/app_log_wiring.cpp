/*
 * Installs three stateless callbacks, in the order message, trace, error, so each transport entry
 * reaches its logger when it is written.
 */
#include "sip/app_log_wiring.h"

#include "loggers/app_logger.h"
#include "loggers/sip_logger.h"
#include "sip/transports/sip_message_log.h"

namespace sip {

void useApplicationLogs() {
  setTransportLogSinks({
      [](const QString& entry) { sip_logger::Log::instance().dHeader(entry); },
      [](const QString& line) { app_logger::Log::d(line); },
      [](const QString& line) { app_logger::Log::e(line); },
  });
}

}  // namespace sip
