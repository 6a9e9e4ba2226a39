#pragma once
// The program's text styles, as plain values the screens turn into fonts. The
// family is always "Inter"; a style leaves every property it does not set to the
// surrounding text.

#include <QString>
#include <QtGlobal>
#include <optional>

struct AppTextStyle {
  static constexpr const char* kFamily = "Inter";

  quint32 color = 0xFF000000;  // ARGB
  double fontSize = 14;
  int weight = 400;
  double letterSpacing = 0;
  // Line height as a multiple of the font size (24 px at size 16 is 1.5).
  std::optional<double> height;
  bool inherit = true;

  QString family() const { return QString::fromLatin1(kFamily); }

  bool operator==(const AppTextStyle&) const = default;

 protected:
  AppTextStyle(quint32 color, double fontSize, int weight, double letterSpacing, std::optional<double> lineHeight)
      : color(color),
        fontSize(fontSize),
        weight(weight),
        letterSpacing(letterSpacing),
        height(lineHeight && fontSize > 0 ? std::optional<double>(*lineHeight / fontSize) : std::nullopt) {}
};

// Regular (400) unless a weight is given.
struct InterReg : AppTextStyle {
  static constexpr int kDefaultWeight = 400;
  InterReg(quint32 color, double fontSize, std::optional<int> weight = std::nullopt, double letterSpacing = 0,
           std::optional<double> lineHeight = std::nullopt)
      : AppTextStyle(color, fontSize, weight.value_or(kDefaultWeight), letterSpacing, lineHeight) {}
};

// Medium (500) unless a weight is given.
struct InterMed : AppTextStyle {
  static constexpr int kDefaultWeight = 500;
  InterMed(quint32 color, double fontSize, std::optional<int> weight = std::nullopt, double letterSpacing = 0,
           std::optional<double> lineHeight = std::nullopt)
      : AppTextStyle(color, fontSize, weight.value_or(kDefaultWeight), letterSpacing, lineHeight) {}
};

// Semi-bold (600) unless a weight is given.
struct InterSemiBold : AppTextStyle {
  static constexpr int kDefaultWeight = 600;
  InterSemiBold(quint32 color, double fontSize, std::optional<int> weight = std::nullopt, double letterSpacing = 0,
                std::optional<double> lineHeight = std::nullopt)
      : AppTextStyle(color, fontSize, weight.value_or(kDefaultWeight), letterSpacing, lineHeight) {}
};
