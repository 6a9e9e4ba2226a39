#pragma once
// Shared fixture of the widget tests: the Inter font, the virtual clock, and a
// plain 400 × 700 window with the root host on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <memory>

#include "components/app_fonts.h"
#include "components/root_host.h"
#include "core/time/virtual_clock.h"
#include "resources/app_style.h"

namespace kqtest {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    window = std::make_unique<QWidget>();
    window->resize(400, 700);
    window->setAttribute(Qt::WA_DontShowOnScreen, false);
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, Qt::white);
    window->setPalette(pal);
    host = RootHost::install(window.get());
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    QApplication::processEvents();
  }

  // Time moves only when a test moves it.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  std::unique_ptr<QWidget> window;
  RootHost* host = nullptr;

  void advance(int ms) {
    clock.advance(std::chrono::milliseconds(ms));
    settle();
  }
  // Runs posted events, deferred deletions included.
 public:
  static void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
 protected:
  // What the window shows where the widget stands (its parents' backgrounds too).
  QImage shown(QWidget* w) {
    const QRect r(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    return window->grab(r).toImage().convertToFormat(QImage::Format_ARGB32);
  }
  // Puts a widget in the window at a place and size.
  template <typename W>
  W* place(W* w, int x, int y, int width = -1, int height = -1) {
    w->setParent(window.get());
    w->adjustSize();
    w->setGeometry(x, y, width < 0 ? w->sizeHint().width() : width, height < 0 ? w->sizeHint().height() : height);
    w->show();
    QApplication::processEvents();
    return w;
  }
};

inline QImage grabImage(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
inline Argb pixel(const QImage& img, int x, int y) { return img.pixel(x, y); }
// How many pixels of the image have exactly this colour.
inline int countColor(const QImage& img, Argb argb) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == argb) ++n;
  return n;
}
// How many pixels are close to a colour (anti-aliased glyphs rarely hit it exactly).
inline int countNear(const QImage& img, Argb argb, int tolerance = 40) {
  const QColor want = QColor::fromRgba(argb);
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = QColor::fromRgba(img.pixel(x, y));
      if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) <= tolerance)
        ++n;
    }
  return n;
}

}  // namespace kqtest
