// xls-resave [--password P] IN OUT: opens the workbook IN (with the open password P when it is
// encrypted) and saves it as OUT in the format OUT's extension names: ".xls" or ".xlsx" (in any
// case); any other extension is refused before IN is read. The save's clock is fixed
// (2000-01-01 00:00 UTC), so the same input always gives the same bytes.
// The save goes through the library's own file save: the whole file is written beside OUT and
// renamed over it, so a failed save leaves a previous OUT as it was.
// Exits with 1 and a one-line message naming the file and the reason when it fails (the system's
// reason for a file that cannot be read or written, else the library's message); 2 for bad usage.
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/XlsxReaderFactory.h"
#include "sarvex/chart/XlsxWriterFactory.h"
#include "sarvex/core/Protection.h"
#include "sarvex/drawing/Drawing.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

using namespace sarvex;

namespace {

// 2000-01-01 as a date-time serial of the 1900 system.
constexpr double FixedSaveTime = 36526.0;

std::string OneLine(std::string text) {
  for (char& ch : text)
    if (ch == '\n' || ch == '\r') ch = ' ';
  return text;
}

int Usage() {
  std::fprintf(stderr, "usage: xls-resave [--password P] IN OUT\n");
  return 2;
}

int Fail(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "xls-resave: %s: %s\n", path.c_str(), OneLine(reason).c_str());
  return 1;
}

// The save format OUT's extension names; Automatic for none the tool writes.
TFileFormats OutputFormat(const std::string& path) {
  const size_t slash = path.rfind('/'), dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return TFileFormats::Automatic;
  std::string ext = path.substr(dot);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (ext == ".xls") return TFileFormats::Xls;
  if (ext == ".xlsx") return TFileFormats::Xlsx;
  return TFileFormats::Automatic;
}

// Runs one step; a failure is reported against path. The system's reason of a file error is
// given without the path it already carries.
template <class TStep>
bool Step(const std::string& path, TStep step, int& status) {
  try {
    step();
    return true;
  } catch (const morvaine::runtime::EFileError& e) {
    status = Fail(path, e.Reason());
  } catch (const std::exception& e) {
    status = Fail(path, e.what());
  }
  return false;
}

} // namespace

int main(int argc, char** argv) {
  std::u16string password;
  int arg = 1;
  if (arg < argc && std::string_view(argv[arg]) == "--password") {
    if (arg + 1 >= argc) return Usage();
    password = morvaine::runtime::Utf8ToUtf16(argv[arg + 1]);
    arg += 2;
  }
  if (argc - arg != 2) return Usage();
  const std::string inPath = argv[arg], outPath = argv[arg + 1];
  const TFileFormats format = OutputFormat(outPath);
  if (format == TFileFormats::Automatic)
    return Fail(outPath, "cannot save in this format: the output name must end in .xls or .xlsx");

  TXlsFile xls;
  xls.UtcNow = [] { return FixedSaveTime; };
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.AllowOverwrite = true;
  // Given only when the file asks for one, so a file in the clear is not saved encrypted.
  if (!password.empty())
    xls.Protection().OnPassword = [&password](TSarvexObject*, TOnPasswordEventArgs& e) { e.Password = password; };
  int status = 0;
  if (!Step(inPath, [&] { xls.Open(morvaine::runtime::Utf8ToUtf16(inPath)); }, status)) return status;
  if (!Step(outPath, [&] { xls.Save(morvaine::runtime::Utf8ToUtf16(outPath), format, u','); }, status)) return status;
  return 0;
}
