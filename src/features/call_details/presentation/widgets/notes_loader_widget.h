#pragma once
// The NOTES frame while the note's text is on its way: a spinner in its box.

#include <QWidget>

namespace call_details {

class NotesLoaderWidget : public QWidget {
  Q_OBJECT
 public:
  explicit NotesLoaderWidget(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* box_;
};

// The height of a note box: the fraction of the window's height it stands in.
int noteBoxHeight(const QWidget* inside);

}  // namespace call_details
