/*
 * Answers one yes-or-no question by racing a host name lookup against a timer. hasNetwork suspends
 * on a ProbeAwaiter, which starts both; whichever calls settle first fixes the result, and the
 * coroutine is then resumed through the event loop of the application object. The resolver and the
 * probe host sit in static slots that setResolver and setProbeHost replace.
 */
#include "platform/network_probe/network_util.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <coroutine>
#include <optional>

#include "core/time/clock.h"

namespace network {
namespace {

class SystemNameResolver final : public NameResolver {
 public:
  void lookup(const QString& host, std::function<void(bool)> done) override {
    QHostInfo::lookupHost(host, QCoreApplication::instance(), [done = std::move(done)](const QHostInfo& info) {
      const auto addresses = info.addresses();
      done(info.error() == QHostInfo::NoError && !addresses.isEmpty() && !addresses.first().isNull());
    });
  }
};

std::shared_ptr<NameResolver>& resolverSlot() {
  static std::shared_ptr<NameResolver> r;
  return r;
}

// Made on first use, and made again after setResolver(nullptr) has emptied the slot.
std::shared_ptr<NameResolver> resolver() {
  if (!resolverSlot()) resolverSlot() = std::make_shared<SystemNameResolver>();
  return resolverSlot();
}

QString& probeHostSlot() {
  static QString host;
  return host;
}

// The first of the answer and the time limit decides; whatever comes second
// finds the probe settled and is dropped.
struct Probe {
  std::coroutine_handle<> waiter;
  std::optional<bool> result;
  core::time::Timer limit;

  void settle(bool value) {
    if (result) return;
    result = value;
    limit.cancel();
    // Resume from the event loop, never from inside the resolver's or the timer's callback.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h = waiter] { h.resume(); }, Qt::QueuedConnection);
  }
};

struct ProbeAwaiter {
  std::shared_ptr<Probe> probe;
  QString host;
  std::chrono::milliseconds timeout;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    probe->waiter = h;
    // Weak, because the probe owns the timer: a strong pointer in the timer's callback would form
    // a cycle. The lookup's callback holds a strong one, so a late answer still finds the probe.
    std::weak_ptr<Probe> weak = probe;
    // The timer starts before the lookup, because a resolver may answer at once and settle must
    // then find a timer to cancel.
    probe->limit = core::time::singleShot(timeout, nullptr, [weak] {
      if (auto p = weak.lock()) p->settle(false);
    });
    // A lookup that throws counts as no network, so the waiting coroutine is still resumed.
    try {
      resolver()->lookup(host, [p = probe](bool ok) { p->settle(ok); });
    } catch (...) {
      probe->settle(false);
    }
  }
  bool await_resume() const noexcept { return probe->result.value_or(false); }
};

}  // namespace

QCoro::Task<bool> NetworkUtil::hasNetwork() { return hasNetwork(probeHost()); }

QCoro::Task<bool> NetworkUtil::hasNetwork(QString host, std::chrono::milliseconds timeout) {
  // A named awaiter: g++ 12 destroys a braced temporary in a co_await twice.
  ProbeAwaiter awaiter{std::make_shared<Probe>(), std::move(host), timeout};
  const bool reachable = co_await awaiter;
  co_return reachable;
}

QString NetworkUtil::probeHost() {
  if (!probeHostSlot().isEmpty()) return probeHostSlot();
  const QString env = qEnvironmentVariable("KQ_NETWORK_PROBE_HOST");
  return env.isEmpty() ? QStringLiteral("example.com") : env;
}

void NetworkUtil::setProbeHost(const QString& host) { probeHostSlot() = host; }

void NetworkUtil::setResolver(std::shared_ptr<NameResolver> r) { resolverSlot() = std::move(r); }

}  // namespace network
