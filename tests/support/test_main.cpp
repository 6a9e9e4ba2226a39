// GoogleTest entry point that owns the Qt application object. Tests run headless:
// the offscreen platform is chosen when none is set, including while CTest lists
// the tests.
#include <gtest/gtest.h>

#include <QtGlobal>

#ifdef KQ_TEST_GUI
#include <QApplication>
using KqTestApp = QApplication;
#else
#include <QCoreApplication>
using KqTestApp = QCoreApplication;
#endif

#include <cstring>
#include "lsan_suppressions.h"
#include <ctime>

// CTest hands each test its environment as --kq-env=NAME=VALUE (list-valued test
// properties do not survive test discovery); apply and drop them before Qt or the
// C library reads the environment.
static void applyEnvArgs(int& argc, char** argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--kq-env=", 9) == 0) {
      const char* kv = a + 9;
      const char* eq = std::strchr(kv, '=');
      if (eq) qputenv(QByteArray(kv, static_cast<int>(eq - kv)).constData(), QByteArray(eq + 1));
      continue;
    }
    argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
  tzset();
}

int main(int argc, char** argv) {
  applyEnvArgs(argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  KqTestApp app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
