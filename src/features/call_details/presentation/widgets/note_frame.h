#pragma once
// The rounded, light-bordered frame of the NOTES box and its footer bar.

#include <QFrame>
#include <QLabel>
#include <functional>

namespace call_details {

class NoteFrame : public QFrame {
 public:
  explicit NoteFrame(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class NoteFooter : public QLabel {
 public:
  NoteFooter(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  std::function<void()> onTap_;
};

}  // namespace call_details
