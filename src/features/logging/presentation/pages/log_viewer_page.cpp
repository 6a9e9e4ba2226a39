/*
 * Draws the log viewer and passes user actions to a LogViewerModel, which holds the text, search,
 * filters and auto-scroll switch. Clicks and typing call the model; its changed signal leads back
 * to render(), which refreshes the title bar, the search bar and the text from the model's values.
 * Scrolling is separate: the model requests it by signal, and two glides on the same scroll bar
 * carry it out. The page owns the model, starts it on the first show and stops it on destruction.
 */
#include "features/logging/presentation/pages/log_viewer_page.h"
#include "components/popup_placement.h"

#include "components/scroll_glide.h"
#include "resources/log_viewer_motion.h"
#include "components/app_switch.h"
#include "components/icon.h"
#include "components/style.h"
#include "features/logging/data/services/log_folders.h"
#include "core/coro/lifetime.h"
#include "resources/app_style.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace logging {

namespace S = LogViewerStyle;

namespace {

// HexArgb keeps the alpha channel, so translucent colours survive the trip into a style sheet.
QString css(Argb c) { return ui::color(c).name(QColor::HexArgb); }

// The text area's font: "Zed" when installed, else the system's fixed-width font.
QFont textFont(int pixelSize) {
  QFont f(QString::fromLatin1(S::textFamily));
  if (!QFontInfo(f).exactMatch()) f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Set after the fallback, because that assignment replaces the whole font, including its size.
  f.setPixelSize(pixelSize);
  return f;
}

// The parent is also the context of the connection, so the click callback is dropped when either
// the button or the parent is destroyed.
QToolButton* button(QWidget* parent, const QString& name, const QString& tooltip, const QString& text,
                     std::function<void()> onClick) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tooltip);
  b->setText(text);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  QObject::connect(b, &QToolButton::clicked, parent, [onClick = std::move(onClick)] { onClick(); });
  return b;
}

// An icon in the viewer's ink, grey where the button is disabled.
QIcon viewerIcon(const char* asset, Argb ink = S::text) {
  QIcon icon;
  icon.addPixmap(ui::icon(QString::fromLatin1(asset), S::iconSize, S::iconSize, ink), QIcon::Normal);
  icon.addPixmap(ui::icon(QString::fromLatin1(asset), S::iconSize, S::iconSize, S::muted), QIcon::Disabled);
  return icon;
}

QToolButton* iconButton(QWidget* parent, const QString& name, const QString& tooltip, const char* asset,
                        std::function<void()> onClick) {
  auto* b = button(parent, name, tooltip, QString(), std::move(onClick));
  b->setIcon(viewerIcon(asset));
  b->setIconSize(QSize(S::iconSize, S::iconSize));
  return b;
}

