/*
 * Answers product lookups from a per-id map and converts the stored record only on a miss; install
 * hooks this into RProduct as a callback.
 */
#include "cache/product_cache.h"

namespace cache {

ProductCache& ProductCache::instance() {
  static ProductCache own;
  return own;
}

std::optional<entities::Product> ProductCache::getProduct(const QString& id, const app_storage::RProduct& stored) {
  const auto it = products_.constFind(id);
  if (it != products_.constEnd()) return *it;
  // A record of another product must not be kept under this id.
  if (stored.id() != id) return std::nullopt;
  entities::Product product = stored.convert();
  ++conversions_;
  products_.insert(id, product);
  return product;
}

void ProductCache::clearCache() { products_.clear(); }

void ProductCache::install() {
  app_storage::RProduct::setCache(
      [](const QString& id, const app_storage::RProduct& stored) { return instance().getProduct(id, stored); });
}

}  // namespace cache
