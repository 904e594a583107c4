// xlsx-styles-dump FILE: the fonts of the styles part and the string items of the shared-strings
// part, one line each:
//   font N: NAME|SIZE20|FLAGS|UNDERLINE|FAMILY|CHARSET|SCHEME|COLOR
//   fill N: PATTERN|FG|BG   or   fill N: gradient linear DEGREE|POS:COLOR ...
//                                fill N: gradient path TOP LEFT BOTTOM RIGHT|POS:COLOR ...
//   border N: DIAGONAL|left STYLE COLOR|right ...|top ...|bottom ...|diagonal ...
//   si N: TEXT
//   run N P: NAME|SIZE20|FLAGS|UNDERLINE|FAMILY|CHARSET|SCHEME|COLOR   (P: first character)
// FLAGS are the letters of bold, italic, strike, outline, shadow, condense, extend, superscript,
// subscript that are set (b i s o h c e p u), "-" when none. COLOR is auto, rgb:AARRGGBB,
// theme:N or indexed:N, with ~TINT when the tint is not 0. Text is printable ASCII with every
// other UTF-16 code unit (and "\") as \uXXXX. Exits with 1 and a message when the file fails.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxFillReaderWriter.h"
#include "ColorText.h"
#include "sarvex/xlsx/XlsxFontReaderWriter.h"
#include "sarvex/xlsx/xSSTRecord.h"

using namespace sarvex;

namespace {

std::string Escaped(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != u'\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

using morvaine::test::ColorText;

std::string FontText(const TVevFont& f) {
  static const std::pair<TVevFontStyles, char> flags[] = {
      {TVevFontStyles::Bold, 'b'},      {TVevFontStyles::Italic, 'i'},   {TVevFontStyles::StrikeOut, 's'},
      {TVevFontStyles::Outline, 'o'},   {TVevFontStyles::Shadow, 'h'},   {TVevFontStyles::Condense, 'c'},
      {TVevFontStyles::Extend, 'e'},    {TVevFontStyles::Superscript, 'p'}, {TVevFontStyles::Subscript, 'u'}};
  std::string fl;
  for (const auto& [flag, letter] : flags)
    if (HasStyles(f.Style, flag)) fl += letter;
  if (fl.empty()) fl = "-";
  static const char* underline[] = {"none", "single", "double", "singleAccounting", "doubleAccounting"};
  static const char* scheme[] = {"none", "minor", "major"};
  return Escaped(f.Name) + "|" + std::to_string(f.Size20) + "|" + fl + "|" +
         underline[static_cast<int>(f.Underline)] + "|" + std::to_string(f.Family) + "|" +
         std::to_string(f.CharSet) + "|" + scheme[static_cast<int>(f.Scheme)] + "|" + ColorText(f.Color);
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string FillText(const TVevFillPattern& f) {
  const IExcelGradient* g = f.Get_Gradient();
  if (!g) {
    return std::string(Escaped(TXlsxFillReaderWriter::GetStyleString(f.Pattern))) + "|" + ColorText(f.FgColor) + "|" +
           ColorText(f.BgColor);
  }
  std::string s = "gradient ";
  if (const auto* r = dynamic_cast<const TExcelRectangularGradient*>(g))
    s += "path " + Number(r->Top()) + " " + Number(r->Left()) + " " + Number(r->Bottom()) + " " + Number(r->Right());
  else if (const auto* l = dynamic_cast<const TExcelLinearGradient*>(g))
    s += "linear " + Number(l->RotationAngle);
  s += "|";
  for (const auto& stop : g->Stops()) s += Number(stop.Position()) + ":" + ColorText(stop.Color) + " ";
  return s;
}

std::string BorderText(const TVevBorders& b) {
  static const char* diagonal[] = {"none", "down", "up", "both"};
  std::string s = diagonal[static_cast<int>(b.DiagonalStyle)];
  const std::pair<const char*, const TVevOneBorder*> sides[] = {
      {"left", &b.Left}, {"right", &b.Right}, {"top", &b.Top}, {"bottom", &b.Bottom}, {"diagonal", &b.Diagonal}};
  for (const auto& [name, side] : sides)
    s += std::string("|") + name + " " + Escaped(TXlsxBorderReaderWriter::GetBorderString(side->Style)) + " " +
         ColorText(side->Color);
  return s;
}

// Calls item for each child of the root's child named listName.
template <class F>
void EachInList(TOpenXmlReader& r, std::u16string_view listName, F item) {
  if (!r.NextTag()) return;
  const std::u16string root = r.RecordRawName();
  if (r.IsSimpleTag()) return;
  r.NextTag();
  while (!r.AtEndElement(root)) {
    if (listName.empty() || r.RecordName() == listName) {
      const std::u16string list = listName.empty() ? root : r.RecordRawName();
      if (listName.empty()) {
        item();
        continue;
      }
      if (r.IsSimpleTag()) {
        r.NextTag();
        continue;
      }
      r.NextTag();
      while (!r.AtEndElement(list)) item();
    } else {
      r.FinishTagAndIgnoreChildren();
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xlsx-styles-dump FILE\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    morvaine::runtime::TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    bool strict = false;
    TOpenXmlReader r(s, true, nullptr, morvaine::runtime::Utf8ToUtf16(argv[1]), 0, true, true, strict);
    if (r.NotAPackage()) throw std::runtime_error("not a package");
    int n = 0;
    r.SelectStyles();
    EachInList(r, u"fonts", [&] {
      if (r.RecordName() != u"font") {
        r.FinishTagAndIgnoreChildren();
        return;
      }
      TVevFont font = TVevFont::Create();
      TVevApplyFont inactive = TVevApplyFont::Null();
      TXlsxFontReaderWriter::ReadFont(r, font, inactive);
      std::printf("font %d: %s\n", n++, FontText(font).c_str());
    });
    n = 0;
    r.SelectStyles();
    EachInList(r, u"fills", [&] {
      if (r.RecordName() != u"fill") {
        r.FinishTagAndIgnoreChildren();
        return;
      }
      TVevFillPattern fill;
      TCondFmtApplyFill flags;
      TXlsxFillReaderWriter::LoadFromXml(r, false, flags, fill);
      std::printf("fill %d: %s\n", n++, FillText(fill).c_str());
    });
    n = 0;
    r.SelectStyles();
    EachInList(r, u"borders", [&] {
      if (r.RecordName() != u"border") {
        r.FinishTagAndIgnoreChildren();
        return;
      }
      TVevBorders borders;
      TVevApplyBorders flags = TVevApplyBorders::Null();
      TXlsxBorderReaderWriter::LoadFromXml(r, flags, nullptr, borders);
      std::printf("border %d: %s\n", n++, BorderText(borders).c_str());
    });
    n = 0;
    r.SelectSST();
    EachInList(r, u"", [&] {
      if (r.RecordName() != u"si") {
        r.FinishTagAndIgnoreChildren();
        return;
      }
      const auto item = TxSSTRecord::LoadFromXml(r);
      std::printf("si %d: %s\n", n, Escaped(item->Text).c_str());
      for (const auto& run : item->Runs) std::printf("run %d %d: %s\n", n, run.FirstChar, FontText(run.Font).c_str());
      ++n;
    });
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
  return 0;
}
