// The outcome of a platform call: a value and an errno-style code (0 when the call worked).
// Calls that produce nothing return a plain int code instead.
#pragma once

#include <utility>

namespace qv::platform {

inline constexpr int kOk = 0;

template <typename T>
struct Result {
  T value{};
  int error = kOk;

  bool ok() const { return error == kOk; }
  explicit operator bool() const { return ok(); }

  static Result Ok(T v) { return Result{std::move(v), kOk}; }
  static Result Fail(int code) { return Result{T{}, code}; }
};

}  // namespace qv::platform
