#pragma once
// What an action throws, for tests that expect an error.
#include <exception>
#include <functional>
#include <string>

namespace sarvex::test {

// The what() of the exception the action throws, or "(no error)".
inline std::string WhatOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

} // namespace sarvex::test
