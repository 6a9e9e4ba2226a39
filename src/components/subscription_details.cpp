/*
 * Stacks the plan's name and four allowance lines under their headings in one column. The four
 * lines come from the plan formatter in a fixed order, calling first and SMS after, and are turned
 * into rich text so that one word can be bold.
 */
#include "components/subscription_details.h"

#include "components/style.h"
#include "resources/settings_style.h"
#include "utils/plan_feature_formatter.h"

#include <QLabel>
#include <QVBoxLayout>

namespace components {

namespace S = ProfileStyle;

namespace {

// One line as rich text: escaped, with "Unlimited" in bold.
QLabel* line(const QString& text, QWidget* parent) {
  auto* l = ui::styledLabel(QString(), S::body(), parent);
  l->setTextFormat(Qt::RichText);
  // Escaping comes first, since it would otherwise turn the bold tags into visible text.
  QString html = ui::escaped(text);
  html.replace(QStringLiteral("Unlimited"), QStringLiteral("<b>Unlimited</b>"));
  // Non-breaking spaces keep the line whole; the bold tags hold no space, so they come through
  // this step intact.
  l->setText(html.replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
  l->setObjectName(QStringLiteral("planLine"));
  l->setProperty("plainText", text);
  return l;
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = ui::styledLabel(text, S::heading_(), parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

SubscriptionDetails::SubscriptionDetails(const QString& productName, const std::optional<entities::Product>& product,
                                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("SubscriptionDetails"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(S::rowSpacing);
  // The list must hold at least four lines, also when product is empty, as indexes 0 to 3 are read
  // below.
  const QStringList lines = utils::PlanFeatureFormatter::planLines(product);
  col->addWidget(heading(QStringLiteral("PLAN NAME"), this));
  auto* name = ui::styledLabel(productName, S::body(), this);
  name->setTextFormat(Qt::PlainText);
  name->setObjectName(QStringLiteral("planName"));
  col->addWidget(name);
  col->addWidget(heading(QStringLiteral("CALLING PLAN"), this));
  col->addWidget(line(lines[0], this));
  col->addWidget(line(lines[1], this));
  col->addWidget(heading(QStringLiteral("SMS PLAN"), this));
  col->addWidget(line(lines[2], this));
  col->addWidget(line(lines[3], this));
}

}  // namespace components
