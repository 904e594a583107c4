// libFuzzer harness of the OFX reader: bytes are read into lines by the product's statement file
// loader, then read. The first byte also decides whether, and after how many reports, the progress
// callback asks the reader to stop. The reader's one documented failure, EFileError for a value or
// a tag running longer than a field can be, is an expected outcome; it must leave nothing handed
// over and no account behind.
#include "FuzzInput.h"
#include "import/OFXParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvaine;
  const runtime::TLineList lines = fuzz::LoadAsStatementFile(data, size);
  const int stopAfter = size > 0 && (data[0] & 1) ? data[0] >> 1 : -1;
  int reports = 0;
  TParsedAccounts accounts;
  std::vector<std::unique_ptr<TParsedTransaction>> received; // released before the accounts
  size_t handedOver = 0;
  try {
    TOFXParser::ParseStrings(
        accounts, lines.Lines, u"fuzz.ofx", [&](int, int) { return stopAfter < 0 || reports++ < stopAfter; },
        [&](std::unique_ptr<TParsedTransaction> t) {
          ++handedOver;
          if (received.size() % 2 == 1) return; // the host may also drop what it receives
          received.push_back(std::move(t));
        });
  } catch (const runtime::EFileError&) {
    if (handedOver != 0 || accounts.Count() != 0) std::abort();
  }
  return 0;
}
