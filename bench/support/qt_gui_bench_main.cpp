// Benchmark entry point for code that draws widgets: the Qt GUI application object
// (run with QT_QPA_PLATFORM=offscreen or on an X server).
#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
