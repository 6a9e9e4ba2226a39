/*
 * Draws a panel for choosing emoji, with category tabs, a scrolling grid and a search page whose
 * results use the same grid class. A choice in either grid, or on the skin tone strip, ends in
 * choose(), which records the emoji in the recents and emits emojiChosen. showCategory() fills the
 * main grid from the recents or from the emoji set, and category_ remembers which, so that
 * showSkinTones() can map a grid index back to the same list. The set and the recents are held by
 * reference and must outlive the panel.
 */
#include "controller_features/messages/sms_messages/widgets/emoji_picker.h"

#include "components/icon_tap.h"
#include "components/style.h"
#include "resources/emoji_picker_style.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace messages {

namespace S = AppEmojiPickerStyle;

namespace {

constexpr qint64 kLongPressMs = 500;

QFont emojiFont(int px) {
  QFont f(QStringLiteral("Noto Color Emoji"));
  f.setPixelSize(std::max(1, px));
  return f;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  // The mask drops the alpha byte and the padding keeps six hex digits: 0xFF00AB12 becomes
  // #00ab12, where an unpadded #ab12 would not be the same colour.
  line->setStyleSheet(QStringLiteral("background:#%1;").arg(S::divider & 0xFFFFFF, 6, 16, QLatin1Char('0')));
  return line;
}

void whiteBackground(QWidget* w) {
  // A plain child widget paints no background of its own unless auto-fill is on, and auto-fill
  // takes its colour from the Window role.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ui::color(S::background));
  w->setPalette(pal);
}

}  // namespace

// --- grid ---

EmojiGrid::EmojiGrid(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  whiteBackground(this);
  QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
  p.setHeightForWidth(true);
  setSizePolicy(p);
}

void EmojiGrid::setEmoji(QStringList emoji, QList<QStringList> skinTones) {
  emoji_ = std::move(emoji);
  skins_ = std::move(skinTones);
  // The hover index belonged to the old list. updateGeometry() announces that the row count, and
  // with it the wanted height, may have changed, so the scroll area can resize the grid.
  hover_ = -1;
  updateGeometry();
  update();
}

// Integer division leaves spare pixels at the right: a width of 365 with 10 columns gives cells of
// 36 and 5 pixels over. The floor of 1 keeps the divisions in indexAt() and paintEvent() off zero.
int EmojiGrid::cellSize() const { return std::max(1, width() / S::columns); }
int EmojiGrid::emojiSize() const { return std::min(S::maxEmojiSize, cellSize()); }

QSize EmojiGrid::sizeHint() const { return QSize(S::columns * 36, heightForWidth(S::columns * 36)); }

int EmojiGrid::heightForWidth(int w) const {
  const int cell = std::max(1, w / S::columns);
  // Rounds up to whole rows: 23 emoji in 10 columns give (23 + 9) / 10 = 3 rows, 108 pixels high
  // with cells of 36. An empty list gives 0 rows.
  const int rows = (int(emoji_.size()) + S::columns - 1) / S::columns;
  return rows * cell;
}

QRect EmojiGrid::cellRect(int index) const {
  const int cell = cellSize();
  return QRect((index % S::columns) * cell, (index / S::columns) * cell, cell, cell);
}

// The inverse of cellRect(): with 10 columns of 36 pixels, point (110, 75) is row 2, column 3, so
// index 23. The result is -1 past the last emoji and in the spare strip at the right, where x =
// 362 would otherwise count as column 10, the first cell of the next row.
int EmojiGrid::indexAt(QPoint p) const {
  const int cell = cellSize();
  if (p.x() < 0 || p.y() < 0 || p.x() >= cell * S::columns) return -1;
  const int i = (p.y() / cell) * S::columns + p.x() / cell;
  return i < emoji_.size() ? i : -1;
}

