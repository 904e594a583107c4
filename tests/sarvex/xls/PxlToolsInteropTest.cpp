// Pocket Excel workbooks through xls-dump and xls-resave: no packaged tool reads the format, so
// the proof is that a Pocket file's XLS save reads in python3-xlrd as xls-dump reads the Pocket
// file, and that its Pocket save dumps the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "MissingRequirement.h"
#include "PxlBytes.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"

using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace fs = std::filesystem;

namespace {

const std::string Tools = morvaine::test::ToolsDir();
const std::string Scripts = morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts";

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(PxlTools, PocketFilesDumpAndResaveAsXlrdReadsThem) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  morvaine::test::TTempDir temp;
  for (int version : {1, 2}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::vector<uint8_t> bytes = sarvex::test::PxlWorkbook(version);
    const fs::path pxl = temp.Write("book" + std::to_string(version) + ".pxl", std::string(bytes.begin(), bytes.end()));
    const fs::path dump = temp.Path / ("book" + std::to_string(version) + ".jsonl");
    ASSERT_EQ(Shell(Tools + "/xls-dump " + Quoted(pxl) + " > " + Quoted(dump)).Status, 0);
    const std::string dumped = ReadText(dump);
    EXPECT_EQ(dumped.rfind("{\"kind\":\"workbook\",\"format\":\"pxl\",", 0), 0u) << dumped;
    EXPECT_NE(dumped.find("\"value\":\"\xE2\x82\xACuro\""), std::string::npos) << dumped;

    const fs::path xls = temp.Path / ("book" + std::to_string(version) + ".xls");
    const TRun resaved = Shell(Tools + "/xls-resave " + Quoted(pxl) + " " + Quoted(xls), TStderr::Merge);
    ASSERT_EQ(resaved.Status, 0) << resaved.Out;
    const TRun xlrd =
        Shell("/usr/bin/python3 " + Scripts + "/xlrd_dump.py " + Quoted(xls) + " --compare " + Quoted(dump), TStderr::Merge);
    EXPECT_EQ(xlrd.Status, 0) << xlrd.Out;

    // The Pocket save (version 2) reads as the original; format numbers of the dump are the
    // workbook's own and may differ.
    const fs::path again = temp.Path / ("again" + std::to_string(version) + ".pxl");
    ASSERT_EQ(Shell(Tools + "/xls-resave " + Quoted(pxl) + " " + Quoted(again)).Status, 0);
    const std::string bytesAgain = ReadText(again);
    EXPECT_EQ(bytesAgain.substr(0, 5), std::string("\x09\x0F\x01\x05\x00", 5));
    const TRun dumpAgain = Shell(Tools + "/xls-dump " + Quoted(again));
    const std::regex formatId("\"formatId\":[0-9]+");
    EXPECT_EQ(std::regex_replace(dumpAgain.Out, formatId, ""), std::regex_replace(dumped, formatId, ""));
  }
}
