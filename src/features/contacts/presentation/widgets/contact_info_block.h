#pragma once
// The heading of a contact's details: the name with its title (bold, one line that
// fades when too long), a lock for a private contact and the person icon in the
// contact's CRM colour.

#include <QWidget>

#include "entities/contact.h"

class QLabel;

namespace contacts {

class ContactInfoBlock : public QWidget {
  Q_OBJECT
 public:
  explicit ContactInfoBlock(const entities::Contact& contact, QWidget* parent = nullptr);

  // The contact's first or last name; the empty text when missing.
  static QString firstName(const entities::Contact& c);
  static QString lastName(const entities::Contact& c);
  // "Dr. Ann Lee" for the titles "Dr" and "Dr."; "Ann Lee" without a title. Nothing is
  // trimmed: a contact with only a first name gives that name and a blank.
  static QString getFullNameWithTitle(const entities::Contact& c);

  QLabel* nameLabel() const { return name_; }
  // The lock, or none for a contact that is not private.
  QLabel* lock() const { return lock_; }
  QLabel* personIcon() const { return person_; }
  quint32 personColor() const { return color_; }

 private:
  QLabel* name_ = nullptr;
  QLabel* lock_ = nullptr;
  QLabel* person_ = nullptr;
  quint32 color_ = 0;
};

}  // namespace contacts
