/*
 * Keeps a number field's text and selection as one value and re-masks the whole text after each
 * edit made through setText. The keypad and erase methods build a new plain or partly masked
 * string and hand it to setText, which asks getFormatter for a mask; setValue then stores the
 * result and emits changed().
 */
#include "components/input_phone_number_controller.h"

#include "loggers/app_logger.h"
#include "utils/phone_number_formatter.h"

#include <QDebug>
#include <exception>

namespace {

QString digitsAndPlus(const QString& text) {
  QString out;
  for (QChar c : text)
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) out.append(c);
  return out;
}

}  // namespace

InputPhoneNumberController::InputPhoneNumberController(QString text, QObject* parent) : QObject(parent) {
  value_.text = std::move(text);
}

std::optional<utils::LazyMaskFormatter> InputPhoneNumberController::getFormatter(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QString mask;
  try {
    mask = utils::PhoneNumberFormatter::getInputMaskOnInput(text).value_or(QString());
  } catch (const std::exception&) {
    mask.clear();  // no country for the number: shown as typed
  }
  utils::LazyMaskFormatter formatter(mask);
  QString digits = text;
  // The separators and "+" take no place in the mask, so "+44 (20)" counts as 4. A "*" or "#"
  // stays in and counts.
  for (QChar c : {QLatin1Char(' '), QLatin1Char('('), QLatin1Char(')'), QLatin1Char('-'), QLatin1Char('+')})
    digits.remove(c);
  // A number that outgrows its mask is shown exactly as typed.
  if (formatter.places() < digits.size()) return std::nullopt;
  if (mask.isEmpty()) return std::nullopt;
  qDebug().noquote() << "phoneNumeberMask" << mask;
  return formatter;
}

void InputPhoneNumberController::setText(const QString& text) {
  // Stored before formatting, so lastText() gives the text as it was passed in, even when the
  // formatter throws.
  lastText_ = text;
  TextValue next{text, {}};
  try {
    if (const auto formatter = getFormatter(text)) {
      const utils::MaskedText masked = formatter->format(text);
      next = TextValue{masked.text, TextSelection::collapsed(masked.caret)};
    }
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("InputPhoneNumberController: Formatter error: ") + QString::fromUtf8(e.what()));
    return;
  } catch (...) {
    app_logger::Log::e(QStringLiteral("InputPhoneNumberController: Formatter error: unknown"));
    return;
  }
  setValue(next);
}

void InputPhoneNumberController::setValue(const TextValue& value) {
  // An equal value emits nothing, so a listener that writes back what it was just given does not
  // start a loop.
  if (value == value_) return;
  value_ = value;
  Q_EMIT changed();
}

void InputPhoneNumberController::setSelection(const TextSelection& selection) {
  setValue(TextValue{value_.text, selection});
}

QString InputPhoneNumberController::number() const { return digitsAndPlus(value_.text); }

void InputPhoneNumberController::onBackspace() {
  if (value_.text.isEmpty()) return;
  setText(value_.text.left(value_.text.size() - 1));
}

void InputPhoneNumberController::onClearKeyPress() {
  const QString text = value_.text;
  if (text.isEmpty()) return;
  int p = value_.selection.base;
  // A caret at the very start has nothing before it to erase, so it is treated as standing at the
  // end.
  if (p == 0) p = int(text.size());
  if (p < 0) {
    // The mask characters go with the last digit; "*" and "#" are kept, as they
    // are part of what was dialled.
    QString kept;
    for (QChar c : text)
      if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char('#')) kept.append(c);
    setText(kept.left(std::max<qsizetype>(0, kept.size() - 1)));
    return;
  }
  p = std::min<int>(p, int(text.size()));
  // Erases the character before the caret: "1234" with p = 2 becomes "134" and the caret goes to
  // 1. It is set after setText, which would otherwise leave it behind the last digit or drop it,
  // and clamped because masking can change the length.
  setText(text.left(p - 1) + text.mid(p));
  const int at = std::clamp(p - 1, 0, int(value_.text.size()));
  setSelection(TextSelection::collapsed(at));
}

void InputPhoneNumberController::onKeypadKey(const QString& key) {
  const QString text = value_.text;
  if (key == QLatin1String("+") &&
      (text == QLatin1String("0") || text == QLatin1String("00") || text == QLatin1String("000"))) {
    setText(QStringLiteral("+"));
    return;
  }
  if (key.isEmpty()) return;
  // One character that cannot be dialled rejects the whole key, so a partial key is never
  // appended.
  for (QChar c : key)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('#') ||
          c == QLatin1Char('*')))
      return;
  setText(text + key);
}
