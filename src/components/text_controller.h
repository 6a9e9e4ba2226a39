#pragma once
// The text of an input, owned by the screen that builds it: the screen reads and
// sets the text here, and the input keeps its field in step with it.

#include <QObject>
#include <QString>

class TextController : public QObject {
  Q_OBJECT
 public:
  explicit TextController(QObject* parent = nullptr) : QObject(parent) {}
  explicit TextController(QString text, QObject* parent = nullptr) : QObject(parent), text_(std::move(text)) {}

  QString text() const { return text_; }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    Q_EMIT textChanged(text_);
  }
  void clear() { setText(QString()); }

 Q_SIGNALS:
  void textChanged(const QString& text);

 private:
  QString text_;
};
