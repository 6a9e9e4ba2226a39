#pragma once
// What both filter panels are made of: the frame (title, "Reset", the close cross,
// the sections, "Apply" / "Cancel") and one filter section (caption, a drop-down that
// offers what is not chosen yet, the choices as chips, or a note while inactive).

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class IconTap;
class ButtonPanel;

namespace contacts {

class FilterPanelFrame : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> reset;
    std::function<void()> apply;
    std::function<void()> cancel;
  };
  FilterPanelFrame(const QString& title, Actions actions, QWidget* parent = nullptr);

  // The sections' place; emptied and refilled by the panel on every change.
  QWidget* sections() const { return sections_; }
  QVBoxLayout* sectionsLayout() const { return sectionsLayout_; }
  void clearSections();
  // "Reset" and "Apply" are active only while something is selected.
  void setHasSelection(bool any);
  bool hasSelection() const { return any_; }

  QPushButton* resetButton() const { return reset_; }
  IconTap* closeButton() const { return close_; }
  ButtonPanel* footer() const { return footer_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuildFooter();
  Actions actions_;
  bool any_ = false;
  QLabel* title_ = nullptr;
  QPushButton* reset_ = nullptr;
  IconTap* close_ = nullptr;
  QWidget* sections_ = nullptr;
  QVBoxLayout* sectionsLayout_ = nullptr;
  QVBoxLayout* footerSlot_ = nullptr;
  ButtonPanel* footer_ = nullptr;
};

// One section. `offered` are the drop-down's items (labels); `chips` the choices shown.
struct FilterSectionSpec {
  QString objectName;
  QString caption;
  QString hint;
  QStringList offered;
  QStringList chips;
  bool active = true;
  QString inactiveNote;
  std::function<void(int offeredIndex)> onChoose;
  std::function<void(int chipIndex)> onRemove;
};
QWidget* filterSection(const FilterSectionSpec& spec, QWidget* parent);

}  // namespace contacts
