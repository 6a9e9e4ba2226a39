#pragma once
// A country's flag by its ISO code, two- or three-letter ("GB", "gbr"), drawn as a
// rectangle of the given size (18.72 × 14.4 unless told); an unknown code draws nothing.

#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

class KqFlagView : public QWidget {
  Q_OBJECT
 public:
  explicit KqFlagView(const QString& country, std::optional<QSizeF> size = std::nullopt, QWidget* parent = nullptr);

  // The flag code of an ISO code ("GBR" and "gb" give "gb"); none when no flag is known.
  static std::optional<QString> flagCode(const QString& country);

  void setCountry(const QString& country);
  QString country() const { return country_; }
  // Whether a flag is drawn.
  bool hasFlag() const { return code_.has_value(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString country_;
  std::optional<QString> code_;
  QSizeF size_;
};
