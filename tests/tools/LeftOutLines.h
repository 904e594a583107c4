#pragma once
// The members a save left out, as the tools print them on standard error after a successful
// save: one line each, "left out: " and the entry's description.
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexTrace.h"

namespace morvaine::test {

class TLeftOutLines : public sarvex::ISarvexTraceListener {
public:
  void OnError(const sarvex::TSarvexErrorInfo& info) override {
    if (const auto* left = dynamic_cast<const sarvex::TSaveMemberLeftOutError*>(&info))
      FLines.push_back("left out: " + morvaine::runtime::Utf16ToUtf8(left->Description()));
  }
  void Print() const {
    for (const std::string& line : FLines) {
      std::string text = line;
      for (char& ch : text)
        if (ch == '\n' || ch == '\r') ch = ' ';
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  }

private:
  std::vector<std::string> FLines;
};

} // namespace morvaine::test
