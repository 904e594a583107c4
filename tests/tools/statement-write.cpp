// statement-write --format ofx|qif [--target NAME] --out OUT IN...: reads the IN statement files the
// way the window does (line reading with encoding detection and the ANSI fallback, then the reader
// dispatch) and writes their accounts and transactions to OUT as one OFX or QIF document, under the
// named target of that writer (default: its first target). OFX targets are looked up in the OFX
// list, then in the QFX list. Accounts are written in the order their first transaction was read.
// A test tool only; exits 1 with a message on stderr when a file cannot be read or written, 2 on
// bad arguments.
#include "import/DateHelper.h"
#include "import/OFXWriter.h"
#include "import/ParserHelper.h"
#include "import/QIFWriter.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace morvaine;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: statement-write --format ofx|qif [--target NAME] --out OUT IN...\n");
  return 2;
}

int IndexOf(const std::vector<std::u16string>& list, const std::u16string& name) {
  const auto it = std::find(list.begin(), list.end(), name);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

} // namespace

int main(int argc, char** argv) {
  std::string format, out;
  std::u16string target;
  bool hasTarget = false;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--format" || arg == "--target" || arg == "--out") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--format") format = value;
      else if (arg == "--out") out = value;
      else {
        target = runtime::Utf8ToUtf16(value);
        hasTarget = true;
      }
    } else if (arg.starts_with("--")) {
      return Usage();
    } else {
      inputs.push_back(arg);
    }
  }
  if ((format != "ofx" && format != "qif") || out.empty() || inputs.empty()) return Usage();

  TOFXWriterSettings ofxSettings;
  uint8_t qifTarget = 0;
  if (hasTarget) {
    if (format == "ofx") {
      std::vector<std::u16string> list;
      FillOFXVersions(list);
      if (const int k = IndexOf(list, target); k >= 0) {
        ofxSettings.SetOFXVersion(k);
      } else {
        FillQFXVersions(list);
        const int q = IndexOf(list, target);
        if (q < 0) {
          std::fprintf(stderr, "statement-write: unknown OFX target %s\n", runtime::Utf16ToUtf8(target).c_str());
          return 2;
        }
        ofxSettings.SetQFXVersion(q);
      }
    } else {
      const int k = IndexOf(AddQIFTargets(), target);
      if (k < 0) {
        std::fprintf(stderr, "statement-write: unknown QIF target %s\n", runtime::Utf16ToUtf8(target).c_str());
        return 2;
      }
      qifTarget = static_cast<uint8_t>(k);
    }
  }

  TParsedAccounts accounts;
  TDateHelper dates; // fixed conventions, so that the output does not depend on the user's locale
  // Declared after the registry so that the transactions are released before their accounts.
  std::vector<std::unique_ptr<TParsedTransaction>> transactions;
  std::vector<const TParsedAccount*> order;
  std::set<const TParsedAccount*> seen;
  for (const std::string& path : inputs) {
    try {
      const runtime::TLineList lines = runtime::LoadLineListFromFile(path, runtime::AnsiCodePage);
      TParserHelper::GetImportTransactions(
          accounts, lines.Lines, runtime::Utf8ToUtf16(path), u"m/d/y", [](int, int) { return true; },
          [&](std::unique_ptr<TParsedTransaction> t) {
            if (!t) return;
            if (const TParsedAccount* a = t->Account(); a && seen.insert(a).second) order.push_back(a);
            transactions.push_back(std::move(t));
          },
          nullptr, nullptr, [] {}, u"", dates);
    } catch (const runtime::EFileError& e) {
      std::fprintf(stderr, "statement-write: cannot read %s\n", e.what());
      return 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "statement-write: %s: %s\n", path.c_str(), e.what());
      return 1;
    }
  }

  std::vector<std::u16string> lines;
  std::string bytes;
  if (format == "ofx") {
    TOFXWriter writer(ofxSettings);
    writer.AddOFXDocument(lines, order);
    bytes = writer.EncodeLines(lines);
  } else {
    TQIFWriterSettings qifSettings;
    TQIFWriter writer(qifSettings);
    writer.AddQIFDocument(lines, order, false, 2, 4, false, qifTarget);
    bytes = TQIFWriter::EncodeLines(lines);
  }
  try {
    runtime::WriteFileAtomically(out, bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "statement-write: cannot write %s\n", e.what());
    return 1;
  }
  return 0;
}
