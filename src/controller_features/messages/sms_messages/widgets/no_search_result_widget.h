#pragma once
// The message area of a search that found nothing.

#include <QWidget>

namespace messages {

class NoSearchResultWidget : public QWidget {
  Q_OBJECT
 public:
  explicit NoSearchResultWidget(QWidget* parent = nullptr);
};

}  // namespace messages
