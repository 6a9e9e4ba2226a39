#pragma once
// One end of a named method channel: requests of a method name and a JSON argument
// go to the other end, which answers with one JSON value or a PlatformError. Calls
// from the other end reach the handler installed here; with no handler they fail
// with MissingPluginError.

#include "core/json.h"
#include "platform/call_kit/platform_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace call_kit {

class MethodChannel {
 public:
  using Handler = std::function<QCoro::Task<Json>(QString method, Json arguments)>;

  virtual ~MethodChannel() = default;
  virtual QString name() const = 0;
  // Throws PlatformError or MissingPluginError.
  virtual QCoro::Task<Json> invokeMethod(QString method, Json arguments = nullptr) = 0;
  // An empty handler removes the current one.
  virtual void setMethodCallHandler(Handler handler) = 0;
  virtual bool hasMethodCallHandler() const = 0;
};

// Two ends of an in-process channel, each forwarding its requests to the other's
// handler. Either end may be destroyed first; requests to a destroyed end fail
// with MissingPluginError.
struct MethodChannelPair {
  std::unique_ptr<MethodChannel> application;
  std::unique_ptr<MethodChannel> native;
};
MethodChannelPair makeInProcessMethodChannel(const QString& name);

}  // namespace call_kit
