#pragma once
// A form field's label, followed by "*" when the field is required.

#include <QLabel>

namespace emergency {

class FormTileTitle : public QLabel {
  Q_OBJECT
 public:
  FormTileTitle(const QString& label, bool required, QWidget* parent = nullptr);
};

}  // namespace emergency
