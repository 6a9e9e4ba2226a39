#include "platform/object_db/worker.h"

namespace object_db::detail {

QThreadPool& workerPool() {
  // Never destroyed: a job still running at exit must not be waited for.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(256);
    return p;
  }();
  return *pool;
}

}  // namespace object_db::detail
