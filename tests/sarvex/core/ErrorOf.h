#pragma once
// What an action raises, for tests that expect a library error.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex::test {

// The message of the library error the action raises, or "(no error)".
inline std::u16string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return e.Message();
  }
  return u"(no error)";
}

// The code of the XLS adapter error the action raises, or -1.
inline XlsErr XlsErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return XlsErr{-1};
}

// The message of the core error the action raises, which must have the given code; a failure
// when it raises none.
template <class F>
std::u16string CoreMessage(F f, VevErr code) {
  try {
    f();
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(e.Code(), code);
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return {};
}

} // namespace sarvex::test
