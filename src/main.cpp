#include "loggers/app_logger.h"
#include "loggers/my_log_printer.h"
#include "sip/app_log_wiring.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kestrelio"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KQ_VERSION));
  sip::useApplicationLogs();
  app_logger::Log::d(QStringLiteral("main: kestrelio " KQ_VERSION));
  // The log lines are written by the printers' writer threads; wait for them.
  loggers::MyLogPrinter::shutdown();
  return 0;
}