// Empties a row so that it can be rebuilt. takeAt() hands the layout item to the caller, hence the
// delete; stretches have no widget and lose only their item. The widgets are deleted later because
// a chip's own click can lead here through the model, and the chip must outlive its signal.
void clearRow(QHBoxLayout* row) {
  while (QLayoutItem* item = row->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace

// Takes ownership of the model, which must not be null. All widgets exist before changed is
// connected, since render() touches nearly all of them without checks.
LogViewerPage::LogViewerPage(LogViewerModel* model, QWidget* parent) : QWidget(parent), model_(model) {
  model_->setParent(this);
  setObjectName(QStringLiteral("logViewerPage"));
  setAutoFillBackground(true);
  setStyleSheet(QStringLiteral("#logViewerPage { background: %1; } QLabel { color: %2; } "
                               "QToolButton { color: %2; padding: 4px; border: none; border-radius: 4px; }"
                               "QToolButton:disabled { color: %3; } QToolButton:checked { background: %4; }")
                    .arg(css(S::background), css(S::text), css(S::muted), css(S::chip)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // 1. The title bar.
  auto* titleBar = new QWidget(this);
  titleBar->setObjectName(QStringLiteral("titleBar"));
  titleBar->setFixedHeight(S::barHeight);
  titleBar->setStyleSheet(QStringLiteral("#titleBar { background: %1; }").arg(css(S::bar)));
  auto* tb = new QHBoxLayout(titleBar);
  tb->setContentsMargins(S::spacing, 0, S::spacing, 0);
  title_ = new QLabel(titleBar);
  title_->setObjectName(QStringLiteral("title"));
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(textFont(S::titlePixelSize));
  title_->setMinimumWidth(50);
  // The stretch gives the title all spare width, so the buttons keep their natural size.
  tb->addWidget(title_, 1);
  // QTextCursor joins selected lines with U+2029, which is turned into newlines before the model
  // gets the text.
  tb->addWidget(iconButton(titleBar, QStringLiteral("copy"), QStringLiteral("Copy selected text"), S::copyIcon,
                           [this] { model_->copySelectedText(text_->textCursor().selectedText().replace(QChar(0x2029), u'\n')); }));
  tb->addWidget(iconButton(titleBar, QStringLiteral("reload"), QStringLiteral("Reload log content"), S::reloadIcon,
                           [this] { core::spawn(model_->reloadContent()); }));
  tb->addWidget(iconButton(titleBar, QStringLiteral("download"), QStringLiteral("Download log text"), S::downloadIcon,
                           [this] { core::spawn(model_->downloadLog()); }));
  barButton_ = iconButton(titleBar, QStringLiteral("barButton"), QString(), S::showSearchIcon, [this] { model_->toggleBar(); });
  tb->addWidget(barButton_);
  auto* autoLabel = new QLabel(QStringLiteral("AUTO-SCROLL"), titleBar);
  autoLabel->setFont(textFont(S::titlePixelSize));
  tb->addWidget(autoLabel);
  autoScroll_ = new AppSwitch(true, true, [this](bool on) { model_->setAutoScroll(on); }, titleBar);
  autoScroll_->setObjectName(QStringLiteral("autoScroll"));
  tb->addWidget(autoScroll_);
  column->addWidget(titleBar);

  // 2. The search and filter bar.
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("searchBar"));
  bar_->setStyleSheet(QStringLiteral("#searchBar { background: %1; } QLineEdit { background: %2; color: %3; border: none; padding: 4px; }")
                          .arg(css(S::bar), css(S::textArea), css(S::text)));
  auto* barColumn = new QVBoxLayout(bar_);
  barColumn->setContentsMargins(S::spacing, S::spacing / 2, S::spacing, S::spacing / 2);
  auto* first = new QHBoxLayout;
  // A click flips a checkable button by itself; renderBar() then sets both mode buttons from the
  // model so that exactly one is checked.
  searchMode_ = button(bar_, QStringLiteral("searchMode"), QStringLiteral("Search"), QString(), [this] { model_->chooseSearchMode(); });
  searchMode_->setIcon(viewerIcon(S::showSearchIcon));
  searchMode_->setCheckable(true);
  filterMode_ = button(bar_, QStringLiteral("filterMode"), QStringLiteral("Filter"), QString(), [this] { model_->chooseFilterMode(); });
  filterMode_->setIcon(viewerIcon(S::filterIcon));
  filterMode_->setCheckable(true);
  first->addWidget(searchMode_);
  first->addWidget(filterMode_);
  input_ = new QLineEdit(bar_);
  input_->setObjectName(QStringLiteral("input"));
  // textEdited fires for user input only, so the setText() in renderBar() does not start a search.
  // Each mode keeps its own text: filter typing is just remembered, while search typing is
  // searched for at once.
  connect(input_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (inputIsFilter_) {
      tagText_ = t;
    } else {
      searchText_ = t;
      model_->search(t);
    }
  });
  connect(input_, &QLineEdit::returnPressed, this, [this] {
    // Return has an effect in filter mode only; a search already follows the typing.
    if (!model_->filterMode()) return;
    const QString tag = input_->text();
    const int before = static_cast<int>(model_->filterTags().size());
    model_->addFilterTag(tag);
    // The model decides whether a tag is accepted. If the count did not grow, the typed text stays
    // for correction.
    if (model_->filterTags().size() > before) {
      tagText_.clear();
      input_->clear();
    }
  });
  first->addWidget(input_, 1);
  caseButton_ = iconButton(bar_, QStringLiteral("case"), QString(), S::caseIcon, [this] { model_->toggleCaseSensitive(); });
  up_ = iconButton(bar_, QStringLiteral("previous"), QStringLiteral("Previous match"), S::previousIcon, [this] { model_->previousMatch(); });
  down_ = iconButton(bar_, QStringLiteral("next"), QStringLiteral("Next match"), S::nextIcon, [this] { model_->nextMatch(); });
  counter_ = new QLabel(bar_);
  counter_->setObjectName(QStringLiteral("counter"));
  first->addWidget(caseButton_);
  first->addWidget(up_);
  first->addWidget(down_);
  first->addWidget(counter_);
  first->addWidget(iconButton(bar_, QStringLiteral("closeBar"), QStringLiteral("Close"), S::closeIcon, [this] { model_->closeBar(); }));
  barColumn->addLayout(first);
  tags_ = new QWidget(bar_);
  tagRow_ = new QHBoxLayout(tags_);
  tagRow_->setContentsMargins(0, 0, 0, 0);
  barColumn->addWidget(tags_);
  quick_ = new QWidget(bar_);
  quickRow_ = new QHBoxLayout(quick_);
  quickRow_->setContentsMargins(0, 0, 0, 0);
  barColumn->addWidget(quick_);
  column->addWidget(bar_);

  // 3. The text area: no wrapping, always a vertical scrollbar, selectable.
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("textArea"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setFont(textFont(S::textPixelSize));
  text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; }")
                           .arg(css(S::textArea), css(S::text)));
  // Replaces the standard edit menu with the page's own Copy, Reload and Download.
  text_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(text_, &QWidget::customContextMenuRequested, this, [this] { openContextMenu(); });
  column->addWidget(text_, 1);

  // 5. The scroll button and the messages.
  scrollButton_ = iconButton(this, QStringLiteral("scrollToBottom"), QStringLiteral("Scroll to bottom"), S::nextIcon,
                             [this] { model_->scrollToEnd(); });
  scrollButton_->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: %3px; }")
                                   .arg(css(S::chip), css(S::text))
                                   .arg(S::scrollButtonSize / 2));
  // The fixed square size, with the radius of half that size set above, makes the button round.
  scrollButton_->setFixedSize(S::scrollButtonSize, S::scrollButtonSize);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("message"));
  message_->setTextFormat(Qt::PlainText);
  message_->setAlignment(Qt::AlignCenter);
  message_->hide();

  connect(model_, &LogViewerModel::changed, this, [this] { render(); });
  // Both glides drive the same scroll bar, so scrollToBottom() and jumpToLine() each stop the
  // other one first; otherwise two animations would pull at one value.
  endGlide_ = new ScrollGlide(text_->verticalScrollBar(), LogViewerMotion::scrollToEndMs, QEasingCurve::OutCubic, this);
  jumpGlide_ = new ScrollGlide(text_->verticalScrollBar(), LogViewerMotion::jumpToMatchMs, QEasingCurve::OutCubic, this);
  connect(model_, &LogViewerModel::scrollToBottomRequested, this, [this](bool immediate) { scrollToBottom(immediate); });
  connect(model_, &LogViewerModel::jumpRequested, this, [this](int line) { jumpToLine(line); });
  // Fills the widgets from the model before the first show; the model itself is started in
  // showEvent().
  render();
}

