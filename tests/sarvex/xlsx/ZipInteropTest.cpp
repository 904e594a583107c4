// Archives written here against unzip and Python's zipfile, and the public sample workbooks
// read here against Python's zipfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/xlsx/PackageReader.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/ZippyReader.h"
#include "MissingRequirement.h"
#include "ShellRun.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ZipInteropTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
namespace fs = std::filesystem;

using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

// Merges stderr into Out for every command of this file, so a failed expectation shows the tool's
// error message as well.
TRun Shell(const std::string& command) { return morvaine::test::Shell(command, TStderr::Merge); }

// Keeps spaces and shell characters in a path literal; the path itself must not contain a single
// quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Lowercase hex of the digest, two characters a byte. The spelling matters because the listings
// are compared as text with those of the Python script.
std::string Sha256(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    // High half first: byte 0x3F gives '3' and then 'f'.
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// Gathers the stream in chunks of up to 4096 bytes; a read may return fewer, and only zero or a
// negative count ends the loop.
std::string ReadAllOf(TStream& s) {
  std::string out;
  char buf[4096];
  for (int32_t n; (n = s.Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// The same listing as scripts/zip_listing.py, made by our reader.
std::string OurListing(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Declared before the reader, which works on its address, so that it is destroyed after it.
  TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  TZippyReader r(true);
  r.Open(&s, false);
  std::string out;
  // Entries are listed in the reader's own order, unsorted, so a comparison with the script also
  // checks the order of entries.
  for (int32_t i = 0; i < r.Files().Count(); ++i) {
    const TZipFileInfo& f = r.Files()[i];
    out += morvaine::runtime::Utf16ToUtf8(f.Name) + "\t" + Sha256(ReadAllOf(*r.GetFile(f))) + "\n";
  }
  return out;
}

// Callers look at Status before Out: a nonzero status means that the script could not list the
// file, and Out then holds its error text.
TRun PythonListing(const fs::path& file) {
  return Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xlsx/scripts/zip_listing.py " + Quote(file));
}

} // namespace

// Writes a package in memory, copies it to disk and lets unzip, zipfile and our own reader judge
// the same bytes.
TEST(ZipInteropTest, WrittenPackagesPassUnzipAndZipfile) {
  morvaine::test::TTempDir temp;
  const fs::path file = temp.Path / "p.xlsx";
  {
    TMemoryStream s;
    {
      TPackageWriter p(s);
      // The part is released at the end of each call, before the next one is created.
      const auto put = [&](std::u16string_view name, std::u16string_view type, const std::string& bytes) {
        auto part = p.CreatePart(name, type);
        part->GetStream().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
      };
      // Several blocks of the deflater (deflated on its helper threads).
      std::string big;
      // About 30 bytes a cell, so roughly 1.8 million bytes in all.
      for (int i = 0; i < 60000; ++i) big += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) + "</v></c>";
      put(u"/xl/workbook.xml", u"application/xml", "<workbook/>");
      put(u"/xl/worksheets/sheet1.xml", u"application/xml", "<sheetData>" + big + "</sheetData>");
      put(u"/xl/media/image1.PNG", u"image/png", std::string(3000, '\x7F'));
      // A name outside ASCII checks how entry names are encoded; the content is ten zero bytes.
      put(u"/xl/d\u00E9j\u00E0.bin", u"application/octet-stream", std::string(10, '\0'));
      // The empty source stands for the package itself. Both relationships can be called rId1
      // because ids need to be unique only within one source, and the second target is relative to
      // the workbook's folder.
      p.CreateRelationship(u"", u"xl/workbook.xml", 0, u"t", u"rId1");
      p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet1.xml", 0, u"s", u"rId1");
      // Finishes the archive before its bytes are taken from s below.
      p.Close();
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before unzip opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(s.Memory().data()),
                                                static_cast<std::streamsize>(s.Memory().size()));
  }
  const TRun unzip = Shell("unzip -t " + Quote(file));
  // 127 is the shell's status for a command it cannot find, which tells a missing unzip from one
  // that rejects the archive.
  if (unzip.Status == 127) MORVAINE_SKIP_MISSING() << "unzip is not installed";
  EXPECT_EQ(unzip.Status, 0) << unzip.Out;
  EXPECT_NE(unzip.Out.find("No errors detected"), std::string::npos) << unzip.Out;
  const TRun python = PythonListing(file);
  ASSERT_EQ(python.Status, 0) << python.Out;
  EXPECT_EQ(python.Out, OurListing(file));
  // The UTF-8 bytes of the accented name are looked for separately, since two listings could agree
  // on a wrongly decoded name.
  EXPECT_NE(python.Out.find("xl/d\xC3\xA9j\xC3\xA0.bin"), std::string::npos);
  // testzip reads every member and returns the name of the first bad one, or None, which print
  // turns into "None".
  const TRun test = Shell("/usr/bin/python3 -c \"import zipfile,sys; print(zipfile.ZipFile(sys.argv[1]).testzip())\" " +
                          Quote(file));
  EXPECT_EQ(test.Out, "None\n");
}

TEST(ZipInteropTest, SampleWorkbooksListTheSameEntriesAndBytes) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xlsx";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample files";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() != ".md") files.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  int compared = 0, refused = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const TRun python = PythonListing(file);
    if (python.Status != 0) {
      // Not a zip archive (an encrypted workbook is a compound file): refused here too.
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      // The constructor itself must throw; no part has to be requested first.
      EXPECT_THROW(TPackageReader p(s), std::exception);
      ++refused;
      continue;
    }
    EXPECT_EQ(OurListing(file), python.Out);
    // Every listed entry opens as a package; its relationships and content types read.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    TPackageReader p(s);
    const std::u16string main = p.GetRelationshipByType(
        u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
    // A package without this relationship, or whose target is not a part, is passed over here; its
    // entries were compared above.
    if (!main.empty() && p.PartExists(main)) EXPECT_FALSE(p.GetPart(main)->ContentType().empty());
    ++compared;
  }
  // Guards against a nearly empty sample directory, where the loop would pass without having
  // compared much.
  EXPECT_GT(compared, 40);
  RecordProperty("compared", compared);
  RecordProperty("refused", refused);
}

