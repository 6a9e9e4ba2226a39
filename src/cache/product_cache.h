#pragma once
// The stored user's product, converted once per product id between two saves of the
// user: the rights getters read the stored user many times a second, and the product
// is its largest part. The session empties it after every save of the user.

#include "app_storage/realm_storage/users/models/r_product.h"
#include "entities/product.h"

#include <QHash>
#include <QString>
#include <optional>

namespace cache {

class ProductCache {
 public:
  static ProductCache& instance();

  // The cached product of that id; else the record converted and kept when the
  // record is that product; else none (nothing kept).
  std::optional<entities::Product> getProduct(const QString& id, const app_storage::RProduct& stored);
  void clearCache();

  // Makes every RProduct::toEntity ask this cache first.
  static void install();

  // How many records were converted since the start (tests).
  int conversions() const { return conversions_; }
  int size() const { return int(products_.size()); }

 private:
  QHash<QString, entities::Product> products_;
  int conversions_ = 0;
};

}  // namespace cache
