#pragma once
// Where the client gets the access token it sends. The session's token manager
// implements it; tests give their own.

#include <QCoro/QCoroTask>
#include <QString>

namespace services {

class AccessTokenSource {
 public:
  virtual ~AccessTokenSource() = default;
  // The current access token; empty when none is loaded.
  virtual QCoro::Task<QString> accessToken() = 0;
  // Starts a refresh that ignores the token's expiry; the caller does not wait for
  // it. The implementation lets one refresh run at a time.
  virtual void forceRefreshToken() = 0;
};

// Whether the desktop screen is awake (true until told otherwise).
class ScreenStateSource {
 public:
  virtual ~ScreenStateSource() = default;
  virtual bool isAwake() const = 0;
};

}  // namespace services