// The model is a child object and is deleted only after this body, so the pointer is still valid
// here.
LogViewerPage::~LogViewerPage() { model_->stop(); }

void LogViewerPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A window can be shown repeatedly, after being hidden for instance, but the model must start
  // once. The flag is set before start() so that a nested show cannot start it again.
  if (started_) return;
  started_ = true;
  model_->start();
  render();
}

void LogViewerPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The scroll button and the message float over the text outside the layout, so they are placed
  // by hand at each resize. In a page 600 pixels high the message strip begins at 564.
  scrollButton_->move(width() - scrollButton_->width() - 24, height() - scrollButton_->height() - 16);
  message_->setGeometry(0, height() - 36, width(), 36);
}

QString LogViewerPage::shownText() const { return text_->toPlainText(); }
// isVisible() also depends on the ancestors, so this is empty while the page itself is hidden.
QString LogViewerPage::message() const { return message_->isVisible() ? message_->text() : QString(); }

void LogViewerPage::showMessage(const QString& text, bool error, int ms) {
  message_->setText(text);
  message_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                              .arg(css(error ? S::errorBackground : S::messageBackground), css(S::text)));
  message_->show();
  // The label overlaps the text area and the scroll button, so it has to be lifted above its
  // siblings.
  message_->raise();
  messageTimer_ = core::time::singleShot(core::time::Millis(ms), this, [this] { message_->hide(); });
}

