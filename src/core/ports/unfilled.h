#pragma once
// Which members of a ports record were left empty. A holder's ports record is a plain
// struct whose empty members do nothing; the program must fill every one, and a port
// added later must be covered without anyone remembering to list it. So the members
// are found by the compiler, not by a list kept beside the record: every function,
// pointer or shared pointer member is a port (empty = unfilled), a nested struct is a
// group of ports named "group.member", and any other member (a text, a number) is a
// setting, not a port.
//
// A record must be an aggregate without base classes (as ports records are); up to 48
// members each. A member whose emptiness is intended can be declared with
// core::ports::Optional<...>, which the listing skips.

#include <QString>
#include <QStringList>
#include <QPointer>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace core::ports {

// A member that may stay empty in the program (a fall-back the holder owns).
template <typename T>
struct Optional : T {
  using T::T;
  using T::operator=;
  Optional() = default;
  Optional(const T& t) : T(t) {}  // NOLINT: converts like the wrapped member
  Optional(T&& t) : T(std::move(t)) {}  // NOLINT
};

namespace detail {

// Converts to any member's type, so `T{Any{}...}` tells how many members T has.
struct Any {
  std::size_t index;
  template <typename U>
  constexpr operator U&() const&& noexcept;  // never defined: only for overload resolution
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmissing-field-initializers"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
template <typename T, std::size_t... I>
constexpr auto initializableWith(std::index_sequence<I...>) -> decltype(T{Any{I}...}, true) {
  return true;
}
template <typename T, std::size_t... I>
constexpr bool initializableWith(...) {
  return false;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

inline constexpr std::size_t kMaxMembers = 48;

template <typename T, std::size_t N = 0>
constexpr std::size_t memberCount() {
  if constexpr (N >= kMaxMembers) {
    return N;
  } else if constexpr (!initializableWith<T>(std::make_index_sequence<N + 1>{})) {
    return N;
  } else {
    return memberCount<T, N + 1>();
  }
}

template <typename T>
struct IsFunction : std::false_type {};
template <typename S>
struct IsFunction<std::function<S>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<Optional<T>> : std::true_type {};
template <typename T>
struct IsShared : std::false_type {};
template <typename T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};
template <typename T>
struct IsShared<std::unique_ptr<T>> : std::true_type {};
template <typename T>
struct IsQPointer : std::false_type {};
template <typename T>
struct IsQPointer<QPointer<T>> : std::true_type {};

template <typename M>
inline constexpr bool kIsPort =
    IsFunction<M>::value || IsShared<M>::value || IsQPointer<M>::value || std::is_pointer_v<M>;

template <typename M>
inline constexpr bool kIsGroup = std::is_class_v<M> && std::is_aggregate_v<M> && !kIsPort<M> && !IsOptional<M>::value &&
                                 std::is_default_constructible_v<M>;

// Calls f with references to every member, in declaration order.
template <typename T, typename F>
constexpr decltype(auto) withMembers(T& t, F&& f);

// A stand-in object whose members' addresses name them (never read, never defined).
template <typename T>
struct Holder {
  T value;
};
template <typename T>
extern const Holder<T> kNamed;

// clang takes a member's address as a template argument only inside a struct.
template <typename P>
struct Address {
  P member;
};
template <typename P>
Address(P) -> Address<P>;

template <auto Member>
consteval std::string_view signatureOf() {
  return __PRETTY_FUNCTION__;
}

// The member's name out of the signature that names its address: the last identifier
// of the value "Address<..>{(& kNamed<R>.Holder<R>::value.R::name)}" (g++) or
// "{&kNamed.value.name}" (clang). Type names before it may hold any bracket
// ("{anonymous}", "(anonymous namespace)"), so the value's end is found by its close.
constexpr std::string_view memberNameIn(std::string_view s) {
  const std::size_t at = s.find("kNamed", s.find("Member"));
  if (at == std::string_view::npos) return {};
  std::size_t end = std::string_view::npos;
  for (std::string_view close : {std::string_view(")};"), std::string_view(")}]"), std::string_view("}]")}) {
    const std::size_t found = s.find(close, at);
    if (found < end) end = found;
  }
  if (end == std::string_view::npos) return {};
  std::size_t begin = end;
  while (begin > at) {
    const char c = s[begin - 1];
    const bool ident = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ident) break;
    --begin;
  }
  return s.substr(begin, end - begin);
}

template <typename T, std::size_t I>
consteval std::string_view memberName() {
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wundefined-var-template"
#endif
  constexpr auto* address =
      withMembers(kNamed<T>.value, [](const auto&... m) { return std::get<I>(std::make_tuple(&m...)); });
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  return memberNameIn(signatureOf<Address{address}>());
}

template <typename M>
bool filled(const M& m) {
  if constexpr (std::is_pointer_v<M>) {
    return m != nullptr;
  } else if constexpr (IsQPointer<M>::value) {
    return !m.isNull();
  } else {
    return static_cast<bool>(m);
  }
}

template <typename T>
void collect(const T& record, const QString& prefix, QStringList& out);

template <typename T, std::size_t... I>
void collectEach(const T& record, const QString& prefix, QStringList& out, std::index_sequence<I...>) {
  withMembers(record, [&](const auto&... m) {
    const auto one = [&](const auto& member, std::string_view name) {
      using M = std::remove_cvref_t<decltype(member)>;
      const QString full = prefix + QString::fromLatin1(name.data(), qsizetype(name.size()));
      if constexpr (kIsPort<M>) {
        if (!filled(member)) out << full;
      } else if constexpr (kIsGroup<M>) {
        collect(member, full + u'.', out);
      }
    };
    (one(m, memberName<T, I>()), ...);
  });
}

template <typename T>
void collect(const T& record, const QString& prefix, QStringList& out) {
  constexpr std::size_t n = memberCount<T>();
  static_assert(n < kMaxMembers, "a ports record has more members than the listing reads");
  collectEach(record, prefix, out, std::make_index_sequence<n>{});
}

}  // namespace detail

// The names of the record's empty ports in declaration order ("lookups.fetchTeammates"
// for a member of a nested group); empty when every port is filled.
template <typename T>
QStringList unfilled(const T& record) {
  static_assert(std::is_aggregate_v<T>, "a ports record is a plain struct");
  QStringList out;
  detail::collect(record, QString(), out);
  return out;
}

// The names of every port of a record type, filled or not (each once, in order).
template <typename T>
QStringList portNames() {
  return unfilled(T{});
}

}  // namespace core::ports

#include "core/ports/members.inc"
