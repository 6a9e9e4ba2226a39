/*
 * Builds the notes section: a framed note that opens and closes, and the category below it. A tap
 * on the footer calls toggle(), which flips the expanded flag and leaves the rest to layoutBox(),
 * where the flag becomes a line limit, a box height, a fade and a footer label. layoutBox() also
 * runs at construction and on each show, because the collapsed height depends on the window the
 * section stands in.
 */
#include "features/call_details/presentation/widgets/note_widget.h"

#include "components/style.h"
#include "features/call_details/presentation/widgets/note_frame.h"
#include "features/call_details/presentation/widgets/note_text_view.h"
#include "features/call_details/presentation/widgets/notes_loader_widget.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "resources/call_details_style.h"
#include "utils/formatter.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace call_details {

namespace S = AppCallDetailsStyle;

namespace {

// The white fade over the collapsed note, with the note's date at its bottom left.
class NoteFade : public QWidget {
 public:
  explicit NoteFade(QWidget* parent) : QWidget(parent) {
    // The fade lies over the whole note, so mouse events have to pass through it to the widgets
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    date_ = plainLabel(QString(), AppCallDetailsText::noteDate(), this);
    date_->setObjectName(QStringLiteral("noteDate"));
  }
  void setDate(const QString& text) {
    date_->setText(text);
    // The label is in no layout: it must be sized to its new text first, since placeDate()
    // measures up from the bottom by the label's height.
    date_->adjustSize();
    placeDate();
  }
  QLabel* date() const { return date_; }

 protected:
  void resizeEvent(QResizeEvent*) override { placeDate(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    QColor white = ui::color(S::noteGradientWhite);
    QColor clear = white;
    clear.setAlpha(0);
    QColor half = white;
    half.setAlpha(128);
    // In a box 100 px high the note is fully visible down to 20 px, half covered at 40 px and
    // hidden from 75 px on.
    g.setColorAt(0.0, clear);
    g.setColorAt(0.2, clear);
    g.setColorAt(0.4, half);
    g.setColorAt(0.75, white);
    g.setColorAt(1.0, white);
    // Leaves one pixel free at the left, top and right, where the frame's border runs; the bottom
    // edge meets the footer and needs no gap.
    p.fillRect(rect().adjusted(1, 1, -1, 0), g);
  }

 private:
  void placeDate() { date_->move(S::notePadding, height() - date_->height() - S::notePadding / 2); }
  QLabel* date_;
};

// The note's box: the fade covers all of it.
class NoteBox : public QWidget {
 public:
  using QWidget::QWidget;
  // Stays null until the owner sets it, so resizeEvent() checks it. The overlay is in no layout
  // and gets its size from the box alone.
  QWidget* overlay = nullptr;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (overlay) overlay->setGeometry(rect());
  }
};

}  // namespace

NoteWidget::NoteWidget(entities::Note note, CallSectionPorts ports, QWidget* parent)
    : QWidget(parent), note_(std::move(note)), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("noteSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(S::headingGap);
  column->addWidget(plainLabel(QStringLiteral("NOTES"), AppCallDetailsText::sectionTitle(), this));
  auto* frame = new NoteFrame(this);
  auto* fc = new QVBoxLayout(frame);
  fc->setContentsMargins(0, 0, 0, 0);
  fc->setSpacing(0);
  auto* box = new NoteBox(frame);
  box_ = box;
  box_->setObjectName(QStringLiteral("noteBox"));
  auto* bc = new QVBoxLayout(box_);
  bc->setContentsMargins(S::notePadding, S::notePadding, S::notePadding, S::notePadding);
  // Made before the fade, because later siblings are stacked above earlier ones and the fade has
  // to cover the text.
  text_ = new NoteTextView(note_.notes, S::noteMaxLines, box_);
  text_->setObjectName(QStringLiteral("noteText"));
  bc->addWidget(text_);
  bc->addStretch(1);
  auto* fade = new NoteFade(box_);
  fade_ = fade;
  fade_->setObjectName(QStringLiteral("noteFade"));
  box->overlay = fade_;
  fc->addWidget(box_);
  footer_ = new NoteFooter(QStringLiteral("SHOW MORE"), [this] { toggle(); }, frame);
  fc->addWidget(footer_);
  column->addWidget(frame);
  column->addSpacing(S::sectionGap / 2);
  column->addWidget(plainLabel(QStringLiteral("CATEGORY"), AppCallDetailsText::sectionTitle(), this));
  // A note without a category still gets its chip, with empty text.
  category_ = plainLabel(note_.callCategory.value_or(QString()), AppCallDetailsText::category(), this);
  category_->setObjectName(QStringLiteral("noteCategory"));
  category_->setContentsMargins(S::categoryPadding, S::categoryPadding / 2, S::categoryPadding, S::categoryPadding / 2);
  category_->setStyleSheet(QStringLiteral("QLabel#noteCategory { background: %1; border-radius: %2px; }")
                               .arg(ui::color(S::categoryGround).name())
                               .arg(int(S::categoryRadius)));
  column->addWidget(category_, 0, Qt::AlignLeft);
  layoutBox();
}

int NoteWidget::collapsedHeight() const { return noteBoxHeight(this); }

QString NoteWidget::dateText() {
  // Formatted at the first call and then kept. An empty result is kept as well, since the optional
  // then holds a value.
  if (!date_) date_ = utils::Formatter::dateTimeFormat(note_.createdDateTime.value_or(QString()));
  return *date_;
}

void NoteWidget::toggle() {
  // Tracked on closing as well as on opening; the port may be unset.
  if (ports_.track) ports_.track(QStringLiteral("Click OnNotesShowMore"), QString());
  expanded_ = !expanded_;
  layoutBox();
}

void NoteWidget::layoutBox() {
  const int h = collapsedHeight();
  if (expanded_) {
    text_->setMaxLines(0);
    // setFixedHeight() in the other branch sets both limits, so both are set anew here: the box
    // may grow with the text but never gets lower than when collapsed.
    box_->setMinimumHeight(h);
    box_->setMaximumHeight(QWIDGETSIZE_MAX);
    fade_->hide();
    footer_->setText(QStringLiteral("SHOW LESS"));
  } else {
    text_->setMaxLines(S::noteMaxLines);
    box_->setFixedHeight(h);
    // The cast holds because the constructor stores a NoteFade in fade_. The date is set on each
    // collapse, which also places it again.
    static_cast<NoteFade*>(fade_)->setDate(dateText());
    fade_->show();
    fade_->raise();
    footer_->setText(QStringLiteral("SHOW MORE"));
  }
  updateGeometry();
}

void NoteWidget::showEvent(QShowEvent* e) {
  // The constructor may have had only the fallback height to work with; on show the window's real
  // height can be used.
  layoutBox();
  QWidget::showEvent(e);
}

void NoteWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fade_->setGeometry(box_->rect());
}

}  // namespace call_details
