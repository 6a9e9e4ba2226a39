#pragma once
// The text of a number field and its selection. Every change the program makes to
// the text goes through setText, which applies the display mask of the number
// being typed: a masked text carries a caret after the last entered digit, an
// unmasked one carries no selection (-1). The erase key and the paste depend on
// that difference.

#include "utils/lazy_mask_formatter.h"

#include <QObject>
#include <QString>
#include <optional>

struct TextSelection {
  int base = -1;
  int extent = -1;
  bool isValid() const { return base >= 0 && extent >= 0; }
  bool isCollapsed() const { return base == extent; }
  int start() const { return std::min(base, extent); }
  int end() const { return std::max(base, extent); }
  static TextSelection collapsed(int at) { return {at, at}; }
  bool operator==(const TextSelection&) const = default;
};

struct TextValue {
  QString text;
  TextSelection selection;
  bool operator==(const TextValue&) const = default;
};

class InputPhoneNumberController : public QObject {
  Q_OBJECT
 public:
  explicit InputPhoneNumberController(QString text = {}, QObject* parent = nullptr);

  QString text() const { return value_.text; }
  const TextSelection& selection() const { return value_.selection; }
  const TextValue& value() const { return value_; }
  const QString& lastText() const { return lastText_; }

  // The only way the program changes the text. A formatter that fails leaves the
  // text as it was and is logged; nothing is raised.
  void setText(const QString& text);
  // Sets text and selection as given, without a mask (the field's own selection).
  void setValue(const TextValue& value);
  void setSelection(const TextSelection& selection);

  // The mask rule for a text, or none.
  static std::optional<utils::LazyMaskFormatter> getFormatter(const QString& text);

  // The text with everything but the digits and "+" removed.
  QString number() const;
  QString numericNumber() const { return number(); }

  void onBackspace();
  // The erase key: without a caret the last digit goes (with the mask characters
  // around it); with one, the character before the caret.
  void onClearKeyPress();
  void clear() { setText(QString()); }
  // A key of the on-screen keypad: a long-pressed "0" ("+") over one to three
  // zeros replaces them; any other dialable key is appended.
  void onKeypadKey(const QString& key);

 Q_SIGNALS:
  // Text or selection changed.
  void changed();

 private:
  TextValue value_;
  QString lastText_;
};
