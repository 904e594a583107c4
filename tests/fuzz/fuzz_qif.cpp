// Feeds arbitrary bytes to the QIF reader as the window would: read into lines by the product's
// statement file loader (byte-order mark, UTF-8, else the ANSI code page), read with every callback
// assigned. The reader's one documented failure, EFileError for a line longer than a field can be,
// is an expected outcome; it comes before anything is called back.
#include "FuzzInput.h"
#include "import/DateHelper.h"
#include "import/QIFParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace morvaine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const runtime::TLineList lines = fuzz::LoadAsStatementFile(data, size);

  TParsedAccounts accounts([] { return 1u; });
  TDateHelper dates(runtime::TFormatSettings::Invariant(), [] { return 46000.5; });
  std::vector<std::unique_ptr<TParsedTransaction>> items;
  std::vector<std::unique_ptr<TParsedCategory>> categories;
  int steps = 0;
  // Every third input stops early through the progress answer, to exercise the end step.
  const bool stopEarly = size % 3 == 0;
  bool called = false;
  try {
    TQIFParser::ParseStrings(
        accounts, lines.Lines, u"fuzz.qif",
        [&](int mode, int) {
          called = true;
          return !(stopEarly && mode == 1 && ++steps > 50);
        },
        [&](std::unique_ptr<TParsedTransaction> t) { items.push_back(std::move(t)); },
        [&](std::unique_ptr<TParsedCategory> c) { categories.push_back(std::move(c)); },
        [&](std::unique_ptr<TParsedTransaction> t) { items.push_back(std::move(t)); }, [] {},
        size % 2 ? u"d/m/y" : u"m/d/y", u"USD", dates);
  } catch (const runtime::EFileError&) {
    if (called || !items.empty() || !categories.empty() || accounts.Count() != 0) std::abort();
    return 0;
  }
  // Touch what was handed over, as the window does when it shows the grid.
  for (const auto& t : items) {
    volatile double b = t->Balance() + t->SplitAmount() + t->Price();
    (void)b;
    for (const TParsedTransaction* part : t->Split()) (void)part->RawCategory().size();
  }
  items.clear(); // the host's transactions go before the registry's accounts
  return 0;
}
