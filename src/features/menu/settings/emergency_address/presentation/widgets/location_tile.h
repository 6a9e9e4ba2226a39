#pragma once
// One emergency location in the list: its radio button, name, address lines, number
// and, for the user's own locations, the edit and delete icons.

#include "features/menu/settings/emergency_address/data/location.h"

#include <QWidget>
#include <functional>

class IconTap;
class QRadioButton;

namespace emergency {

class LocationTile : public QWidget {
  Q_OBJECT
 public:
  LocationTile(const Location& location, bool chosen, std::function<void()> onChoose, std::function<void()> onEdit,
               std::function<void()> onDelete, QWidget* parent = nullptr);
  QRadioButton* radio() const { return radio_; }
  IconTap* editButton() const { return edit_; }
  IconTap* deleteButton() const { return delete_; }
  // The address as its lines, each but the last ending with a comma.
  static QStringList addressLines(const LocationAddress& address);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QRadioButton* radio_ = nullptr;
  IconTap* edit_ = nullptr;
  IconTap* delete_ = nullptr;
};

}  // namespace emergency