void LogViewerPage::openContextMenu() {
  try {
    auto* menu = new QMenu(this);
    // Each request builds a new menu, which deletes itself on closing; without this, closed menus
    // would pile up as children of the page.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The selection is read when Copy is chosen, not when the menu opens.
    menu->addAction(QStringLiteral("Copy"), this, [this] {
      model_->copySelectedText(text_->textCursor().selectedText().replace(QChar(0x2029), u'\n'));
    });
    menu->addAction(QStringLiteral("Reload"), this, [this] { core::spawn(model_->reloadContent()); });
    menu->addAction(QStringLiteral("Download"), this, [this] { core::spawn(model_->downloadLog()); });
    // The anchor is the top-left corner of the text area, not the pointer position.
    ui::popupInsideWindow(menu, this, text_->mapToGlobal(QPoint(0, 0)));
  } catch (const std::exception& e) {
    console(QStringLiteral("Error showing menu: ") + QString::fromUtf8(e.what()));
  }
}

// Brings all widgets in line with the model. It runs on every change, so it must be repeatable:
// renderText() skips unchanged text, and renderBar() rewrites the input only when the mode
// switches.
void LogViewerPage::render() {
  // Cuts the title to the label's present width, with the label's minimum of 50 as the floor; the
  // tooltip keeps the full title.
  title_->setText(fontMetrics().elidedText(model_->title(), Qt::ElideRight, std::max(50, title_->width())));
  title_->setToolTip(model_->title());
  barButton_->setToolTip(model_->showSearch() ? QStringLiteral("Hide search") : QStringLiteral("Show search"));
  barButton_->setIcon(viewerIcon(model_->showSearch() ? S::hideSearchIcon : S::showSearchIcon));
  if (autoScroll_->value() != model_->autoScroll()) {
    // The switch shows the model's value; a new one replaces it.
    auto* fresh = new AppSwitch(model_->autoScroll(), true, [this](bool on) { model_->setAutoScroll(on); }, autoScroll_->parentWidget());
    fresh->setObjectName(QStringLiteral("autoScroll"));
    // The new switch takes the old one's place in the layout. The old one is deleted later, since
    // this render may have been caused by its own callback, and the member must then point to the
    // new one for the next comparison.
    autoScroll_->parentWidget()->layout()->replaceWidget(autoScroll_, fresh);
    autoScroll_->hide();
    autoScroll_->deleteLater();
    autoScroll_ = fresh;
  }
  // Offered only while auto-scroll is off, when the view does not follow the end by itself.
  scrollButton_->setVisible(!model_->autoScroll());
  scrollButton_->raise();
  renderBar();
  renderText();
}

