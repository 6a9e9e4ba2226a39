#pragma once
// The contacts the back end did not import: the app bar "CONTACTS" with its back
// control, a line of explanation and one row per contact (its names, faded when too
// long), without actions.

#include <QWidget>
#include <functional>
#include <vector>

#include "entities/contact.h"

class QListWidget;

namespace contacts {

class ImportFailedContactsScreen : public QWidget {
  Q_OBJECT
 public:
  ImportFailedContactsScreen(std::vector<entities::Contact> contacts, std::function<void()> back, QWidget* parent = nullptr);
  const std::vector<entities::Contact>& contacts() const { return contacts_; }
  QListWidget* rows() const { return rows_; }
  // The given and family names joined by a blank and trimmed.
  static QString rowName(const entities::Contact& c);

 private:
  std::vector<entities::Contact> contacts_;
  QListWidget* rows_ = nullptr;
};

}  // namespace contacts
