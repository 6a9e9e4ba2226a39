#pragma once
// Plain text wrapped at word boundaries, or anywhere inside a word longer than the
// line; with a line limit it ends the last line it shows in an ellipsis.

#include <QWidget>

namespace call_details {

class NoteTextView : public QWidget {
  Q_OBJECT
 public:
  explicit NoteTextView(QString text, int maxLines = 0, QWidget* parent = nullptr);
  void setMaxLines(int maxLines);
  QString text() const { return text_; }
  // The lines a width gives (all of them, before the limit).
  int lineCount(int width) const;
  // The text as drawn, lines joined by line feeds.
  QStringList shownLines(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString text_;
  int maxLines_;
};

}  // namespace call_details