void EmojiGrid::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(rect(), ui::color(S::background));
  p.setFont(emojiFont(emojiSize()));
  const int cell = cellSize();
  // Only the rows touched by the dirty rectangle are painted: with 10 columns of 36 pixels, y from
  // 72 to 107 is row 2, so indices 20 up to but not including 30, cut to the list's size.
  const int first = std::max(0, (e->rect().top() / cell) * S::columns);
  const int last = std::min(int(emoji_.size()), (e->rect().bottom() / cell + 1) * S::columns);
  for (int i = first; i < last; ++i) {
    const QRect r = cellRect(i);
    if (i == hover_) p.fillRect(r, ui::color(S::hoverFill));
    p.drawText(r, Qt::AlignCenter, emoji_[i]);
    // skins_ may be shorter than emoji_, because search results and recents are passed without
    // skin tones; hence the size test before the lookup.
    if (i < skins_.size() && !skins_[i].isEmpty()) {  // a small corner mark: skin tones offered
      p.setPen(ui::color(AppColors::grey));
      p.drawLine(r.right() - 4, r.bottom() - 1, r.right() - 1, r.bottom() - 4);
    }
  }
}

void EmojiGrid::mousePressEvent(QMouseEvent* e) {
  pressed_ = indexAt(e->position().toPoint());
  pressedAt_ = core::time::clock().monotonicMillis();
  if (e->button() == Qt::RightButton && pressed_ >= 0) {
    Q_EMIT skinTonesAsked(pressed_, cellRect(pressed_));
    pressed_ = -1;
  }
}

void EmojiGrid::mouseReleaseEvent(QMouseEvent* e) {
  const int i = indexAt(e->position().toPoint());
  // A click counts only when it is pressed and released on the same cell, so dragging off before
  // letting go chooses nothing.
  if (e->button() != Qt::LeftButton || i < 0 || i != pressed_) return;
  pressed_ = -1;
  // The hold is measured on release, without a timer, so the skin tones are asked for when the
  // button comes up. A long press on an emoji without skin tones still chooses it.
  const bool longPress = core::time::clock().monotonicMillis() - pressedAt_ >= kLongPressMs;
  if (longPress && i < skins_.size() && !skins_[i].isEmpty()) {
    Q_EMIT skinTonesAsked(i, cellRect(i));
    return;
  }
  Q_EMIT chosen(emoji_[i]);
}

void EmojiGrid::mouseMoveEvent(QMouseEvent* e) {
  const int i = indexAt(e->position().toPoint());
  if (i == hover_) return;
  hover_ = i;
  update();
}

void EmojiGrid::leaveEvent(QEvent*) {
  hover_ = -1;
  update();
}

// --- search view ---

CustomEmojiSearchView::CustomEmojiSearchView(const EmojiSet& set, std::function<void()> back, QWidget* parent)
    : QWidget(parent), set_(set) {
  setObjectName(QStringLiteral("emojiSearchView"));
  whiteBackground(this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  auto* arrow = new IconTap(QString::fromLatin1(S::backIcon), QSize(20, 20), QSize(36, 36), S::backArrowInk, this);
  arrow->setObjectName(QStringLiteral("emojiSearchBack"));
  connect(arrow, &IconTap::clicked, this, [back] {
    if (back) back();
  });
  row->addWidget(arrow);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("emojiSearchField"));
  field_->setPlaceholderText(QStringLiteral("Search"));
  field_->setFrame(false);
  field_->setTextMargins(S::searchPaddingX, 0, S::searchPaddingX, 0);
  field_->setFont(ui::font(S::searchField()));
  row->addWidget(field_, 1);
  col->addLayout(row);
  col->addWidget(divider(this));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_ = new EmojiGrid(scroll);
  scroll->setWidget(grid_);
  col->addWidget(scroll, 1);
  connect(grid_, &EmojiGrid::chosen, this, &CustomEmojiSearchView::chosen);
  connect(field_, &QLineEdit::textChanged, this, [this] {
    debounce_ = core::time::clock().schedule(kDebounce, false, this, [this] { runSearch(); });
  });
}

void CustomEmojiSearchView::runSearch() {
  debounce_.cancel();
  if (track) track(QStringLiteral("Search Emoji"));
  QStringList found;
  for (const Emoji* e : set_.search(field_->text())) found << e->emoji;
  grid_->setEmoji(found);
}

// --- picker ---

