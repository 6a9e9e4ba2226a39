/*
 * Builds the frame that a filter panel fills and the sections that go into it. Clicks leave
 * through callbacks, so the filter's choices themselves are not kept here. One flag, any_, drives
 * both the look of "Reset" and the footer. On a change the sections are cleared, new ones from
 * filterSection go in ahead of the trailing stretch, and setHasSelection brings the buttons into
 * line.
 */
#include "features/contacts/presentation/widgets/filter_panel_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "resources/contacts_style.h"
#include "widgets/button_panel.h"

namespace contacts {

namespace S = AppContactsStyle;

namespace {

// HexRgb gives the "#rrggbb" form a style sheet takes, so any alpha is dropped.
QString colorName(Argb c) { return ui::color(c).name(QColor::HexRgb); }

// A chip: the label and its delete mark.
QWidget* chip(const QString& text, std::function<void()> onDelete, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("filterChip"));
  // Has Qt paint the style sheet's background on this plain widget. The id selector in the sheet
  // keeps the rule off the label and the delete mark.
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(QStringLiteral("#filterChip{background:%1;border-radius:8px}").arg(colorName(S::chipGround)));
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(10, 4, 6, 4);
  l->setSpacing(4);
  QLabel* label = ui::styledLabel(text, AppContactsText::chip(), w);
  // Chip texts are data, so markup in them is shown as typed.
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QStringLiteral("chipLabel"));
  l->addWidget(label);
  auto* del = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(12, 12), QSize(18, 18), AppColors::black, w);
  del->setObjectName(QStringLiteral("chipDelete"));
  del->setAccessibleName(QStringLiteral("Remove ") + text);
  QObject::connect(del, &IconTap::clicked, w, [onDelete = std::move(onDelete)] {
    if (onDelete) onDelete();
  });
  l->addWidget(del);
  return w;
}

// Chips in rows that wrap at the section's width (spacing 8 both ways).
class ChipFlow : public QWidget {
 public:
  explicit ChipFlow(QWidget* parent) : QWidget(parent) {}
  void add(QWidget* w) {
    w->setParent(this);
    chips_.push_back(w);
  }
  // With no width yet the hint assumes 360, and the height follows from wrapping at that width.
  QSize sizeHint() const override { return {width() > 0 ? width() : 360, heightForWidth(width() > 0 ? width() : 360)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return place(w, false); }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // Measures and places with the same loop, so the height reported to the layout matches what
  // resizeEvent lays out; `move` false only measures. With a width of 200, a spacing of 8 and
  // chips 90, 90 and 60 wide by 26 high, the first two sit at x 0 and 98, the third would end at
  // 256 and wraps to y 34, and the result is 60.
  int place(int w, bool move) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* c : chips_) {
      const QSize s = c->sizeHint();
      // The first chip of a row never wraps, so one wider than the section gets no empty row above
      // it; setGeometry then cuts it to the width.
      if (x > 0 && x + s.width() > w) {
        x = 0;
        y += line + S::chipSpacing;
        line = 0;
      }
      if (move) c->setGeometry(x, y, std::min(s.width(), w), s.height());
      x += s.width() + S::chipSpacing;
      line = std::max(line, s.height());
    }
    return chips_.empty() ? 0 : y + line;
  }
  std::vector<QWidget*> chips_;
};

}  // namespace

FilterPanelFrame::FilterPanelFrame(const QString& title, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("filterPanel"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(S::panelPadding, S::panelPadding, S::panelPadding, 0);
  col->setSpacing(0);
  auto* header = new QHBoxLayout;
  title_ = ui::styledLabel(title, AppContactsText::panelTitle(), this);
  title_->setObjectName(QStringLiteral("filterTitle"));
  header->addWidget(title_, 1);
  reset_ = new QPushButton(QStringLiteral("Reset"), this);
  reset_->setObjectName(QStringLiteral("filterReset"));
  reset_->setFlat(true);
  reset_->setCursor(Qt::PointingHandCursor);
  reset_->setFont(ui::font(AppContactsText::reset(false)));
  connect(reset_, &QPushButton::clicked, this, [this] {
    if (any_ && actions_.reset) actions_.reset();
  });
  header->addWidget(reset_);
  close_ = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(16, 16), QSize(32, 32), AppColors::black, this);
  close_->setObjectName(QStringLiteral("filterClose"));
  close_->setAccessibleName(QStringLiteral("Close"));
  connect(close_, &IconTap::clicked, this, [this] {
    if (actions_.cancel) actions_.cancel();
  });
  header->addWidget(close_);
  col->addLayout(header);
  col->addSpacing(S::sectionSpacing);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("filterSections"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, which is what makes the chips wrap instead of
  // running out sideways where there is no scroll bar.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sections_ = new QWidget;
  sections_->setAutoFillBackground(true);
  QPalette pal = sections_->palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  sections_->setPalette(pal);
  sectionsLayout_ = new QVBoxLayout(sections_);
  sectionsLayout_->setContentsMargins(0, 0, 0, 0);
  sectionsLayout_->setSpacing(S::sectionSpacing);
  // Holds the sections at the top when they are short. It must stay the last item, because
  // clearSections keeps whatever is last.
  sectionsLayout_->addStretch(1);
  scroll->setWidget(sections_);
  col->addWidget(scroll, 1);
  // A layout of its own keeps the footer's place in the column when rebuildFooter swaps the
  // widget.
  footerSlot_ = new QVBoxLayout;
  col->addLayout(footerSlot_);
  col->addSpacing(S::footerSpace);
  // footer_ is still null here, so this call only styles "Reset"; the next line builds the first
  // footer.
  setHasSelection(false);
  rebuildFooter();
}

void FilterPanelFrame::paintEvent(QPaintEvent*) {
  // White, the top corners rounded.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = rect();
  const qreal k = S::panelRadius;
  // Runs from the bottom left round to the bottom right. Each quadTo has the square corner as its
  // control point, which rounds the top corners and leaves the bottom ones sharp.
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + k);
  path.quadTo(r.left(), r.top(), r.left() + k, r.top());
  path.lineTo(r.right() - k, r.top());
  path.quadTo(r.right(), r.top(), r.right(), r.top() + k);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  p.fillPath(path, ui::color(AppColors::white));
}

