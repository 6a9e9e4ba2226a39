#pragma once
// The plan block of the profile: the plan name and the calling and SMS allowances, with
// only the word "Unlimited" in bold.

#include "entities/product.h"

#include <QWidget>
#include <optional>

namespace components {

class SubscriptionDetails : public QWidget {
  Q_OBJECT
 public:
  SubscriptionDetails(const QString& productName, const std::optional<entities::Product>& product,
                      QWidget* parent = nullptr);
};

}  // namespace components
