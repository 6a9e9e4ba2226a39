#pragma once
// A section title of the call details page: the title and, when given, "[ subtitle ]"
// beside it in grey.

#include <QWidget>

class QLabel;

namespace call_details {

class DetailsSectionTitleWidget : public QWidget {
  Q_OBJECT
 public:
  explicit DetailsSectionTitleWidget(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);
  QString title() const;
  QString subtitle() const { return subtitle_; }

 private:
  QLabel* title_;
  QLabel* open_;
  QLabel* subtitleLabel_;
  QLabel* close_;
  QString subtitle_;
};

}  // namespace call_details
