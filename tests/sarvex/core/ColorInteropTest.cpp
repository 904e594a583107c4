// Tinted theme and RGB colours resolved here and by LibreOffice, which computes the same thing
// when it reads an XLSX fill: both must give the same RGB.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sstream>

#include "TestTempDir.h"
#include "sarvex/core/FakeWorkbook.h"
#include "MissingRequirement.h"

using namespace sarvex;
using morvaine::test::ReadAll;
using morvaine::test::TTempDir;

namespace {

// Hands back the raw status from std::system. The tests only compare it with 0, which means
// success.
int Shell(const std::string& command) { return std::system(command.c_str()); }
// Single quotes keep a path with spaces together as one shell word.
std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A negative Theme makes both the Python script and the C++ side take Rgb; otherwise Rgb is
// ignored.
struct TTintCase {
  int Theme; // -1 for an RGB colour
  uint32_t Rgb;
  double Tint;
};

// Fills in column A of one row per case; tints as the spreadsheet program writes them.
const TTintCase Cases[] = {
    {4, 0, 0.3999755851924192},  {4, 0, -0.249977111117893},  {0, 0, -0.1499984740745262},
    {1, 0, 0.499984740745262},   {5, 0, 0.5999938962981048},  {8, 0, -0.4999847407452621},
    {9, 0, 0.7999816888943144},  {3, 0, 0.3},                  {2, 0, -0.8999908444471572},
    {6, 0, 0.5},                 {7, 0, -0.1},                 {-1, 0x4472C4, 0.5},
    {-1, 0x000000, 0.5},         {-1, 0x123456, -0.3},         {-1, 0xED7D31, 0.25},
    {-1, 0x00FF80, -0.75},
};

// Writes the workbook with openpyxl (whose theme is the one below).
constexpr const char* MakeScript = R"PY(
import sys, openpyxl
from openpyxl.styles import PatternFill
from openpyxl.styles.colors import Color
wb = openpyxl.Workbook(); ws = wb.active
for r, line in enumerate(open(sys.argv[1]).read().split(), start=1):
    theme, rgb, tint = line.split(',')
    colour = Color(theme=int(theme), tint=float(tint)) if int(theme) >= 0 else Color(rgb='FF' + rgb, tint=float(tint))
    ws.cell(row=r, column=1, value='x').fill = PatternFill('solid', fgColor=colour)
wb.save(sys.argv[2])
)PY";

// Prints the background colour of column A, one row a line, from LibreOffice's flat ODS copy.
constexpr const char* ReadScript = R"PY(
import sys, xml.etree.ElementTree as ET
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
S = '{urn:oasis:names:tc:opendocument:xmlns:style:1.0}'
FO = '{urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0}'
root = ET.parse(sys.argv[1]).getroot()
bg = {}
for st in root.iter(S + 'style'):
    for p in st.findall(S + 'table-cell-properties'):
        if p.get(FO + 'background-color'): bg[st.get(S + 'name')] = p.get(FO + 'background-color')
for row in root.iter(T + 'table-row'):
    cell = row.find(T + 'table-cell')
    if cell is not None and cell.get(T + 'style-name') in bg: print(bg[cell.get(T + 'style-name')][1:].upper())
)PY";

// The colour scheme openpyxl writes into a new workbook.
constexpr uint32_t OpenpyxlScheme[] = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
                                       0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};

} // namespace

