#pragma once
// The sheet "SELECT CONTACT": the service-kept contacts the user may see, searched and
// paged through NonCrmContactBloc, one of which the user picks to add a number to in
// the contact form. Search and load-more share one 400 ms debounce, cancelled when the
// sheet closes. The sheet sits in a bottom-sheet layer whose header carries its title
// (the window title) and close control.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/clock.h"
#include "entities/contact.h"

class AppButton;
class QLabel;
class QListWidget;
class QStackedWidget;
class SearchBox;
class TextController;

namespace non_crm_contact {

class NonCrmContactBloc;

struct AddToExistingSheetPorts {
  // Opens the form in its add-to-existing mode; completes with its result (none: left).
  std::function<QCoro::Task<std::optional<QString>>(entities::Contact contact, QString number)> openForm;
  std::function<void(const QString& text, const QString& button)> toast;
};

class AddToExistingContactSheet : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kDebounceTag = QStringLiteral("nonCrmContactsDebounceTag");
  static constexpr std::chrono::milliseconds kDebounce{400};

  // Takes the holder (made for this opening) as its child.
  AddToExistingContactSheet(QString calleePhone, NonCrmContactBloc* bloc, AddToExistingSheetPorts ports,
                            QWidget* parent = nullptr);
  ~AddToExistingContactSheet() override;

  enum class Area { loading, list, empty };
  Area area() const;
  QListWidget* list() const { return list_; }
  SearchBox* searchBox() const { return search_; }
  AppButton* chooseButton() const { return choose_; }
  AppButton* cancelButton() const { return cancel_; }
  std::optional<entities::Contact> selected() const { return selected_; }
  bool isDebouncePending() const { return debounce_.isActive(); }
  NonCrmContactBloc& bloc() { return *bloc_; }
  void select(int row);
  void choose();

 private:
  void render();
  void searchChanged(const QString& text);
  void scrolled();
  void closeSheet();

  QString calleePhone_;
  NonCrmContactBloc* bloc_;
  AddToExistingSheetPorts ports_;
  TextController* searchText_ = nullptr;
  SearchBox* search_ = nullptr;
  QStackedWidget* area_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  AppButton* choose_ = nullptr;
  AppButton* cancel_ = nullptr;
  std::optional<entities::Contact> selected_;
  std::vector<entities::Contact> shown_;
  core::time::Timer debounce_;  // the one named debouncer of the sheet
};

}  // namespace non_crm_contact
