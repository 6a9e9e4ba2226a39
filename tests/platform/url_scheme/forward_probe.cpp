// A second start in miniature: hands its argument to the running instance at the
// socket named first, and exits 0 when it was delivered.
#include <QCoreApplication>

#include "platform/url_scheme/link_source.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  return url_scheme::SingleInstanceLinkSource::forwardToRunning(QString::fromLocal8Bit(argv[2]),
                                                                 QString::fromLocal8Bit(argv[1]))
             ? 0
             : 1;
}
