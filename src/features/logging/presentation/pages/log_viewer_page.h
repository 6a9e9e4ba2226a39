#pragma once
// The page of a log viewer window: the title bar with its actions, the search and filter
// bar, the text area with the chunk on screen, its context menu and the scroll button.
// It shows the viewer model and sends the model's control actions.

#include "features/logging/presentation/bloc/log_viewer_model.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class AppSwitch;
class ScrollGlide;

namespace logging {

class LogViewerPage : public QWidget {
  Q_OBJECT
 public:
  // Takes the model as its child and starts it when first shown.
  LogViewerPage(LogViewerModel* model, QWidget* parent = nullptr);
  ~LogViewerPage() override;

  LogViewerModel* model() const { return model_; }
  QPlainTextEdit* textArea() const { return text_; }
  QLineEdit* input() const { return input_; }
  // The text shown in the area (formatted as the page shows it).
  QString shownText() const;
  // The message at the bottom, empty when none shows.
  QString message() const;
  // Shows a message for ms milliseconds (the model's messages come here).
  void showMessage(const QString& text, bool error, int ms);
  void openContextMenu();

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void render();
  void renderText();
  void renderBar();
  void scrollToBottom(bool immediate);
  void jumpToLine(int line);

  LogViewerModel* model_;
  bool started_ = false;
  QLabel* title_ = nullptr;
  QToolButton* barButton_ = nullptr;
  AppSwitch* autoScroll_ = nullptr;
  QWidget* bar_ = nullptr;
  QToolButton* searchMode_ = nullptr;
  QToolButton* filterMode_ = nullptr;
  QLineEdit* input_ = nullptr;
  QToolButton* caseButton_ = nullptr;
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
  QLabel* counter_ = nullptr;
  QWidget* tags_ = nullptr;
  QHBoxLayout* tagRow_ = nullptr;
  QWidget* quick_ = nullptr;
  QHBoxLayout* quickRow_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QToolButton* scrollButton_ = nullptr;
  ScrollGlide* endGlide_ = nullptr;
  ScrollGlide* jumpGlide_ = nullptr;
  QLabel* message_ = nullptr;
  core::time::Timer messageTimer_;
  // What the text area shows now, so an unchanged state does not lay it out again.
  QString shownKey_;
  // The input edits the search text in search mode and the tag text in filter mode.
  QString searchText_;
  QString tagText_;
  bool inputIsFilter_ = false;
};

}  // namespace logging
