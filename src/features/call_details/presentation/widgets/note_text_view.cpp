/*
 * Wraps a plain-text note by hand and paints it line by line, with an optional limit on the lines.
 * One layout routine feeds the line count, the height and the painted lines, so they agree for the
 * same width and font. Nothing is cached: each query lays the text out again.
 */
#include "features/call_details/presentation/widgets/note_text_view.h"

#include "components/style.h"
#include "resources/call_details_style.h"

#include <QPainter>
#include <QTextLayout>

namespace call_details {

namespace {

// A range in the whole note, not in its paragraph, so that it can be cut straight from text_.
struct Line {
  int start, length;
};

std::vector<Line> layoutLines(const QString& text, const QFont& font, int width) {
  std::vector<Line> out;
  if (width <= 0) return out;
  // Each paragraph of the note on its own; an empty one still takes a line.
  int offset = 0;
  const QStringList paragraphs = text.split(u'\n');
  for (const QString& para : paragraphs) {
    if (para.isEmpty()) {
      out.push_back({offset, 0});
    } else {
      QTextLayout layout(para, font);
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        out.push_back({offset + line.textStart(), line.textLength()});
      }
      layout.endLayout();
    }
    // The 1 stands for the line feed that split() took out: in "ab\ncd" the second paragraph
    // starts at 0 + 2 + 1 = 3.
    offset += int(para.size()) + 1;
  }
  return out;
}

}  // namespace

NoteTextView::NoteTextView(QString text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), maxLines_(maxLines) {
  setFont(ui::font(AppCallDetailsText::note()));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void NoteTextView::setMaxLines(int maxLines) {
  maxLines_ = maxLines;
  // The limit changes heightForWidth(), so the parent layout has to ask again; update() repaints
  // even if the size stays the same.
  updateGeometry();
  update();
}

int NoteTextView::lineCount(int width) const { return int(layoutLines(text_, font(), width).size()); }

QStringList NoteTextView::shownLines(int width) const {
  const auto lines = layoutLines(text_, font(), width);
  QStringList out;
  // A limit of zero or less means no limit. With a limit of 4, a note of 7 lines gives 4 and one
  // of 2 lines gives 2.
  const int n = maxLines_ > 0 ? std::min<int>(maxLines_, int(lines.size())) : int(lines.size());
  for (int i = 0; i < n; ++i) {
    QString t = text_.mid(lines[i].start, lines[i].length);
    if (t.endsWith(u'\n')) t.chop(1);
    if (i == n - 1 && n < int(lines.size())) {
      // The rest of the note behind an ellipsis.
      t = fontMetrics().elidedText(text_.mid(lines[i].start).simplified(), Qt::ElideRight, width);
    }
    out << t;
  }
  return out;
}

int NoteTextView::heightForWidth(int width) const {
  const int all = lineCount(width);
  const int n = maxLines_ > 0 ? std::min(maxLines_, all) : all;
  return n * fontMetrics().lineSpacing();
}

QSize NoteTextView::sizeHint() const {
  // Before the widget has a width, 300 stands in for it, so that the hint still has a height.
  const int w = width() > 0 ? width() : 300;
  return {w, heightForWidth(w)};
}

void NoteTextView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(ui::color(AppCallDetailsStyle::noteInk));
  p.setFont(font());
  const QFontMetrics fm = fontMetrics();
  // drawText() takes the baseline, so the first line sits one ascent below the top edge.
  int y = fm.ascent();
  for (const QString& line : shownLines(width())) {
    p.drawText(0, y, line);
    y += fm.lineSpacing();
  }
}

}  // namespace call_details
