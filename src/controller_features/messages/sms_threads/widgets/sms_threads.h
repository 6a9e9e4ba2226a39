#pragma once
// The MESSAGES tab: the user's SMS conversations with a search box, an empty state,
// and a button for a new message. It renders SmsThreadsController's list and sends
// it the user's input; the next page is asked for near the end of the list.

#include "core/time/clock.h"

#include <QPointer>
#include <QWidget>

class QListView;
class QStackedWidget;
class QLabel;
class SearchBox;
class TextController;
class AppButton;

namespace messages {

class SmsThreadsController;
class ThreadListModel;
class ThreadRowDelegate;

class SmsThreads : public QWidget {
  Q_OBJECT
 public:
  // With the controller `to()` gives when none is passed.
  explicit SmsThreads(SmsThreadsController* controller = nullptr, QWidget* parent = nullptr);
  ~SmsThreads() override;

  enum class Area { loading, list, empty };
  Area area() const;
  QListView* list() const { return list_; }
  SearchBox* searchBox() const { return search_; }
  QLabel* emptyText() const { return emptyText_; }
  QWidget* emptyButton() const { return emptyButton_; }
  QWidget* newMessageButton() const { return fab_; }
  ThreadListModel* model() const { return model_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void loadMore(int value);

  QPointer<SmsThreadsController> controller_;
  TextController* text_;
  SearchBox* search_;
  QStackedWidget* area_;
  QListView* list_;
  ThreadListModel* model_;
  ThreadRowDelegate* delegate_;
  QLabel* emptyText_;
  QWidget* emptyButton_;
  QWidget* emptySpace_;
  QWidget* fab_;
  int lastScroll_ = 0;
  core::time::Timer loadMoreTimer_;  // "message_debounce"
  core::time::Timer firstFrame_;
};

// The page of the route "/messages".
using ThreadsPage = SmsThreads;

}  // namespace messages
