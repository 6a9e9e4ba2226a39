#pragma once
// A scroll bar moved to a place over a short animation on the time seam, as a
// "scroll to the end" or "jump to the match" should look. The place is read again at
// every frame, so the end of a text that grows meanwhile is still where it lands.

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <functional>

class QScrollBar;
class Tween;

class ScrollGlide : public QObject {
  Q_OBJECT
 public:
  ScrollGlide(QScrollBar* bar, int durationMs, QEasingCurve curve, QObject* parent = nullptr);

  // Starts from where the bar is now; a glide under way is replaced.
  void to(std::function<int()> target);
  void to(int value);
  void stop();
  bool isRunning() const;

 private:
  QPointer<QScrollBar> bar_;
  Tween* tween_;
  int from_ = 0;
  std::function<int()> target_;
};
