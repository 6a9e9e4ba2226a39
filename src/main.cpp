#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kestrelio"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KQ_VERSION));
  std::printf("kestrelio %s\n", KQ_VERSION);
  return 0;
}
