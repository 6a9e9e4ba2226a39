#pragma once
// The conversation's emoji panel: a bar of categories (recent emoji first), a grid of 10
// columns, and a bottom bar with backspace and, while composing, search. An emoji with
// skin tones offers them on a right click or a long press. The search view replaces the
// grid until its back arrow.

#include "controller_features/messages/sms_messages/emoji/emoji_set.h"
#include "core/time/clock.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QButtonGroup;

namespace messages {

// Painted cells: fast to fill with a whole category.
class EmojiGrid : public QWidget {
  Q_OBJECT
 public:
  explicit EmojiGrid(QWidget* parent = nullptr);
  void setEmoji(QStringList emoji, QList<QStringList> skinTones = {});
  const QStringList& emoji() const { return emoji_; }
  int cellSize() const;
  int emojiSize() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  int indexAt(QPoint p) const;
  QRect cellRect(int index) const;

 Q_SIGNALS:
  void chosen(const QString& emoji);
  void skinTonesAsked(int index, QRect cell);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QStringList emoji_;
  QList<QStringList> skins_;
  int hover_ = -1;
  qint64 pressedAt_ = 0;
  int pressed_ = -1;
};

// The search view: back arrow, field, divider, result grid.
class CustomEmojiSearchView : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDebounce{2000};  // "emoji-search"
  CustomEmojiSearchView(const EmojiSet& set, std::function<void()> back, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  EmojiGrid* grid() const { return grid_; }
  std::function<void(const QString&)> track;  // analytics
  // The search now (what the debounce runs).
  void runSearch();

 Q_SIGNALS:
  void chosen(const QString& emoji);

 private:
  const EmojiSet& set_;
  QLineEdit* field_ = nullptr;
  EmojiGrid* grid_ = nullptr;
  core::time::Timer debounce_;
};

class EmojiPicker : public QWidget {
  Q_OBJECT
 public:
  explicit EmojiPicker(const EmojiSet& set = EmojiSet::standard(), EmojiRecents& recents = EmojiRecents::program(),
                       QWidget* parent = nullptr);

  // A reaction is being chosen: no search button.
  void setReacting(bool reacting);
  // 0: recent emoji, then the categories in order.
  void showCategory(int index);
  int category() const { return category_; }
  void openSearch();
  void closeSearch();
  bool isSearchOpen() const;
  // Offers the skin tones of the grid's emoji at `index` (the strip over its cell).
  void showSkinTones(int index);

  EmojiGrid* grid() const { return grid_; }
  CustomEmojiSearchView* searchView() const { return search_; }
  QLabel* noRecents() const { return noRecents_; }
  QWidget* searchButton() const { return searchButton_; }
  QWidget* skinStrip() const { return skinStrip_; }
  std::function<void(const QString&)> track;

 Q_SIGNALS:
  void emojiChosen(const QString& emoji);
  void backspacePressed();

 private:
  void choose(const QString& emoji);
  const EmojiSet& set_;
  EmojiRecents& recents_;
  QStackedWidget* pages_ = nullptr;
  QWidget* gridPage_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  EmojiGrid* grid_ = nullptr;
  QLabel* noRecents_ = nullptr;
  CustomEmojiSearchView* search_ = nullptr;
  QWidget* searchButton_ = nullptr;
  QPointer<QWidget> skinStrip_;
  QButtonGroup* categories_ = nullptr;
  int category_ = 0;
  bool reacting_ = false;
};

}  // namespace messages