EmojiPicker::EmojiPicker(const EmojiSet& set, EmojiRecents& recents, QWidget* parent)
    : QWidget(parent), set_(set), recents_(recents) {
  setObjectName(QStringLiteral("emojiPicker"));
  whiteBackground(this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  pages_ = new QStackedWidget(this);
  col->addWidget(pages_, 1);

  gridPage_ = new QWidget(pages_);
  auto* gcol = new QVBoxLayout(gridPage_);
  gcol->setContentsMargins(0, 0, 0, 0);
  gcol->setSpacing(0);
  auto* bar = new QWidget(gridPage_);
  bar->setObjectName(QStringLiteral("emojiCategoryBar"));
  bar->setFixedHeight(S::categoryBarHeight);
  auto* brow = new QHBoxLayout(bar);
  brow->setContentsMargins(0, 0, 0, 0);
  brow->setSpacing(0);
  categories_ = new QButtonGroup(this);
  QStringList tabs{QStringLiteral("🕘")};
  // front() on an empty category would be undefined behaviour, so "?" stands in and the tab keeps
  // its place.
  for (const auto& c : set_.categories()) tabs << (c.emoji.empty() ? QStringLiteral("?") : c.emoji.front().emoji);
  // Tab 0 is Recents, so tab i stands for categories()[i - 1]; the button id carries the same
  // number into showCategory().
  for (int i = 0; i < tabs.size(); ++i) {
    auto* b = new QPushButton(tabs[i], bar);
    b->setCheckable(true);
    b->setFlat(true);
    b->setFont(emojiFont(S::categoryIcon));
    b->setObjectName(QStringLiteral("emojiCategory%1").arg(i));
    b->setAccessibleName(i == 0 ? QStringLiteral("Recents") : set_.categories()[size_t(i - 1)].name);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;border-bottom:2px solid transparent;background:white;}"
                                    "QPushButton:checked{border-bottom:2px solid #%1;}")
                         .arg(S::selectedCategory & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    categories_->addButton(b, i);
    brow->addWidget(b, 1);
  }
  connect(categories_, &QButtonGroup::idClicked, this, [this](int id) { showCategory(id); });
  gcol->addWidget(bar);
  gcol->addWidget(divider(gridPage_));
  scroll_ = new QScrollArea(gridPage_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_ = new EmojiGrid(scroll_);
  scroll_->setWidget(grid_);
  gcol->addWidget(scroll_, 1);
  // Takes the place of the scroll area when there is nothing to show; showCategory() makes one of
  // the two visible.
  noRecents_ = new QLabel(QStringLiteral("No Recents"), gridPage_);
  noRecents_->setObjectName(QStringLiteral("noRecents"));
  noRecents_->setAlignment(Qt::AlignCenter);
  noRecents_->setFont(ui::font(S::noRecents()));
  gcol->addWidget(noRecents_, 1);
  auto* bottom = new QWidget(gridPage_);
  bottom->setFixedHeight(S::bottomBarHeight);
  auto* row = new QHBoxLayout(bottom);
  row->setContentsMargins(8, 0, 8, 0);
  auto* searchTap = new IconTap(QString::fromLatin1(S::searchIcon), QSize(20, 20), QSize(36, 36), AppColors::grey, bottom);
  searchTap->setObjectName(QStringLiteral("emojiSearchButton"));
  searchButton_ = searchTap;
  connect(searchTap, &IconTap::clicked, this, [this] { openSearch(); });
  row->addWidget(searchTap);
  row->addStretch(1);
  auto* backspace = new IconTap(QString::fromLatin1(S::backspaceIcon), QSize(20, 20), QSize(36, 36), AppColors::grey, bottom);
  backspace->setObjectName(QStringLiteral("emojiBackspace"));
  connect(backspace, &IconTap::clicked, this, &EmojiPicker::backspacePressed);
  row->addWidget(backspace);
  gcol->addWidget(divider(gridPage_));
  gcol->addWidget(bottom);
  pages_->addWidget(gridPage_);

  search_ = new CustomEmojiSearchView(set_, [this] { closeSearch(); }, pages_);
  // Looks up the picker's own function at call time, so one that is set after construction is
  // still reached.
  search_->track = [this](const QString& e) {
    if (track) track(e);
  };
  pages_->addWidget(search_);
  connect(search_, &CustomEmojiSearchView::chosen, this, &EmojiPicker::choose);
  connect(grid_, &EmojiGrid::chosen, this, &EmojiPicker::choose);
  connect(grid_, &EmojiGrid::skinTonesAsked, this, [this](int i, QRect) { showSkinTones(i); });
  showCategory(0);
}

void EmojiPicker::setReacting(bool reacting) {
  reacting_ = reacting;
  searchButton_->setVisible(!reacting);
  if (reacting && isSearchOpen()) closeSearch();
}

void EmojiPicker::showCategory(int index) {
  // The upper bound is inclusive because Recents takes index 0: with 8 categories, 0 to 8 are
  // valid.
  if (index < 0 || index > int(set_.categories().size())) return;
  category_ = index;
  // setChecked() does not emit idClicked, so marking the tab here does not call this method again.
  if (auto* b = categories_->button(index)) b->setChecked(true);
  if (skinStrip_) skinStrip_->hide();
  QStringList emoji;
  QList<QStringList> skins;
  if (index == 0) {
    for (const QString& e : recents_.items()) emoji << e;
  } else {
    const auto& list = set_.categories()[size_t(index - 1)].emoji;
    emoji.reserve(qsizetype(list.size()));
    skins.reserve(qsizetype(list.size()));
    for (const Emoji& e : list) {
      emoji << e.emoji;
      skins << e.skinTones;
    }
  }
  const bool empty = index == 0 && emoji.isEmpty();
  noRecents_->setVisible(empty);
  scroll_->setVisible(!empty);
  grid_->setEmoji(std::move(emoji), std::move(skins));
}

void EmojiPicker::openSearch() {
  if (reacting_) return;
  pages_->setCurrentWidget(search_);
  search_->field()->setFocus();
}

void EmojiPicker::closeSearch() { pages_->setCurrentWidget(gridPage_); }

bool EmojiPicker::isSearchOpen() const { return pages_->currentWidget() == search_; }

void EmojiPicker::showSkinTones(int index) {
  // Recents are shown without skin tones, and category_ - 1 would not name a category.
  if (category_ == 0) return;
  const auto& list = set_.categories()[size_t(category_ - 1)].emoji;
  if (index < 0 || index >= int(list.size()) || list[size_t(index)].skinTones.isEmpty()) return;
  if (skinStrip_) delete skinStrip_.data();
  auto* strip = new QFrame(this);
  strip->setObjectName(QStringLiteral("emojiSkinTones"));
  strip->setFrameShape(QFrame::StyledPanel);
  whiteBackground(strip);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(S::skinStripPadding, S::skinStripPadding, S::skinStripPadding, S::skinStripPadding);
  row->setSpacing(0);
  // The plain emoji comes first, so it can be picked from the strip as well as its skin tones.
  QStringList options{list[size_t(index)].emoji};
  options << list[size_t(index)].skinTones;
  for (const QString& e : options) {
    auto* b = new QPushButton(e, strip);
    b->setFlat(true);
    b->setFont(emojiFont(grid_->emojiSize()));
    b->setFixedSize(grid_->cellSize(), grid_->cellSize());
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:white;}"));
    connect(b, &QPushButton::clicked, this, [this, e] { choose(e); });
    row->addWidget(b);
  }
  strip->adjustSize();
  const QRect cell = grid_->cellRect(index);
  QPoint at = grid_->mapTo(this, cell.topLeft()) - QPoint(0, strip->height());
  // The strip sits directly above its cell and is pushed back inside the panel: 220 wide in a
  // panel of 360, x = 324 becomes 140, and below, y = -20 becomes 0. The inner max() keeps the
  // upper bound from falling under 0, since std::clamp needs ordered bounds.
  at.setX(std::clamp(at.x(), 0, std::max(0, width() - strip->width())));
  at.setY(std::max(0, at.y()));
  strip->move(at);
  strip->show();
  strip->raise();
  skinStrip_ = strip;
}

void EmojiPicker::choose(const QString& emoji) {
  if (skinStrip_) {
    // The call may come from a button inside the strip, so deletion waits for the event loop;
    // deleting at once would destroy the sender during its own signal.
    skinStrip_->deleteLater();
    skinStrip_ = nullptr;
  }
  recents_.add(emoji);
  if (category_ == 0 && !isSearchOpen()) showCategory(0);
  Q_EMIT emojiChosen(emoji);
}

}  // namespace messages