void LogViewerPage::renderBar() {
  bar_->setVisible(model_->showSearch());
  const bool filter = model_->filterMode();
  searchMode_->setChecked(!filter);
  filterMode_->setChecked(filter);
  // The field is rewritten only when the mode changes. Doing so on every render would disturb the
  // cursor and text while the user types.
  if (filter != inputIsFilter_) {
    inputIsFilter_ = filter;
    input_->setText(filter ? tagText_ : searchText_);
  }
  input_->setPlaceholderText(filter ? QStringLiteral("Add filter tag...") : QStringLiteral("Search in logs..."));
  const bool searching = !filter;
  caseButton_->setVisible(searching);
  caseButton_->setToolTip(model_->caseSensitive() ? QStringLiteral("Case sensitive ON") : QStringLiteral("Case sensitive OFF"));
  caseButton_->setIcon(viewerIcon(S::caseIcon, model_->caseSensitive() ? S::caseOn : S::muted));
  const int n = static_cast<int>(model_->matchPositions().size());
  up_->setVisible(searching);
  down_->setVisible(searching);
  up_->setEnabled(n > 0);
  down_->setEnabled(n > 0);
  counter_->setVisible(searching && n > 0);
  // The index counts from zero: index 2 of 17 matches shows as 3/17.
  counter_->setText(n > 0 ? QStringLiteral("%1/%2").arg(model_->currentMatchIndex() + 1).arg(n) : QString());
  if (model_->isSearching()) counter_->setText(QStringLiteral("…"));

  // The chips are rebuilt from the model on every render, so no chip can outlast its tag.
  clearRow(tagRow_);
  tags_->setVisible(filter && !model_->filterTags().isEmpty());
  // Each arg() call fills the lowest placeholders still open, so the calls must stay in the order
  // of the numbers.
  const QString chipCss = QStringLiteral("QToolButton { background: %1; color: %2; border-radius: %3px; padding: 2px 8px; }"
                                         "QToolButton:disabled { background: %4; color: %5; }")
                              .arg(css(S::chip), css(S::text))
                              .arg(S::chipRadius)
                              .arg(css(S::chipDimmed), css(S::muted));
  for (const QString& tag : model_->filterTags()) {
    // The tag is captured by value because the callback outlives the loop variable.
    auto* chip = button(tags_, QStringLiteral("tag_") + tag, QStringLiteral("Remove"), tag + QStringLiteral("  ✕"),
                        [this, tag] { model_->removeFilterTag(tag); });
    chip->setStyleSheet(chipCss);
    tagRow_->addWidget(chip);
    // A child added to a parent that is already on screen starts hidden.
    chip->show();
  }
  tagRow_->addStretch(1);
  clearRow(quickRow_);
  quick_->setVisible(filter);
  auto* label = new QLabel(QStringLiteral("QUICK-ADD"), quick_);
  label->setFont(textFont(S::titlePixelSize));
  quickRow_->addWidget(label);
  label->show();
  for (const QString& tag : model_->quickFilterTags()) {
    auto* chip = button(quick_, QStringLiteral("quick_") + tag, QString(), tag, [this, tag] { model_->addFilterTag(tag); });
    chip->setStyleSheet(chipCss);
    // A quick tag already in the filter stays visible but disabled, and chipCss dims it.
    chip->setEnabled(!model_->filterTags().contains(tag));
    quickRow_->addWidget(chip);
    chip->show();
  }
  quickRow_->addStretch(1);
}

