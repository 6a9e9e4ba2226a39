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

#include <clocale>
#include <cstring>
#include "core/process/process_environment.h"
#include "lsan_suppressions.h"
#include "temp_home.h"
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

// GoogleTest reports every test of a suite whose SetUpTestSuite failed as skipped, and
// CTest counts a skipped test as passed. Suites start their peers there, so a peer that
// cannot start would pass silently: each such test fails instead.
class SuiteSetUpFailureFailsItsTests final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (suite && suite->ad_hoc_test_result().Failed())
      ADD_FAILURE() << "the suite's set-up failed (a peer that did not start?): see the failure above";
  }
};

#if defined(__x86_64__)
#define KQ_TEST_GST_ARCH "x86_64"
#elif defined(__aarch64__)
#define KQ_TEST_GST_ARCH "aarch64"
#else
#define KQ_TEST_GST_ARCH "unknown"
#endif

// GStreamer keeps its plugin scan under the cache home: a fresh one in every test
// process would rescan every plugin each time. Its registry file stays where it was.
static void keepGStreamerRegistry() {
  if (qEnvironmentVariableIsSet("GST_REGISTRY")) return;
  const QByteArray cache = qEnvironmentVariableIsEmpty("XDG_CACHE_HOME") ? qgetenv("HOME") + "/.cache"
                                                                          : qgetenv("XDG_CACHE_HOME");
  if (cache.isEmpty() || cache == "/.cache") return;
  qputenv("GST_REGISTRY", cache + "/gstreamer-1.0/registry." KQ_TEST_GST_ARCH ".bin");
}

int main(int argc, char** argv) {
  keepGStreamerRegistry();
  // No test writes into the real user's folders (logs into Documents, settings, the
  // databases): the whole process runs with HOME and the XDG folders in a temporary
  // folder, set before anything reads them. Tests with a home of their own nest inside.
  const kqtest::TempHome home;
  applyEnvArgs(argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  core::prepareProcessEnvironment();
  KqTestApp app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SuiteSetUpFailureFailsItsTests);
  return RUN_ALL_TESTS();
}
