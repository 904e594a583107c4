// The sheet background picture in XLSX packages: the "picture" element and its image part read
// into the model, written from it (an XLS bitmap as PNG), and broken references.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SheetPartPackage.h"
#include "XlsxBytes.h"
#include "ShellRun.h"
#include "../core/ErrorOf.h"
#include "MissingRequirement.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/styles/ImageCodec.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/PackageWriter.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxBackgroundTest {

using namespace sarvex;
using sarvex::test::ErrorOf;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

void Part(TPackageWriter& p, std::u16string_view name, std::u16string_view type, const std::string& bytes) {
  auto part = p.CreatePart(name, type);
  part->GetStream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// An opaque PNG, its pixels counting up.
Bytes Png(int64_t width, int64_t height) {
  TDecodedImage image{width, height, {}};
  for (int64_t i = 0; i < width * height; ++i)
    image.Rgba.insert(image.Rgba.end(), {static_cast<uint8_t>(i * 40), static_cast<uint8_t>(i * 7), 0x90, 0xFF});
  return BuiltInImageCodec().EncodePng(image);
}

// A one-sheet package whose sheet holds `picture` with rId7; withImage relates rId7 to the image
// part holding image.
Bytes Package(bool withImage, const Bytes& image) {
  const TOpenXmlNamespaces& ns = TOpenXmlNamespaces::GetNamespaces(false);
  TMemoryStream s;
  {
    TPackageWriter p(s);
    sarvex::test::OneSheetWorkbook(p, "<worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs +
             "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><picture r:id=\"rId7\"/></worksheet>");
    if (withImage) {
      Part(p, u"/xl/media/bg.png", u"image/png", std::string(image.begin(), image.end()));
      p.CreateRelationship(u"/xl/worksheets/sheet1.xml", u"../media/bg.png", 0, ns.ImageRelType, u"rId7");
    }
    p.Close();
  }
  return {s.Memory().begin(), s.Memory().end()};
}

void Prepare(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
}

using sarvex::test::Saved;

// Opens through the built-in package reader and writer, as Prepare sets them.
void OpenBytes(TXlsFile& xls, const Bytes& bytes) { sarvex::test::Open(xls, bytes); }

} // namespace

TEST(XlsxBackgroundTest, PicturePartIsReadAndWrittenBack) {
  const Bytes png = Png(5, 3);
  TXlsFile xls;
  Prepare(xls);
  OpenBytes(xls, Package(true, png));
  EXPECT_EQ(xls.GetSheetBackground(), png);

  // Written back as the same picture, and read again.
  const Bytes saved = Saved(xls, TFileFormats::Xlsx);
  TXlsFile back;
  Prepare(back);
  OpenBytes(back, saved);
  EXPECT_EQ(back.GetSheetBackground(), png);

  // Through XLS the picture becomes a bitmap, and back in a package a PNG of the same pixels.
  TXlsFile viaXls;
  Prepare(viaXls);
  OpenBytes(viaXls, Saved(xls, TFileFormats::Xls));
  OpenBytes(back, Saved(viaXls, TFileFormats::Xlsx));
  const Bytes again = back.GetSheetBackground();
  EXPECT_EQ(TImageUtils::GetImageType(again), TXlsImgType::Png);
  TDecodedImage a, b;
  ASSERT_TRUE(BuiltInImageCodec().Decode(again, MaxDecodedPixels, a));
  ASSERT_TRUE(BuiltInImageCodec().Decode(png, MaxDecodedPixels, b));
  EXPECT_EQ(a.Rgba, b.Rgba);
}

TEST(XlsxBackgroundTest, SavedPackageHoldsTheElementAndTheImagePart) {
  if (morvaine::test::Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(2);
  xls.SetCellValue(1, 1, TCellValue(1.0), -1);
  xls.Set_ActiveSheet(2);
  xls.SetSheetBackground(Png(4, 4));
  morvaine::test::TTempDir dir;
  const std::string path = (dir.Path / "bg.xlsx").string();
  xls.Save(morvaine::runtime::Utf8ToUtf16(path), TFileFormats::Xlsx, u',');
  // The second sheet names its image part, of the PNG content type; openpyxl reads the package.
  const std::string script =
      "import zipfile, re, openpyxl, sys\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "sheet = z.read('xl/worksheets/sheet2.xml').decode()\n"
      "rid = re.search(r'<picture r:id=\"(\\w+)\"', sheet).group(1)\n"
      "rels = z.read('xl/worksheets/_rels/sheet2.xml.rels').decode()\n"
      "target = re.search(r'Id=\"' + rid + r'\"[^>]*Target=\"([^\"]+)\"|Target=\"([^\"]+)\"[^>]*Id=\"' + rid + '\"', rels)\n"
      "name = 'xl/' + (target.group(1) or target.group(2)).replace('../', '')\n"
      "types = z.read('[Content_Types].xml').decode()\n"
      "print(name, z.read(name)[:4] == b'\\x89PNG', 'image/png' in types, '<picture' in z.read('xl/worksheets/sheet1.xml').decode())\n"
      "openpyxl.load_workbook(sys.argv[1])\n";
  std::ofstream(dir.Path / "check.py") << script;
  const morvaine::test::TRun run = morvaine::test::Shell(
      "/usr/bin/python3 " + (dir.Path / "check.py").string() + " " + path, morvaine::test::TStderr::Merge);
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "xl/media/background1.png True True False\n");
}

TEST(XlsxBackgroundTest, BrokenReferencesAreClearErrors) {
  // A relationship id the sheet part does not have is a missing part.
  {
    TXlsFile xls;
    Prepare(xls);
    EXPECT_NE(ErrorOf([&] { OpenBytes(xls, Package(false, {})); }).find(u"doesn't contain the part"),
              std::u16string::npos);
  }
  // An image part of a kind Sarvex does not know loads, and every save names it.
  TXlsFile xls;
  Prepare(xls);
  OpenBytes(xls, Package(true, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}));
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(1, 1, xf).Value, 1.0);
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx})
    EXPECT_NE(ErrorOf([&] { Saved(xls, format); }).find(u"background picture"), std::u16string::npos);
}

} // namespace file_XlsxBackgroundTest
