// api-walk FILE|--new: calls every operation of the abstract workbook API once on a workbook
// opened from FILE (or a new one) and prints one JSON line per operation:
//   {"op":"<name>(<parameter types>)","result":"ok"|"error","message":"..."}
// Each operation runs on a fresh copy of the workbook, so none sees another's changes; the
// arguments are row 1, column 1, the range A1:B2, index 1 and the first sheet, and plausible
// values for the rest. An error carries the library's message; the exit status is 0 unless the
// workbook itself cannot be opened.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ApiWalk.h"
#include "JsonLine.h"
#include "runtime/Unicode.h"

namespace {

using namespace sarvex;
using namespace sarvex::apiwalk;

int Usage() {
  std::fprintf(stderr, "usage: api-walk FILE|--new\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Usage();
  const std::string arg = argv[1];
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "api-walk-XXXXXX").string();
  if (ec || !::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "api-walk: cannot create a temporary folder\n");
    return 1;
  }
  const std::filesystem::path temp = pattern;
  int status = 0;
  try {
    TWalk walk(arg == "--new" ? std::string() : arg, temp);
    for (const TWalkOp& op : WalkOps()) {
      std::string line = "{\"op\":";
      line += morvaine::test::JsonString(morvaine::runtime::Utf8ToUtf16(op.Signature));
      std::u16string message;
      bool ok = true;
      try {
        std::unique_ptr<TXlsFile> file = walk.Fresh();
        op.Run(walk, *file);
      } catch (const ESarvexException& e) {
        ok = false;
        message = e.Message();
      } catch (const std::exception& e) {
        ok = false;
        message = morvaine::runtime::Utf8ToUtf16(e.what());
      }
      line += ok ? ",\"result\":\"ok\",\"message\":" : ",\"result\":\"error\",\"message\":";
      line += morvaine::test::JsonString(message);
      line += "}\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout); // the last line shows how far a walk came
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "api-walk: %s: %s\n", arg.c_str(), e.what());
    status = 1;
  }
  std::filesystem::remove_all(temp, ec);
  return status;
}
