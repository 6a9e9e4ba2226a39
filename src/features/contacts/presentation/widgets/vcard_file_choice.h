#pragma once
// The file choice over Qt's own (non-native) file dialog: vCard files, several at once.
// The dialog is window-modal over the given window and found by its object name in tests.

#include <QPointer>
#include <QWidget>

#include "platform/contacts_store/contacts_store.h"

namespace contacts {

class VCardFileChoice : public contacts_store::FileChoice {
 public:
  static constexpr const char* kObjectName = "vcardFileDialog";
  explicit VCardFileChoice(QWidget* window = nullptr, QString startFolder = {})
      : window_(window), startFolder_(std::move(startFolder)) {}
  QCoro::Task<QStringList> chooseFiles() override;

 private:
  QPointer<QWidget> window_;
  QString startFolder_;
};

}  // namespace contacts
