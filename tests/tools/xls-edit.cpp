// xls-edit IN OUT [--from FILE] OP...: opens the workbook IN, applies the operations in order
// through the workbook object and saves the result as OUT in the format OUT's extension names
// (".xls" or ".xlsx", in any case). Sheets, rows and columns are numbered as the workbook API
// numbers them (from 1; a break at row r lies between rows r and r + 1). The operations:
//   active:N                     makes sheet N the active sheet
//   copy-sheets:FROM,BEFORE,COUNT inserts COUNT copies of sheet FROM before sheet BEFORE (of the
//                                --from workbook when given, else of IN; FROM 0: empty sheets)
//   copy-sheet-list:BEFORE,S1,S2... inserts copies of the listed sheets of the --from workbook
//   delete-sheet:COUNT           deletes COUNT sheets from the active one on
//   clear-sheet                  empties the active sheet
//   rename:TEXT                  renames the active sheet
//   visible:hidden|veryhidden|visible
//   zoom:N                       the active sheet's zoom in percent
//   gridlines:0|1                shows or hides the active sheet's grid lines
//   hbreak:ROW, vbreak:COL       a manual page break on the active sheet
//   landscape:0|1                the active sheet's print orientation
//   recalc                       recalculates the workbook
// The save's clock is fixed (2000-01-01 00:00 UTC). Exits with 1 and a one-line message naming the
// operation (or the file) and the reason when the library refuses it; nothing is saved then. 2 for
// bad usage or an operation it does not know. After a save, each member the target format has no
// place for is printed on standard error as one line "left out: ITEM on sheet "NAME" (REASON)", and
// the exit status stays 0.
#include "LeftOutLines.h"
#include "OutputFormat.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/BoundSheetRecord.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace sarvex;

namespace {

constexpr double FixedSaveTime = 36526.0;

std::string OneLine(std::string text) {
  for (char& ch : text)
    if (ch == '\n' || ch == '\r') ch = ' ';
  return text;
}

int Usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "xls-edit: %s\n", why.c_str());
  std::fprintf(stderr, "usage: xls-edit IN OUT [--from FILE] OP...\n");
  return 2;
}

void Prepare(TXlsFile& xls) {
  xls.UtcNow = [] { return FixedSaveTime; };
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.AllowOverwrite = true;
}

// Whole decimal numbers separated by commas; false for anything else.
bool Numbers(std::string_view text, std::vector<int32_t>& out) {
  out.clear();
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return false;
    out.push_back(value);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// The action of one operation; empty when the text is not one (why says what is wrong).
std::function<void()> Parse(const std::string& op, TXlsFile& xls, TXlsFile* from, std::string& why) {
  const size_t colon = op.find(':');
  const std::string name = op.substr(0, colon);
  const std::string arg = colon == std::string::npos ? std::string() : op.substr(colon + 1);
  std::vector<int32_t> n;
  const bool numbers = Numbers(arg, n);
  const auto count = [&](size_t k) { return numbers && n.size() == k; };
  const auto flag = [&] { return arg == "0" || arg == "1"; };
  if (name == "active" && count(1)) return [&xls, v = n[0]] { xls.Set_ActiveSheet(v); };
  if (name == "copy-sheets" && count(3))
    return [&xls, from, n] { xls.InsertAndCopySheets(n[0], n[1], n[2], from); };
  if (name == "copy-sheet-list" && numbers && n.size() >= 2) {
    if (!from) {
      why = op + ": needs --from FILE";
      return {};
    }
    return [&xls, from, n] {
      xls.InsertAndCopySheets(std::span<const int32_t>(n).subspan(1), n[0], from);
    };
  }
  if (name == "delete-sheet" && count(1)) return [&xls, v = n[0]] { xls.DeleteSheet(v); };
  if (op == "clear-sheet") return [&xls] { xls.ClearSheet(); };
  if (name == "rename" && colon != std::string::npos)
    return [&xls, text = morvaine::runtime::Utf8ToUtf16(arg)] { xls.Set_SheetName(text); };
  if (name == "visible") {
    const TXlsSheetVisible v = arg == "hidden"       ? TXlsSheetVisible::Hidden
                               : arg == "veryhidden" ? TXlsSheetVisible::VeryHidden
                                                     : TXlsSheetVisible::Visible;
    if (arg == "hidden" || arg == "veryhidden" || arg == "visible") return [&xls, v] { xls.Set_SheetVisible(v); };
  }
  if (name == "zoom" && count(1)) return [&xls, v = n[0]] { xls.Set_SheetZoom(v); };
  if (name == "gridlines" && flag()) return [&xls, v = arg == "1"] { xls.Set_ShowGridLines(v); };
  if (name == "hbreak" && count(1)) return [&xls, v = n[0]] { xls.InsertHPageBreak(v, false); };
  if (name == "vbreak" && count(1)) return [&xls, v = n[0]] { xls.InsertVPageBreak(v, false); };
  if (name == "landscape" && flag()) return [&xls, v = arg == "1"] { xls.Set_PrintLandscape(v); };
  if (op == "recalc") return [&xls] { xls.Recalc(); };
  why = "unknown operation: " + op;
  return {};
}

// Runs one step; a failure is reported against what it names.
bool Step(const std::string& what, const std::function<void()>& step, int& status) {
  try {
    step();
    return true;
  } catch (const morvaine::runtime::EFileError& e) {
    std::fprintf(stderr, "xls-edit: %s: %s\n", what.c_str(), OneLine(e.Reason()).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xls-edit: %s: %s\n", what.c_str(), OneLine(e.what()).c_str());
  }
  status = 1;
  return false;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage("");
  const std::string inPath = argv[1], outPath = argv[2];
  int arg = 3;
  std::string fromPath;
  if (arg < argc && std::string_view(argv[arg]) == "--from") {
    if (arg + 1 >= argc) return Usage("--from needs a file");
    fromPath = argv[arg + 1];
    arg += 2;
  }
  const TFileFormats format = morvaine::test::OutputFormat(outPath);
  if (format == TFileFormats::Automatic || format == TFileFormats::Pxl)
    return Usage(outPath + ": the output name must end in .xls or .xlsx");

  TXlsFile xls;
  Prepare(xls);
  std::unique_ptr<TXlsFile> from;
  if (!fromPath.empty()) {
    from = std::make_unique<TXlsFile>();
    Prepare(*from);
  }
  // Every operation is read before a file is.
  std::vector<std::pair<std::string, std::function<void()>>> steps;
  for (; arg < argc; ++arg) {
    std::string why;
    std::function<void()> action = Parse(argv[arg], xls, from.get(), why);
    if (!action) return Usage(why);
    steps.emplace_back(argv[arg], std::move(action));
  }
  int status = 0;
  if (!Step(inPath, [&] { xls.Open(morvaine::runtime::Utf8ToUtf16(inPath)); }, status)) return status;
  if (from && !Step(fromPath, [&] { from->Open(morvaine::runtime::Utf8ToUtf16(fromPath)); }, status)) return status;
  for (const auto& [op, action] : steps)
    if (!Step(op, action, status)) return status;
  morvaine::test::TLeftOutLines leftOut;
  {
    TSarvexTrace::TListenerScope scope(leftOut);
    if (!Step(outPath, [&] { xls.Save(morvaine::runtime::Utf8ToUtf16(outPath), format, u','); }, status))
      return status;
  }
  leftOut.Print();
  return 0;
}
