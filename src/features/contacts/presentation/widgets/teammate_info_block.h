#pragma once
// The header of the colleague details screen, and the titled block its numbers stand in.

#include <QWidget>
#include <functional>

#include "features/contacts/presentation/widgets/teammate_avatar.h"

class QLabel;

namespace contacts {

class TeammateInfoBlock : public QWidget {
  Q_OBJECT
 public:
  TeammateInfoBlock(const entities::Teammate& teammate, PresenceSource* presence, QWidget* parent = nullptr);
  // First character of the first name and of the last name; a missing or empty name
  // gives nothing; surrounding blanks removed.
  static QString initials(const entities::Teammate& teammate);
  // First name, a blank, last name, trimmed.
  static QString fullName(const entities::Teammate& teammate);
  TeammateAvatar* avatar() const { return avatar_; }
  QLabel* name() const { return name_; }

 private:
  TeammateAvatar* avatar_ = nullptr;
  QLabel* name_ = nullptr;
};

// A titled column: the title, a gap, the items itemBuilder makes for 0..itemCount-1,
// and a separator line.
class TeammateListBuilder : public QWidget {
  Q_OBJECT
 public:
  TeammateListBuilder(const QString& title, int itemCount, const std::function<QWidget*(QWidget* parent, int index)>& itemBuilder,
                      QWidget* parent = nullptr);
  int itemCount() const { return count_; }

 private:
  int count_;
};

// A separator line of the colleague screens.
QWidget* teammateSeparator(QWidget* parent);

}  // namespace contacts
