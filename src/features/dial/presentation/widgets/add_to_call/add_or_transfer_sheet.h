#pragma once
// The add-to-call and transfer sheets: a header, three tabs (COLLEAGUES, CONTACTS,
// KEYPAD), the search field of the two lists with its 500 ms debounce, and the KEYPAD
// tab's number field, keypad and action button. The add-to-call sheet adds the typed
// number to the call; the transfer sheet opens the transfer choice for it.

#include "components/tap_guard.h"
#include "core/time/clock.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_ports.h"
#include "features/dial/presentation/widgets/add_to_call/call_nav_enum.h"
#include "widgets/dial_pad_components.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class InputPhoneNumberController;
class KAppBarClose;
class KeypadWidget;
class NumberInputWidget;
class QStackedWidget;
class SearchBox;
class TextController;

namespace dial {

class ColleaguesAddOrTransferTab;
class ContactsAddOrTransferTab;

// The three titles over a rule, the selected one underlined.
class SheetTabBar : public QWidget {
  Q_OBJECT
 public:
  SheetTabBar(QStringList titles, QWidget* parent = nullptr);
  int currentIndex() const { return current_; }
  void setCurrentIndex(int index);
  QRect tabRect(int index) const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QStringList titles_;
  int current_ = 0;
};

class AddOrTransferSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSearchDebounceMs = 500;
  static QString searchDebounceTag() { return QStringLiteral("search_debounce_tag"); }

  ~AddOrTransferSheet() override;

  CallNavEnum mode() const { return mode_; }
  const CallPtr& call() const { return call_; }
  int currentTab() const;
  void selectTab(int index);
  SheetTabBar* tabBar() const { return tabs_; }
  SearchBox* searchBox() const { return search_; }
  TextController* searchText() const { return searchText_; }
  InputPhoneNumberController* numberController() const { return number_.get(); }
  NumberInputWidget* numberField() const { return field_; }
  KeypadWidget* keypad() const { return keypad_; }
  QWidget* actionButton() const { return action_; }
  KAppBarClose* header() const { return header_; }
  ColleaguesAddOrTransferTab* colleaguesTab() const { return colleagues_; }
  ContactsAddOrTransferTab* contactsTab() const { return contacts_; }

  // The keypad's key callback: the key filter, the long-press "+" rule, else appended.
  void onKey(const QString& key, bool longPress);
  // The action button (with the 150 ms guard) and Enter on the number field (without).
  void pressAction();
  void submit();

 protected:
  AddOrTransferSheet(CallNavEnum mode, CallPtr call, AddOrTransferPorts* ports, QWidget* parent);

 private:
  void onTabChanged(int index);
  void onSearchChanged();
  void onDebounce();
  void keypadAction(bool fromButton);
  void close();

  CallNavEnum mode_;
  CallPtr call_;
  AddOrTransferPorts* ports_;
  std::unique_ptr<InputPhoneNumberController> number_;
  TextController* searchText_ = nullptr;
  DialPadComponents components_;
  TapGuard actionGuard_{150};
  core::time::Timer debounce_;
  core::time::Timer opened_;
  KAppBarClose* header_ = nullptr;
  SheetTabBar* tabs_ = nullptr;
  SearchBox* search_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  ColleaguesAddOrTransferTab* colleagues_ = nullptr;
  ContactsAddOrTransferTab* contacts_ = nullptr;
  NumberInputWidget* field_ = nullptr;
  KeypadWidget* keypad_ = nullptr;
  QWidget* action_ = nullptr;
};

class AddOrCallBottomSheet : public AddOrTransferSheet {
  Q_OBJECT
 public:
  AddOrCallBottomSheet(CallPtr call, AddOrTransferPorts* ports, QWidget* parent = nullptr)
      : AddOrTransferSheet(CallNavEnum::ADD_TO_CALL, std::move(call), ports, parent) {}
};

class TransferCallBottomSheet : public AddOrTransferSheet {
  Q_OBJECT
 public:
  TransferCallBottomSheet(CallPtr call, AddOrTransferPorts* ports, QWidget* parent = nullptr)
      : AddOrTransferSheet(CallNavEnum::TRANSFER_CALL, std::move(call), ports, parent) {}
};

}  // namespace dial
