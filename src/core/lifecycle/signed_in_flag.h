#pragma once
// Whether a user is signed in: true from sign-in until sign-out completes. The
// application's shared service client holds the real flag; whoever must stay
// quiet while nobody is signed in reads it through this.

#include <functional>
#include <utility>

namespace core::lifecycle {

class SignedInFlag {
 public:
  virtual ~SignedInFlag() = default;
  virtual bool isLoggedIn() const = 0;
};

// A flag set by hand (tests).
class ManualSignedInFlag final : public SignedInFlag {
 public:
  explicit ManualSignedInFlag(bool value = false) : value_(value) {}
  bool isLoggedIn() const override { return value_; }
  void set(bool value) { value_ = value; }

 private:
  bool value_;
};

// A flag read through a function (the service client's static flag).
class FunctionSignedInFlag final : public SignedInFlag {
 public:
  explicit FunctionSignedInFlag(std::function<bool()> read) : read_(std::move(read)) {}
  bool isLoggedIn() const override { return read_ && read_(); }

 private:
  std::function<bool()> read_;
};

}  // namespace core::lifecycle