// Shows the current chunk with its matches highlighted. Match positions are converted twice: from
// the whole text to the chunk by subtracting the chunk's start, then to the shown text, where
// formatting may have changed the length of earlier lines. The model must supply a valid chunk
// index, even when the chunk is empty.
void LogViewerPage::renderText() {
  const int index = model_->currentChunkIndex();
  const QString& chunk = model_->textChunks().at(index);
  const qsizetype start = model_->chunkStart(index);
  const qsizetype queryLength = model_->searchQuery().size();
  // The chunk's matches whose end lies in it, as offsets into the chunk.
  std::vector<std::pair<qsizetype, bool>> matches;
  // An empty query has no matches to mark, whatever positions the model still holds.
  if (queryLength > 0) {
    const auto& all = model_->matchPositions();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
      const qsizetype m = all[i] - start;
      // With a chunk starting at 1000, a match at 1012 becomes 12. One that begins before the
      // chunk or runs past its end is left out. The flag marks the current match.
      if (m >= 0 && m + queryLength <= chunk.size()) matches.emplace_back(m, i == model_->currentMatchIndex());
    }
  }
  // Lines are formatted, except those holding a match: they show as written, so every
  // match shows whole and where it is.
  QString shown;
  std::vector<std::pair<qsizetype, bool>> shownMatches;
  if (!chunk.isEmpty()) {
    const ViewerKind kind = model_->traits().kind;
    // One index walks the matches alongside the lines, which needs the positions in ascending
    // order.
    size_t mi = 0;
    qsizetype lineStart = 0;
    const QStringList lines = chunk.split(u'\n');
    for (int li = 0; li < lines.size(); ++li) {
      const QString& line = lines[li];
      const qsizetype lineEnd = lineStart + line.size();
      const qsizetype shownStart = shown.size();
      if (mi < matches.size() && matches[mi].first <= lineEnd) {
        shown += line;
        while (mi < matches.size() && matches[mi].first <= lineEnd) {
          // Example: a 10-character first line puts the second at chunk offset 11. If formatting
          // lengthens the first to 14, the second is shown from 15, and a match at 12 lands at 15
          // + 12 - 11 = 16.
          shownMatches.emplace_back(shownStart + matches[mi].first - lineStart, matches[mi].second);
          ++mi;
        }
      } else {
        shown += LogViewerModel::formatLine(kind, line);
      }
      if (li + 1 < lines.size()) shown += u'\n';
      // Advances by the unformatted length plus the newline, because match offsets refer to the
      // chunk as written.
      lineStart = lineEnd + 1;
    }
  }
  // The key holds all that affects the display: text, query length, and each match with its
  // selected mark. Query length 3 with a selected match at 16 and another at 40 adds "3|16*|40 "
  // after the separator.
  QString key = shown;
  key += QStringLiteral("\x01%1").arg(queryLength);
  for (const auto& [pos, selected] : shownMatches) key += QStringLiteral("|%1%2").arg(pos).arg(selected ? u'*' : u' ');
  // An equal key leaves the widget alone, which keeps the user's selection and scroll position.
  if (key == shownKey_) return;
  const int scroll = text_->verticalScrollBar()->value();
  const bool sameText = text_->toPlainText() == shown;
  // setPlainText() resets the cursor and the scrolling, so it is skipped when only the highlights
  // differ, as when stepping between matches in one chunk.
  if (!sameText) text_->setPlainText(shown);
  QList<QTextEdit::ExtraSelection> selections;
  for (const auto& [pos, selected] : shownMatches) {
    QTextEdit::ExtraSelection sel;
    sel.cursor = QTextCursor(text_->document());
    sel.cursor.setPosition(static_cast<int>(pos));
    // KeepAnchor extends the selection from the position set just before; without it the cursor
    // would only move and nothing would be highlighted.
    sel.cursor.setPosition(static_cast<int>(pos + queryLength), QTextCursor::KeepAnchor);
    sel.format.setBackground(ui::color(selected ? S::selectedMatch : S::otherMatch));
    sel.format.setForeground(ui::color(S::matchText));
    sel.format.setFontWeight(selected ? QFont::Bold : QFont::Normal);
    selections << sel;
  }
  // Extra selections are drawn over the document and replace the previous set, so old highlights
  // vanish without changing the text or the user's own selection.
  text_->setExtraSelections(selections);
  // Only unchanged text gets its old scroll value back; for new text that value would point to
  // unrelated lines.
  if (sameText) text_->verticalScrollBar()->setValue(scroll);
  shownKey_ = key;
}

void LogViewerPage::scrollToBottom(bool immediate) {
  QScrollBar* bar = text_->verticalScrollBar();
  // With no scroll range the text already fits, so there is nowhere to go.
  if (bar->maximum() <= 0) return;
  jumpGlide_->stop();
  if (immediate) {
    endGlide_->stop();
    bar->setValue(bar->maximum());
    return;
  }
  // The target is passed as a function, so the glide can ask for the bottom itself instead of
  // using a number fixed here.
  endGlide_->to([bar] { return bar->maximum(); });
}

void LogViewerPage::jumpToLine(int line) {
  // The match may lie in a chunk not shown yet. Its text must be in place before the scroll bar's
  // maximum is read below.
  renderText();
  // The scroll bar of a plain text area counts lines; the match's line goes to the middle.
  const int lineHeight = std::max(1, QFontMetrics(text_->font()).lineSpacing());
  const int visibleLines = text_->viewport()->height() / lineHeight;
  QScrollBar* bar = text_->verticalScrollBar();
  endGlide_->stop();
  jumpGlide_->to(std::clamp(line - visibleLines / 2, 0, bar->maximum()));
}

}  // namespace logging
