#pragma once
// The caller-ID line at the top of the keypad: which of the user's numbers the
// called party sees, and the "SELECT YOUR NUMBER" sheet to pick another one. The
// numbers and the default come from the phone-numbers state holder; the choice
// goes to the user's state holder, which forwards it.

#include "bloc/user_phone_numbers_bloc.h"
#include "entities/auth/user.h"

#include <QPointer>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/dialog_layer.h"
class QLabel;

namespace dial {

struct CallerIdPorts {
  std::function<void()> fetchNumbers;                                 // OnFetchUsersPhoneNumbersEvent
  std::function<void(const entities::PhoneNumber&)> updateDefault;   // OnUpdateDefaultPhoneNumberEvent
  std::function<void(const QString& event)> track;                    // analytics
  // Over the program's UserBloc and analytics.
  static CallerIdPorts program();
};

// What the line shows for a state: the name (the number when it has none) over
// the formatted number.
struct CallerIdContent {
  QString name;
  QString number;
  bool operator==(const CallerIdContent&) const = default;
};
CallerIdContent callerIdContent(const bloc::UserPhoneNumbersState& state, const std::optional<auth::User>& currentUser);

// "PRE_PROVISIONED" gives "PreProvisioned"; none gives the empty text.
QString pascalCase(const std::optional<QString>& ownershipType);

// The lower-case region whose flag a number gets, or none (no locale, a locale
// without a region, a region without a flag).
std::optional<QString> flagRegion(const QString& number);
// The round flag of a number's country at the given size, or a null pixmap.
QPixmap roundFlag(const QString& number, int size);

class CallerIdLine : public QWidget {
  Q_OBJECT
 public:
  CallerIdLine(bloc::UserPhoneNumbersBloc& numbers, std::optional<auth::User> currentUser, CallerIdPorts ports,
               QWidget* parent = nullptr);

  const CallerIdContent& content() const { return content_; }
  DialogLayer* sheet() const { return sheet_; }
  // A tap: refresh the numbers and open the sheet at once.
  void open();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onState(const bloc::UserPhoneNumbersState& state);
  void refresh();

  bloc::UserPhoneNumbersBloc& numbers_;
  std::optional<auth::User> currentUser_;
  CallerIdPorts ports_;
  CallerIdContent content_;
  QLabel* name_;
  QLabel* number_;
  QPointer<DialogLayer> sheet_;
};

// The sheet's content; follows the state holder while open.
class PhoneNumberSelector : public QWidget {
  Q_OBJECT
 public:
  PhoneNumberSelector(bloc::UserPhoneNumbersBloc& numbers, std::function<void(const entities::PhoneNumber&)> onPick,
                      std::function<void()> onClose, QWidget* parent = nullptr);
  bool isSpinning() const;
  int rowCount() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild(const bloc::UserPhoneNumbersState& state);

  std::function<void(const entities::PhoneNumber&)> onPick_;
  QWidget* spinner_;
  QWidget* list_;
  int rows_ = 0;
};

}  // namespace dial
