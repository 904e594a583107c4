// Writes the fuzz inputs too large to keep in the repository, made by the benchmarks' statement
// generator (deterministic): OUT/seeds/<harness> holds large seeds (hundreds of kilobytes, so that
// mutations reach sizes where cost grows), OUT/regressions/<harness> the statements that once
// timed out the harnesses (a 30,000-transaction OFX and a 60,000-transaction QIF) and the ones
// whose field longer than a statement field can be once ended them with the reader's refusal.
#include "StatementGenerator.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using morvaine::bench::TStatementForm;
using morvaine::bench::TStatementGenerator;

// With whole set, the text is shaped so that the harness reads it to its end: the OFX harness stops
// early on an odd first byte, the QIF harness on a size divisible by 3.
bool Write(const std::filesystem::path& path, TStatementForm form, int count, uint32_t seed, bool whole = false) {
  std::filesystem::create_directories(path.parent_path());
  std::string text = TStatementGenerator(seed).Generate(form, count);
  if (whole && form == TStatementForm::Qif && text.size() % 3 == 0) text += "\n";
  if (whole && form != TStatementForm::Qif && (static_cast<unsigned char>(text[0]) & 1)) text = "\n" + text;
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const bool ok = Write(out / "seeds/fuzz_ofx/large-sgml-1500.ofx", TStatementForm::OfxSgml, 1500, 1) &&
                  Write(out / "seeds/fuzz_ofx/large-xml-1000.ofx", TStatementForm::OfxXml, 1000, 2) &&
                  Write(out / "seeds/fuzz_qif/large-3000.qif", TStatementForm::Qif, 3000, 3) &&
                  Write(out / "regressions/fuzz_ofx/timeout-30000.ofx", TStatementForm::OfxSgml, 30000, 4, true) &&
                  Write(out / "regressions/fuzz_qif/timeout-60000.qif", TStatementForm::Qif, 60000, 5, true) &&
                  WriteText(out / "regressions/fuzz_ofx/long-field.ofx",
                            "\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST><STMTTRN><TRNAMT>1<NAME>" +
                                std::string(40000, 'N') + "\n</STMTTRN></BANKTRANLIST></STMTRS>\n") &&
                  WriteText(out / "regressions/fuzz_qif/long-line.qif",
                            "!Type:Bank\nD1/2/2024\nT1\nP" + std::string(40000, 'P') + "\n^\n");
  return ok ? 0 : 1;
}
