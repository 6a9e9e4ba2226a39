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

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  KqTestApp app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
