#pragma once
// The outcome the data sources of the service-kept contacts hand to their state
// holders: a success with a value and a message, or a failure with a message.
// Holders ask isSuccess(); everything else counts as a failure.

#include <QString>
#include <optional>
#include <utility>

namespace contacts {

template <typename T>
class Result {
 public:
  static Result success(T value, QString message) { return Result(std::move(value), std::move(message)); }
  static Result failure(QString message) { return Result(std::move(message)); }

  bool isSuccess() const { return value_.has_value(); }
  // The value of a success; none for a failure.
  const std::optional<T>& value() const { return value_; }
  const QString& message() const { return message_; }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  Result(T value, QString message) : value_(std::move(value)), message_(std::move(message)) {}
  explicit Result(QString message) : message_(std::move(message)) {}
  std::optional<T> value_;
  QString message_;
};

}  // namespace contacts
