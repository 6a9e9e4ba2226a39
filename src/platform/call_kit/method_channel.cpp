/*
 * Joins two ends through one shared record that holds a handler and an alive flag for each side. A
 * request made on one end runs the handler installed on the other, and its answer or exception
 * comes back through the awaited task. Both ends co-own the record, so it outlasts whichever is
 * destroyed first.
 */
#include "platform/call_kit/method_channel.h"

namespace call_kit {
namespace {

struct Shared {
  QString name;
  MethodChannel::Handler handlers[2];
  bool alive[2] = {true, true};
};

class LocalEnd final : public MethodChannel {
 public:
  LocalEnd(std::shared_ptr<Shared> shared, int side) : shared_(std::move(shared)), side_(side) {}
  ~LocalEnd() override {
    shared_->alive[side_] = false;
    shared_->handlers[side_] = nullptr;
  }

  QString name() const override { return shared_->name; }

  QCoro::Task<Json> invokeMethod(QString method, Json arguments) override {
    // The handler is copied so that it survives being replaced while it runs.
    auto shared = shared_;
    // Side 0 is the application's end and side 1 the native one, so 1 - side_ picks the peer.
    const int other = 1 - side_;
    MethodChannel::Handler handler = shared->alive[other] ? shared->handlers[other] : nullptr;
    if (!handler) throw MissingPluginError(method, shared->name);
    try {
      Json result = co_await handler(method, std::move(arguments));
      co_return result;
    } catch (const PlatformError&) {
      // Both channel errors are std::exceptions too, so they must be caught before the general
      // clause or they would lose their type and code.
      throw;
    } catch (const MissingPluginError&) {
      throw;
    } catch (const std::exception& e) {
      // Whatever else the other side throws arrives as the platform's generic error.
      throw PlatformError(QStringLiteral("error"), QString::fromUtf8(e.what()));
    }
  }

  void setMethodCallHandler(Handler handler) override { shared_->handlers[side_] = std::move(handler); }
  bool hasMethodCallHandler() const override { return static_cast<bool>(shared_->handlers[side_]); }

 private:
  std::shared_ptr<Shared> shared_;
  int side_;
};

}  // namespace

MethodChannelPair makeInProcessMethodChannel(const QString& name) {
  auto shared = std::make_shared<Shared>();
  shared->name = name;
  return {std::make_unique<LocalEnd>(shared, 0), std::make_unique<LocalEnd>(shared, 1)};
}

}  // namespace call_kit
