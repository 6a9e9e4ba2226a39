/*
 * Builds a titled notes frame around a spinner and works out a note box's height from the window
 * around it. The box gets that height at construction and again on each show, because a widget
 * that is not yet in a visible window gets only the fallback.
 */
#include "features/call_details/presentation/widgets/notes_loader_widget.h"

#include "components/app_button_loader.h"
#include "components/style.h"
#include "features/call_details/presentation/widgets/note_frame.h"
#include "resources/call_details_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace call_details {

namespace S = AppCallDetailsStyle;

int noteBoxHeight(const QWidget* inside) {
  // A widget without a parent is its own window, so w == inside means that it has not been placed
  // yet. That case, a null argument, a hidden window and a window of no height all lead to the
  // fallback.
  const QWidget* w = inside ? inside->window() : nullptr;
  // A page still being put together stands in no window yet: the design's window height.
  const int h = w && w != inside && w->isVisible() && w->height() > 0 ? w->height() : S::fallbackWindowHeight;
  // The cast drops any part of a pixel.
  return int(h * S::noteHeightFraction);
}

NotesLoaderWidget::NotesLoaderWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("notesLoaderSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(S::headingGap);
  QLabel* title = ui::styledLabel(QStringLiteral("NOTES"), AppCallDetailsText::sectionTitle(), this);
  column->addWidget(title);
  auto* frame = new NoteFrame(this);
  auto* fc = new QVBoxLayout(frame);
  fc->setContentsMargins(0, 0, 0, 0);
  fc->setSpacing(0);
  box_ = new QWidget(frame);
  box_->setObjectName(QStringLiteral("notesLoaderBox"));
  auto* bc = new QVBoxLayout(box_);
  bc->addWidget(new LoaderSpinner(box_), 0, Qt::AlignCenter);
  fc->addWidget(box_);
  // The footer bar without a label; a tap on it does nothing.
  fc->addWidget(new NoteFooter(QString(), {}, frame));
  column->addWidget(frame);
  box_->setFixedHeight(noteBoxHeight(this));
}

void NotesLoaderWidget::showEvent(QShowEvent* e) {
  box_->setFixedHeight(noteBoxHeight(this));
  QWidget::showEvent(e);
}

}  // namespace call_details
