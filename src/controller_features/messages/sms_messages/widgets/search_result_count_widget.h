#pragma once
// The count bar of a search inside the conversation: "Showing n results".

#include <QWidget>

class QLabel;

namespace messages {

class SearchResultCountWidget : public QWidget {
  Q_OBJECT
 public:
  explicit SearchResultCountWidget(QWidget* parent = nullptr);
  void setCount(qsizetype n);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* label_;
};

}  // namespace messages