TEST(ColorInterop, TintsResolveAsLibreOfficeResolvesThem) {
  // Both tools are probed before any work, with their output discarded, so a machine without them
  // skips the test instead of failing it.
  if (Shell("/usr/bin/python3 -c 'import openpyxl' > /dev/null 2>&1") != 0) MORVAINE_SKIP_MISSING() << "openpyxl is not installed";
  if (Shell("command -v libreoffice > /dev/null 2>&1") != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  TTempDir dir;
  std::ostringstream cases;
  for (const TTintCase& c : Cases) {
    char line[64];
    // 17 significant digits bring a double back unchanged, so Python tints with exactly the value
    // used here. The line must contain no spaces, because the script splits its input on
    // whitespace.
    std::snprintf(line, sizeof line, "%d,%06X,%.17g\n", c.Theme, c.Rgb, c.Tint);
    cases << line;
  }
  dir.Write("cases.txt", cases.str());
  dir.Write("make.py", MakeScript);
  dir.Write("read.py", ReadScript);
  // Each step needs the file of the one before: the case list becomes t.xlsx, then t.fods, then
  // lo-colours.txt. Case i lands in row i + 1, and that order is what ties the results back to
  // Cases.
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(dir.Path / "make.py") + " " + Quoted(dir.Path / "cases.txt") + " " +
                  Quoted(dir.Path / "t.xlsx")),
            0);
  // Changing directory first makes the relative names t.xlsx and lo.txt resolve in the temporary
  // folder. The separate profile keeps the run apart from the user's own LibreOffice settings and
  // from an instance already open.
  ASSERT_EQ(Shell("cd " + Quoted(dir.Path) + " && libreoffice --headless -env:UserInstallation=file://" +
                  (dir.Path / "profile").string() + " --convert-to fods t.xlsx > lo.txt 2>&1"),
            0)
      << ReadAll(dir.Path / "lo.txt");
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(dir.Path / "read.py") + " " + Quoted(dir.Path / "t.fods") + " > " +
                  Quoted(dir.Path / "lo-colours.txt")),
            0);

  sarvex::test::TFakeWorkbook wb;
  // The fake workbook must carry the same scheme as the file, or theme cases would start from
  // different base colours. The OR makes each entry opaque.
  for (size_t i = 0; i < 12; ++i)
    wb.Theme[i] = TDrawingColor::FromColor(TUIColor::FromArgb(0xFF000000u | OpenpyxlScheme[i]));
  std::istringstream lo(ReadAll(dir.Path / "lo-colours.txt"));
  int exact = 0;
  for (const TTintCase& c : Cases) {
    std::string theirs;
    // Read in step with Cases. The script prints nothing for a cell without a background, so a
    // lost row shifts the later ones and leaves the list too short, which stops the test here.
    ASSERT_TRUE(lo >> theirs) << &c - Cases;
    const TExcelColor colour = c.Theme >= 0 ? TExcelColor::FromTheme(static_cast<TThemeColor>(c.Theme), c.Tint)
                                            : TExcelColor::FromArgb(int64_t(0xFF000000u | c.Rgb), c.Tint);
    const TUIColor ours = colour.ToColor(&wb);
    const uint32_t other = static_cast<uint32_t>(std::stoul(theirs, nullptr, 16));
    // Both rebuild the colour from HSL with their own rounding, so a channel may differ by one
    // step (4472C4 lightened by 0.5 is A2B8E2 here and A2B9E2 there); nothing more.
    const int dr = ours.R() - int(other >> 16 & 0xFF), dg = ours.G() - int(other >> 8 & 0xFF), db = ours.B() - int(other & 0xFF);
    EXPECT_TRUE(std::abs(dr) <= 1 && std::abs(dg) <= 1 && std::abs(db) <= 1)
        << "case " << &c - Cases << ": " << std::hex << (ours.ToArgb() & 0xFFFFFF) << " vs " << theirs;
    exact += dr == 0 && dg == 0 && db == 0;
  }
  // There are 16 cases, so at most two may be off by a step. The tolerance alone would let a small
  // drift in every case pass.
  EXPECT_GE(exact, 14);
}

TEST(ColorInterop, DefaultPaletteAgreesWithOpenpyxlAndXlrd) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl, xlrd' > /dev/null 2>&1") != 0)
    MORVAINE_SKIP_MISSING() << "openpyxl or xlrd is not installed";
  TTempDir dir;
  // The script first asserts that openpyxl and xlrd agree on entries 8 to 63, packing each xlrd
  // triple into one number. It then prints those 56 colours on one line, cutting off the two alpha
  // digits.
  const std::string script = "from openpyxl.styles.colors import COLOR_INDEX\n"
                             "import xlrd.formatting as f\n"
                             "assert [int(c, 16) for c in COLOR_INDEX[8:64]] == "
                             "[r << 16 | g << 8 | b for r, g, b in f.excel_default_palette_b8]\n"
                             "print(' '.join(c[2:] for c in COLOR_INDEX[8:64]))\n";
  dir.Write("palette.py", script);
  // A failed Python assertion gives a non-zero exit status. Its traceback goes to out.txt as well,
  // so the failure message can show it.
  ASSERT_EQ(Shell("/usr/bin/python3 " + Quoted(dir.Path / "palette.py") + " > " + Quoted(dir.Path / "out.txt") + " 2>&1"), 0)
      << ReadAll(dir.Path / "out.txt");
  std::string expected;
  // Builds the same line from our palette: six upper-case hex digits per colour, single spaces
  // between them, and the newline that print adds. A different number of entries would also show
  // up as a mismatch.
  for (uint32_t rgb : DefaultColorPalette) {
    char entry[8];
    std::snprintf(entry, sizeof entry, "%06X", rgb);
    expected += (expected.empty() ? "" : " ") + std::string(entry);
  }
  EXPECT_EQ(ReadAll(dir.Path / "out.txt"), expected + "\n");
}
