/*
 * Turns a country code into the path of a bundled SVG flag and paints it. setCountry resolves the
 * code once through flagCode and keeps the result, so hasFlag() and paintEvent agree on whether
 * there is a flag.
 */
#include "components/kq_flag_view.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "resources/contact_details_style.h"
#include "utils/phone_number_formatter.h"

namespace {

QString flagPath(const QString& code) { return QStringLiteral(":/flags4x3/") + code + QStringLiteral(".svg"); }

const QHash<QString, QString>& alpha3ToAlpha2() {
  // Built on first use; the codes are put in upper case to match the upper-cased input of
  // flagCode.
  static const QHash<QString, QString> map = [] {
    QHash<QString, QString> m;
    for (const auto& [alpha3, alpha2] : utils::PhoneNumberFormatter::isoCodeMap()) m.insert(alpha3.toUpper(), alpha2.toUpper());
    return m;
  }();
  return map;
}

}  // namespace

std::optional<QString> KqFlagView::flagCode(const QString& country) {
  QString code = country.trimmed().toUpper();
  // An unknown three-letter code gives an empty string here, which the length check below turns
  // into none.
  if (code.size() == 3) code = alpha3ToAlpha2().value(code);
  if (code.size() != 2) return std::nullopt;
  const QString lower = code.toLower();
  if (!QFile::exists(flagPath(lower))) return std::nullopt;
  return lower;
}

KqFlagView::KqFlagView(const QString& country, std::optional<QSizeF> size, QWidget* parent)
    : QWidget(parent), size_(size.value_or(QSizeF(AppFlagStyle::width, AppFlagStyle::height))) {
  setObjectName(QStringLiteral("KqFlagView"));
  // Widgets have whole-pixel sizes, so 18.72 × 14.4 becomes 19 × 15 and the flag, drawn at its
  // exact size, is not cut off.
  setFixedSize(int(std::ceil(size_.width())), int(std::ceil(size_.height())));
  // Taps pass through to the parent, so a row holding a flag still reacts to them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setCountry(country);
}

void KqFlagView::setCountry(const QString& country) {
  country_ = country;
  code_ = flagCode(country);
  setAccessibleName(code_ ? code_->toUpper() : QString());
  update();
}

QSize KqFlagView::sizeHint() const { return QSize(int(std::ceil(size_.width())), int(std::ceil(size_.height()))); }

void KqFlagView::paintEvent(QPaintEvent*) {
  if (!code_) return;
  QSvgRenderer svg(flagPath(*code_));
  if (!svg.isValid()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  svg.render(&p, QRectF(QPointF(0, 0), size_));
}