// Runs the XML reader over the XML parts of each sample, collecting failures instead of stopping,
// and then checks which file each failure came from.
TEST(ZipInteropTest, SampleXmlPartsReadToTheEnd) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xlsx";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample files";
  std::vector<std::string> refused;
  int parts = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    TZippyReader r(true);
    // Samples that do not open as an archive have no parts to read and are left out of the count.
    if (!r.TryOpen(&s, false)) continue;
    for (int32_t i = 0; i < r.Files().Count(); ++i) {
      const std::u16string& name = r.Files()[i].Name;
      if (!name.ends_with(u".xml") && !name.ends_with(u".rels") && !name.ends_with(u".vml")) continue;
      // Counted before parsing, so refused parts are included.
      ++parts;
      auto part = r.GetFile(r.Files()[i]);
      try {
        // The loop body is empty because reaching the end is the whole check; malformed content
        // surfaces as an exception from the reader.
        TXmlReader xml(*part);
        while (xml.Read()) {
        }
      } catch (const std::exception& ex) {
        // The file name comes first in the entry, which the prefix check at the end relies on.
        refused.push_back(e.path().filename().string() + ":" + morvaine::runtime::Utf16ToUtf8(name) + ": " + ex.what());
      }
    }
  }
  std::sort(refused.begin(), refused.end());
  std::string all;
  for (const auto& r : refused) all += r + "\n";
  EXPECT_GT(parts, 400);
  // Only the sample made to attack readers with a document type declaration is refused; the one
  // that names an external schema reads, since nothing is ever fetched.
  for (const auto& r : refused) EXPECT_NE(r.find("Invalid XML file."), std::string::npos) << all;
  EXPECT_TRUE(std::all_of(refused.begin(), refused.end(), [](const std::string& r) {
    return r.starts_with("poi-poc-xmlbomb");
  })) << all;
  // all_of is true for an empty list, so this line is what proves that something was refused at
  // all.
  EXPECT_FALSE(refused.empty());
}

} // namespace file_ZipInteropTest
