#pragma once
// NOTES and CATEGORY: the call's note, four lines under a white fade with its date
// until SHOW MORE opens the whole text (and SHOW LESS closes it), and the category chip.

#include "entities/note.h"
#include "features/call_details/presentation/widgets/call_section_ports.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace call_details {

class NoteTextView;

class NoteWidget : public QWidget {
  Q_OBJECT
 public:
  NoteWidget(entities::Note note, CallSectionPorts ports, QWidget* parent = nullptr);

  bool expanded() const { return expanded_; }
  void toggle();
  // "MMM dd, hh:mm a" of the note's time, local; empty when missing or not a date.
  QString dateText();
  NoteTextView* text() const { return text_; }
  QLabel* footer() const { return footer_; }
  QLabel* category() const { return category_; }
  QWidget* box() const { return box_; }
  // The collapsed box's height: 15 % of the window's.
  int collapsedHeight() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void layoutBox();

  entities::Note note_;
  CallSectionPorts ports_;
  bool expanded_ = false;
  std::optional<QString> date_;
  QWidget* box_;
  NoteTextView* text_;
  QWidget* fade_;
  QLabel* footer_;
  QLabel* category_;
};

}  // namespace call_details
