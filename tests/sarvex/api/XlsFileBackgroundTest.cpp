// The background picture of the active sheet through the workbook object: set, read, removed,
// saved in both formats, refused by a save that cannot convert it, and shown by other readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "../core/ErrorOf.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/styles/ImageCodec.h"

using namespace sarvex;
using sarvex::test::ErrorOf;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

Bytes Png(int64_t width, int64_t height) {
  TDecodedImage image{width, height, {}};
  for (int64_t i = 0; i < width * height; ++i)
    image.Rgba.insert(image.Rgba.end(), {static_cast<uint8_t>(i * 30), 0x40, static_cast<uint8_t>(255 - i), 0xFF});
  return BuiltInImageCodec().EncodePng(image);
}

// A placeable-header-free EMF: no codec decodes it.
Bytes Emf() {
  Bytes emf(88, 0);
  emf[0] = 1, emf[40] = ' ', emf[41] = 'E', emf[42] = 'M', emf[43] = 'F';
  return emf;
}

void Prepare(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
}

Bytes PixelsOf(const Bytes& picture) {
  TDecodedImage image;
  EXPECT_TRUE(BuiltInImageCodec().Decode(picture, MaxDecodedPixels, image));
  return image.Rgba;
}

} // namespace

TEST(XlsFileBackgroundTest, SetReadAndRemoved) {
  TXlsFile closed;
  EXPECT_EQ(ErrorOf([&] { closed.GetSheetBackground(); }), u"There is no open file.");

  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(2);
  EXPECT_TRUE(xls.GetSheetBackground().empty());
  const Bytes png = Png(3, 2);
  xls.SetSheetBackground(png);
  EXPECT_EQ(xls.GetSheetBackground(), png);
  xls.Set_ActiveSheet(2);
  EXPECT_TRUE(xls.GetSheetBackground().empty());
  xls.Set_ActiveSheet(1);
  xls.SetSheetBackground({});
  EXPECT_TRUE(xls.GetSheetBackground().empty());

  // Saved as XLS the picture becomes a bitmap of the same pixels; as XLSX it stays as given.
  xls.SetSheetBackground(png);
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TMemoryStream out;
    xls.Save(out, format);
    TXlsFile back;
    Prepare(back);
    const Bytes bytes(out.Memory().begin(), out.Memory().end());
    TReadOnlyMemoryStream in(bytes);
    back.Open(in);
    const Bytes picture = back.GetSheetBackground();
    EXPECT_EQ(TImageUtils::GetImageType(picture), format == TFileFormats::Xls ? TXlsImgType::Bmp : TXlsImgType::Png);
    EXPECT_EQ(PixelsOf(picture), PixelsOf(png));
    // What the getter gives can be set again.
    back.SetSheetBackground(picture);
    EXPECT_EQ(PixelsOf(back.GetSheetBackground()), PixelsOf(png));
  }
}

TEST(XlsFileBackgroundTest, PictureThatCannotBeConvertedRefusesTheSaveBeforeWriting) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.SetSheetBackground(Emf());
  // XLS stores bitmaps only: the save names the member and writes nothing.
  TMemoryStream out;
  const std::u16string message = ErrorOf([&] { xls.Save(out, TFileFormats::Xls); });
  EXPECT_NE(message.find(u"background picture"), std::u16string::npos);
  EXPECT_NE(message.find(u"Sheet1"), std::u16string::npos);
  EXPECT_EQ(out.Size(), 0);
  // A package stores the picture as it is.
  TMemoryStream xlsx;
  xls.Save(xlsx, TFileFormats::Xlsx);
  TXlsFile back;
  Prepare(back);
  const Bytes bytes(xlsx.Memory().begin(), xlsx.Memory().end());
  TReadOnlyMemoryStream in(bytes);
  back.Open(in);
  EXPECT_EQ(back.GetSheetBackground(), Emf());

  // Bytes of no known kind fit neither format.
  xls.SetSheetBackground(Bytes{1, 2, 3, 4});
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TMemoryStream nothing;
    EXPECT_NE(ErrorOf([&] { xls.Save(nothing, format); }).find(u"background picture"), std::u16string::npos);
    EXPECT_EQ(nothing.Size(), 0);
  }
}

TEST(XlsFileBackgroundTest, BgpicLongerThanItsBodyLoadsAndEverySaveNamesIt) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.SetSheetBackground(Png(2, 2));
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  Bytes file(out.Memory().begin(), out.Memory().end());
  // The BGPIC record (format 9, environment 1) declares 100 bytes more than it holds.
  size_t at = 0;
  for (; at + 12 <= file.size(); ++at)
    if (file[at] == 0xE9 && file[at + 1] == 0 && file[at + 4] == 9 && file[at + 5] == 0 && file[at + 6] == 1 &&
        file[at + 7] == 0)
      break;
  ASSERT_LT(at + 12, file.size());
  file[at + 8] = static_cast<uint8_t>(file[at + 8] + 100);

  TXlsFile broken;
  Prepare(broken);
  TReadOnlyMemoryStream in(file);
  broken.Open(in);
  EXPECT_TRUE(broken.GetSheetBackground().empty());
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TMemoryStream nothing;
    EXPECT_NE(ErrorOf([&] { broken.Save(nothing, format); }).find(u"background picture"), std::u16string::npos);
    EXPECT_EQ(nothing.Size(), 0);
  }
}

TEST(XlsFileBackgroundTest, XlsDumpAndLibreOfficeSeeTheSavedBackground) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir dir;
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(1.0), -1);
  const Bytes png = Png(6, 5);
  xls.SetSheetBackground(png);
  const fs::path xlsPath = dir.Path / "bg.xls", xlsxPath = dir.Path / "bgx.xlsx";
  xls.Save(xlsPath.u16string(), TFileFormats::Xls, u',');
  xls.Save(xlsxPath.u16string(), TFileFormats::Xlsx, u',');

  // A 6 x 5 bitmap of 24 bits: 12-byte header and rows of 20 bytes.
  const auto dumped = [](const fs::path& file) {
    const morvaine::test::TRun run =
        morvaine::test::Shell((fs::path(morvaine::test::ToolsDir()) / "xls-dump").string() + " " + file.string());
    std::string lines;
    for (size_t at = 0; (at = run.Out.find("{\"kind\":\"background\"", at)) != std::string::npos; ++at)
      lines += run.Out.substr(at, run.Out.find('\n', at) - at + 1);
    return lines;
  };
  EXPECT_EQ(dumped(xlsPath), "{\"kind\":\"background\",\"sheet\":0,\"type\":\"bmp\",\"size\":112}\n");
  EXPECT_EQ(dumped(xlsxPath), "{\"kind\":\"background\",\"sheet\":0,\"type\":\"png\",\"size\":" +
                                  std::to_string(png.size()) + "}\n");

  // LibreOffice shows the decoded bitmap, and the package's picture, as the sheet's background.
  const morvaine::test::TRun run =
      morvaine::test::ConvertWithLibreOffice({xlsPath, xlsxPath}, "ods", dir.Path / "out", dir.Path / "profile");
  for (const char* name : {"bg.ods", "bgx.ods"}) {
    ASSERT_TRUE(fs::exists(dir.Path / "out" / name)) << run.Out;
    const morvaine::test::TRun list = morvaine::test::Shell(
        "/usr/bin/python3 -c 'import zipfile,sys; print(any(n.startswith(\"Pictures/\") for n in "
        "zipfile.ZipFile(sys.argv[1]).namelist()))' " +
        (dir.Path / "out" / name).string());
    EXPECT_EQ(list.Out, "True\n") << name;
  }
}
