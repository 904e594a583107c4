// Collects the messages of the library's recoverable-problem trace, for tests that check them.
#pragma once

#include <string>
#include <vector>

#include "sarvex/core/SarvexTrace.h"

namespace sarvex::test {

class TTraceMessages : public ISarvexTraceListener {
public:
  void OnError(const TSarvexErrorInfo& info) override { Messages.push_back(info.Message()); }
  std::vector<std::u16string> Messages;
};

} // namespace sarvex::test