void FilterPanelFrame::clearSections() {
  // Stops at one item, the trailing stretch.
  while (sectionsLayout_->count() > 1) {
    QLayoutItem* item = sectionsLayout_->takeAt(0);
    if (QWidget* w = item->widget()) {
      w->hide();
      // Deletion waits for the event loop, since clearing may start from a click on a chip that
      // sits in one of these sections. Hiding it first takes it off the screen at once.
      w->deleteLater();
    }
    delete item;
  }
}

void FilterPanelFrame::setHasSelection(bool any) {
  const bool changed = any != any_ || !footer_;
  any_ = any;
  reset_->setEnabled(any);
  reset_->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:0;padding:4px 8px}")
                            .arg(colorName(any ? S::resetActive : S::resetInactive)));
  // An unchanged flag keeps the footer, so its buttons are not replaced on every refresh.
  if (changed && footer_) rebuildFooter();
}

void FilterPanelFrame::rebuildFooter() {
  if (footer_) {
    footerSlot_->removeWidget(footer_);
    footer_->hide();
    footer_->deleteLater();
  }
  std::function<void()> apply;
  // `apply` stays empty while nothing is selected, and ButtonPanel gets it only at construction
  // here, so a change of the flag needs a new panel.
  if (any_) apply = [this] {
    if (actions_.apply) actions_.apply();
  };
  footer_ = new ButtonPanel(apply, [this] {
    if (actions_.cancel) actions_.cancel();
  }, this);
  footer_->setObjectName(QStringLiteral("filterFooter"));
  footerSlot_->addWidget(footer_);
}

QWidget* filterSection(const FilterSectionSpec& spec, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(spec.objectName);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(S::captionGap);
  QLabel* caption = ui::styledLabel(spec.caption, AppContactsText::caption(), w);
  caption->setObjectName(QStringLiteral("sectionCaption"));
  col->addWidget(caption);
  AppDropdown::Options o;
  o.hint = spec.hint;
  // One item per offered label in the same order, so the index given to onChoose is an index into
  // `offered`.
  for (const QString& label : spec.offered) o.items.push_back({label, label});
  o.menuWidth = S::dropdownMenuWidth;
  o.menuMaxHeight = S::dropdownMenuMaxHeight;
  o.isEnabled = spec.active;
  o.semanticsLabel = spec.caption;
  // The callback is copied because `spec` is only a reference and may be gone by the time of a
  // choice.
  auto choose = spec.onChoose;
  o.onChanged = [choose](int i) {
    if (choose) choose(i);
  };
  auto* drop = new AppDropdown(std::move(o), w);
  drop->setObjectName(QStringLiteral("sectionDropdown"));
  col->addWidget(drop);
  if (!spec.active && !spec.inactiveNote.isEmpty()) {
    QLabel* note = ui::styledLabel(spec.inactiveNote, AppContactsText::inactiveNote(), w, true);
    note->setObjectName(QStringLiteral("sectionInactive"));
    col->addWidget(note);
  }
  if (!spec.chips.isEmpty()) {
    auto* flow = new ChipFlow(w);
    flow->setObjectName(QStringLiteral("sectionChips"));
    // Each chip keeps the index it was built with. After a removal the later indexes no longer
    // match, so the section has to be built again from the new list.
    for (int i = 0; i < spec.chips.size(); ++i) {
      auto remove = spec.onRemove;
      flow->add(chip(spec.chips[i], [remove, i] {
        if (remove) remove(i);
      }, flow));
    }
    col->addWidget(flow);
  }
  return w;
}

}  // namespace contacts
