// Workbooks with drawings, through the workbook object: they open, save as XLS and reopen with
// every OfficeArt tree, picture, OBJ, TXO and NOTE record unchanged, as independent readers see
// them; what cannot follow drawings yet is refused, naming them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DrawingSamples.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_DrawingRoundTripTest {

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

const auto& Files = test::DrawingSamples;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

fs::path Corpus(const std::string& name) { return fs::path(morvaine::test::CorpusDir()) / "xls" / (name + ".xls"); }

std::string Python(const std::string& args) { return Shell("/usr/bin/python3 " + args).Out; }

std::unique_ptr<TXlsFile> Open(const fs::path& path) {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->XlsxWriter = &BuiltInXlsxWriter();
  xls->Open(path.u16string());
  return xls;
}

bool HavePython(const char* module) {
  return Shell(std::string("/usr/bin/python3 -c 'import ") + module + "'").Status == 0;
}

// Every cell note xlrd reads, one line each.
const char* const NotesScript =
    "import sys, xlrd\n"
    "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
    "for i, s in enumerate(b.sheets()):\n"
    "    for (r, c), n in sorted(s.cell_note_map.items()):\n"
    "        print(i, r, c, repr(n.text), repr(n.author), n.show)\n";

// Pictures as "sheet from to" lines: the raster pictures openpyxl reads from an XLSX file (two-cell
// anchors), or the top-level pictures of xls-dump's object lines.
const char* const PicturesScript =
    "import json, sys, warnings\n"
    "warnings.simplefilter('ignore')\n"
    "import openpyxl\n"
    "from openpyxl.utils import get_column_letter as col\n"
    "if sys.argv[1] == 'xlsx':\n"
    "    for i, ws in enumerate(openpyxl.load_workbook(sys.argv[2]).worksheets):\n"
    "        for im in ws._images:\n"
    "            a = im.anchor\n"
    "            if type(a).__name__ == 'TwoCellAnchor':\n"
    "                print(i, '%s%d:%s%d' % (col(a._from.col + 1), a._from.row + 1, col(a.to.col + 1), a.to.row + 1))\n"
    "else:\n"
    "    for line in open(sys.argv[2]):\n"
    "        o = json.loads(line)\n"
    "        if o['kind'] == 'object' and o['type'] == 'picture' and o['path'] == '' and o['anchor']:\n"
    "            print(o['sheet'], o['anchor'])\n";

// The escher lines of an xls-dump output and the escher lines of escher_summary.py, as the summary
// prints them: sorted by tree and sheet, keys sorted.
const char* const EscherLinesScript =
    "import json, sys\n"
    "lines = [json.loads(l) for l in open(sys.argv[1])]\n"
    "trees = sorted((l for l in lines if l['kind'] == 'escher'),\n"
    "               key=lambda l: (l['tree'], l['sheet'] if l['sheet'] is not None else -1))\n"
    "for l in trees:\n"
    "    print(json.dumps(l, sort_keys=True))\n";

} // namespace

TEST(DrawingRoundTripTest, SavedWorkbooksKeepEveryTreePictureObjectAndNote) {
  if (!fs::exists(Corpus(Files[0]))) MORVAINE_SKIP_MISSING() << "no sample files";
  if (!HavePython("olefile") || !HavePython("xlrd")) MORVAINE_SKIP_MISSING() << "python3-olefile or -xlrd missing";
  morvaine::test::TTempDir temp;
  const fs::path notes = temp.Write("notes.py", NotesScript);
  const std::string summary = morvaine::test::SourceDir() + "/tests/sarvex/drawing/escher_summary.py ";
  const std::string objectLines = morvaine::test::SourceDir() + "/tests/sarvex/drawing/object_lines.py ";
  // xls-dump's escher lines as the summary prints them (its blip and object lines are not compared).
  const fs::path escherLines = temp.Write("escher_lines.py", EscherLinesScript);
  for (const char* name : Files) {
    SCOPED_TRACE(name);
    const fs::path original = Corpus(name);
    const fs::path saved = temp.Path / (std::string(name) + ".xls");
    Open(original)->Save(saved.u16string());
    Open(saved); // reopens
    const std::string before = Python(summary + Quote(original));
    EXPECT_NE(before.find("\"kind\": \"escher\""), std::string::npos);
    EXPECT_EQ(Python(summary + Quote(saved)), before);
    EXPECT_EQ(Python(Quote(notes) + " " + Quote(saved)), Python(Quote(notes) + " " + Quote(original)));
    // Object types and anchors as olefile walks them, notes with their runs as xlrd reads them:
    // the same in the save, and the same in xls-dump's lines.
    const std::string objects = Python(objectLines + "file " + Quote(original));
    EXPECT_NE(objects.find("drawing "), std::string::npos);
    EXPECT_EQ(Python(objectLines + "file " + Quote(saved)), objects);
    for (const fs::path& file : {original, saved}) {
      const fs::path dump = temp.Path / "dump.jsonl";
      ASSERT_EQ(Shell(Quote(fs::path(morvaine::test::ToolsDir()) / "xls-dump") + " " + Quote(file) + " > " + Quote(dump)).Status, 0);
      EXPECT_EQ(Python(objectLines + "dump " + Quote(dump)), objects) << file;
      // xls-dump's trees have the bytes the file holds: the CONTINUE records of TXO text are not
      // the drawing's.
      const fs::path lines = temp.Path / "summary.jsonl";
      ASSERT_EQ(Shell("/usr/bin/python3 " + summary + Quote(file) + " > " + Quote(lines)).Status, 0);
      const std::string trees = Python(Quote(escherLines) + " " + Quote(lines));
      EXPECT_NE(trees.find("\"escher\""), std::string::npos);
      EXPECT_EQ(Python(Quote(escherLines) + " " + Quote(dump)), trees) << file;
    }
  }
  // The pictures of a workbook with four kinds of them, extracted from the saved file.
  const std::string images = Python(summary + Quote(temp.Path / "poi-SimpleWithImages.xls"));
  for (const char* type : {"\"jpeg\"", "\"png\"", "\"wmf\"", "\"emf\""})
    EXPECT_NE(images.find(std::string("\"type\": ") + type), std::string::npos) << type;
}

TEST(DrawingRoundTripTest, LibreOfficeShowsTheSamePicturesAndNotesInOriginalAndSave) {
  if (!fs::exists(Corpus(Files[0]))) MORVAINE_SKIP_MISSING() << "no sample files";
  if (Shell("command -v soffice").Status != 0 || Shell("command -v unzip").Status != 0)
    MORVAINE_SKIP_MISSING() << "LibreOffice or unzip is not installed";
  morvaine::test::TTempDir temp;
  std::string inputs;
  for (const char* name : Files) {
    const fs::path saved = temp.Path / "saved" / (std::string(name) + ".xls");
    fs::create_directories(saved.parent_path());
    Open(Corpus(name))->Save(saved.u16string());
    inputs += " " + Quote(Corpus(name)) + " " + Quote(saved);
  }
  const std::string profile = "-env:UserInstallation=file://" + (temp.Path / "profile").string();
  // One process per format converts every file; originals and saves share names, so each goes to
  // its own folder.
  for (const std::string format : {"ods", "pdf", "xlsx"}) {
    std::string originals, saves;
    for (const char* name : Files) {
      originals += " " + Quote(Corpus(name));
      saves += " " + Quote(temp.Path / "saved" / (std::string(name) + ".xls"));
    }
    Shell("timeout 300 soffice " + profile + " --headless --convert-to " + format + " --outdir " +
          Quote(temp.Path / ("orig-" + format)) + originals);
    Shell("timeout 300 soffice " + profile + " --headless --convert-to " + format + " --outdir " +
          Quote(temp.Path / ("save-" + format)) + saves);
  }
  const auto count = [](const std::string& text, const std::regex& pattern) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
  };
  const std::regex drawImage("<draw:image"), imageObject("/Subtype\\s*/Image"), annotation("<office:annotation[ >]");
  for (const char* name : Files) {
    SCOPED_TRACE(name);
    std::map<std::string, long> counts;
    for (const std::string side : {"orig", "save"}) {
      const fs::path ods = temp.Path / (side + "-ods") / (std::string(name) + ".ods");
      const fs::path pdf = temp.Path / (side + "-pdf") / (std::string(name) + ".pdf");
      ASSERT_TRUE(fs::exists(ods) && fs::exists(pdf));
      const std::string content = Shell("unzip -p " + Quote(ods) + " content.xml").Out;
      counts[side + "-ods"] = count(content, drawImage);
      counts[side + "-notes"] = count(content, annotation);
      std::ifstream in(pdf, std::ios::binary);
      counts[side + "-pdf"] = count(std::string(std::istreambuf_iterator<char>(in), {}), imageObject);
    }
    EXPECT_EQ(counts["save-ods"], counts["orig-ods"]);
    EXPECT_EQ(counts["save-pdf"], counts["orig-pdf"]);
    EXPECT_EQ(counts["save-notes"], counts["orig-notes"]);
    if (std::string(name) == "sheetjs-comments_stress_test") EXPECT_GT(counts["save-notes"], 0);
    if (std::string(name) == "poi-SimpleWithImages") {
      EXPECT_EQ(counts["save-ods"], 6);
      EXPECT_EQ(counts["save-pdf"], 2);
    }
  }
  // The raster pictures python3-openpyxl finds in LibreOffice's XLSX conversion of each save
  // stand where xls-dump's object lines put the save's pictures (openpyxl drops metafiles).
  if (!HavePython("openpyxl") || !HavePython("PIL")) MORVAINE_SKIP_MISSING() << "python3-openpyxl or -pil missing";
  const fs::path pictures = temp.Write("pictures.py", PicturesScript);
  int found = 0;
  for (const char* name : Files) {
    SCOPED_TRACE(name);
    const fs::path saved = temp.Path / "saved" / (std::string(name) + ".xls");
    const fs::path dump = temp.Path / "dump.jsonl";
    ASSERT_EQ(Shell(Quote(fs::path(morvaine::test::ToolsDir()) / "xls-dump") + " " + Quote(saved) + " > " + Quote(dump)).Status, 0);
    const std::string ours = Python(Quote(pictures) + " dump " + Quote(dump));
    std::istringstream converted(Python(Quote(pictures) + " xlsx " + Quote(temp.Path / "save-xlsx" / (std::string(name) + ".xlsx"))));
    for (std::string line; std::getline(converted, line); ++found)
      EXPECT_NE(ours.find(line + "\n"), std::string::npos) << line << " not in\n" << ours;
  }
  EXPECT_GE(found, 2);
}

// Shifts the drawing and note lines of object_lines.py on sheet 0 by argv[2] rows: what moves
// with its cells (every object but fixed ones that are no comments) and every note.
const char* const ShiftScript =
    "import json, re, sys\n"
    "n = int(sys.argv[2])\n"
    "for line in open(sys.argv[1]):\n"
    "    kind, _, body = line.rstrip('\\n').partition(' ')\n"
    "    o = json.loads(body)\n"
    "    if kind == 'drawing' and o['sheet'] == 0 and o['anchor'] and (o['placement'] != 'fixed' or o['type'] == 'comment'):\n"
    "        o['anchor'] = re.sub(r'[0-9]+', lambda m: str(int(m.group(0)) + n), o['anchor'])\n"
    "    if kind == 'note' and o[0] == 0:\n"
    "        o[1] += n\n"
    "    print(kind, json.dumps(o, sort_keys=True))\n";

TEST(DrawingRoundTripTest, RowsInsertedAndDeletedMoveObjectsAndNotesInTheXlsSave) {
  if (!fs::exists(Corpus(Files[0]))) MORVAINE_SKIP_MISSING() << "no sample files";
  if (!HavePython("olefile") || !HavePython("xlrd")) MORVAINE_SKIP_MISSING() << "python3-olefile or -xlrd missing";
  morvaine::test::TTempDir temp;
  const fs::path shift = temp.Write("shift.py", ShiftScript);
  const std::string objectLines = morvaine::test::SourceDir() + "/tests/sarvex/drawing/object_lines.py ";
  const std::string tools = morvaine::test::ToolsDir();
  // The files with objects on their first sheet whose other members follow row edits too.
  for (const char* name : {"poi-DrawingAndComments", "poi-DrawingContinue", "poi-SimpleWithImages",
                           "poi-WithCheckBoxes"}) {
    SCOPED_TRACE(name);
    const fs::path original = Corpus(name), lines = temp.Path / "lines.txt";
    const fs::path inserted = temp.Path / "inserted.xls", restored = temp.Path / "restored.xls";
    ASSERT_EQ(Shell(Quote(fs::path(tools) / "xls-resave") + " --insert-rows 1 1 2 " + Quote(original) + " " +
                    Quote(inserted)).Status, 0);
    ASSERT_EQ(Shell(Quote(fs::path(tools) / "xls-resave") + " --delete-rows 1 1 2 " + Quote(inserted) + " " +
                    Quote(restored)).Status, 0);
    const std::string before = Python(objectLines + "file " + Quote(original));
    std::ofstream(lines) << before;
    const std::string moved = Python(objectLines + "file " + Quote(inserted));
    EXPECT_EQ(moved, Python(Quote(shift) + " " + Quote(lines) + " 2"));
    EXPECT_NE(moved, before);
    EXPECT_EQ(Python(objectLines + "file " + Quote(restored)), before);
    // Our own reader sees the moved objects and notes as the independent readers do.
    const fs::path dump = temp.Path / "dump.jsonl";
    ASSERT_EQ(Shell(Quote(fs::path(tools) / "xls-dump") + " " + Quote(inserted) + " > " + Quote(dump)).Status, 0);
    EXPECT_EQ(Python(objectLines + "dump " + Quote(dump)), moved);
  }
}

// The drawing and note lines of object_lines.py (file argv[1]) of sheet argv[2], given as sheet 0.
const char* const SheetLinesScript =
    "import json, sys\n"
    "n = int(sys.argv[2])\n"
    "for line in open(sys.argv[1]):\n"
    "    kind, _, body = line.rstrip('\\n').partition(' ')\n"
    "    o = json.loads(body)\n"
    "    if kind == 'drawing' and o['sheet'] == n:\n"
    "        o['sheet'] = 0\n"
    "    elif kind == 'note' and o[0] == n:\n"
    "        o[0] = 0\n"
    "    else:\n"
    "        continue\n"
    "    print(kind, json.dumps(o, sort_keys=True))\n";

// Per sheet of an XLSX file, its pictures' names and from/to cells as the sheet's drawing part
// holds them.
const char* const XlsxPicturesScript =
    "import re, sys, zipfile\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "wb = z.read('xl/workbook.xml').decode()\n"
    "rels = z.read('xl/_rels/workbook.xml.rels').decode()\n"
    "targets = dict(re.findall(r'<Relationship[^>]*Id=\"([^\"]+)\"[^>]*Target=\"([^\"]+)\"', rels))\n"
    "targets.update({a: b for b, a in re.findall(r'<Relationship[^>]*Target=\"([^\"]+)\"[^>]*Id=\"([^\"]+)\"', rels)})\n"
    "for i, rid in enumerate(re.findall(r'<sheet [^>]*r:id=\"([^\"]+)\"', wb)):\n"
    "    sheet = 'xl/' + targets[rid].lstrip('/').replace('xl/', '')\n"
    "    relpath = sheet.replace('worksheets/', 'worksheets/_rels/') + '.rels'\n"
    "    pics = []\n"
    "    if relpath in z.namelist():\n"
    "        for target in re.findall(r'Target=\"([^\"]*drawings/[^\"]+)\"', z.read(relpath).decode()):\n"
    "            xml = z.read('xl/drawings/' + target.split('/')[-1]).decode()\n"
    "            for anchor in re.findall(r'<xdr:twoCellAnchor.*?</xdr:twoCellAnchor>', xml, re.S):\n"
    "                if '<xdr:pic>' not in anchor:\n"
    "                    continue\n"
    "                cells = re.findall(r'<xdr:col>(\\d+)</xdr:col>.*?<xdr:row>(\\d+)</xdr:row>', anchor, re.S)\n"
    "                pics.append(cells[:2])\n"
    "    print(i, sorted(pics))\n";

TEST(DrawingRoundTripTest, CopiedSheetsAndRangesCarryTheirObjectsAndNotesIntoTheXlsSave) {
  if (!fs::exists(Corpus(Files[0]))) MORVAINE_SKIP_MISSING() << "no sample files";
  if (!HavePython("olefile") || !HavePython("xlrd")) MORVAINE_SKIP_MISSING() << "python3-olefile or -xlrd missing";
  morvaine::test::TTempDir temp;
  const fs::path sheetLines = temp.Write("sheet.py", SheetLinesScript);
  const std::string objectLines = morvaine::test::SourceDir() + "/tests/sarvex/drawing/object_lines.py ";
  const auto linesOf = [&](const fs::path& file, int32_t sheet) {
    const fs::path all = temp.Path / "lines.txt";
    std::ofstream(all) << Python(objectLines + "file " + Quote(file));
    return Python(Quote(sheetLines) + " " + Quote(all) + " " + std::to_string(sheet));
  };
  // The samples with objects on their first sheet whose other members follow row edits too.
  for (const char* name : {"edr-Test_OpenOffice", "poi-DrawingAndComments", "poi-DrawingContinue",
                           "poi-SimpleWithImages"}) {
    SCOPED_TRACE(name);
    const fs::path original = Corpus(name), copied = temp.Path / (std::string(name) + "-copied.xls");
    const fs::path deleted = temp.Path / (std::string(name) + "-deleted.xls");
    const std::string expected = linesOf(original, 0);
    EXPECT_NE(expected.find("drawing "), std::string::npos);
    // A copy of the first sheet at the end; the first sheet's rows then change height and its
    // first twenty rows are copied below themselves.
    std::unique_ptr<TXlsFile> xls = Open(original);
    const int32_t sheets = xls->Get_SheetCount();
    xls->InsertAndCopySheets(1, sheets + 1, 1);
    xls->SetRowHeight(2, 700);
    xls->InsertAndCopyRange(TXlsCellRange(1, 1, 20, 1), 21, 1, 1, TVevInsertMode::InsertWholeRows, 0);
    xls->Save(copied.u16string());
    EXPECT_EQ(linesOf(copied, sheets), expected);
    // The original sheet deleted: the copy is what the original was.
    std::unique_ptr<TXlsFile> again = Open(copied);
    again->Set_ActiveSheet(1);
    again->DeleteSheet(1);
    again->Save(deleted.u16string());
    EXPECT_EQ(linesOf(deleted, sheets - 1), expected);
  }
  // An object embedded from another program keeps its data outside the sheet: a copy of its
  // sheet is refused and nothing changes.
  std::unique_ptr<TXlsFile> embedded = Open(Corpus("poi-WithCheckBoxes"));
  const int32_t sheets = embedded->Get_SheetCount();
  try {
    embedded->InsertAndCopySheets(1, 2, 1);
    ADD_FAILURE() << "copied";
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"Can't copy OLE objects embedded on a sheet");
  }
  EXPECT_EQ(embedded->Get_SheetCount(), sheets);
}

TEST(DrawingRoundTripTest, LibreOfficeShowsTheCopiedPicturesWhereTheOriginalsAre) {
  const fs::path file = Corpus("poi-SimpleWithImages");
  if (!fs::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir temp;
  const fs::path pictures = temp.Write("pictures.py", XlsxPicturesScript);
  std::unique_ptr<TXlsFile> xls = Open(file);
  xls->InsertAndCopySheets(1, 2, 1);
  // Into a new workbook too, with the pictures of the range A1:J19 moved two rows down.
  TXlsFile other;
  other.Drawings = &BuiltInDrawings();
  other.NewFile(1);
  other.InsertAndCopySheets(std::vector<int32_t>{1}, 2, xls.get());
  other.InsertAndCopyRange(TXlsCellRange(1, 1, 19, 10), 3, 1, 1, TVevInsertMode::InsertShiftDown, 4, xls.get(), 1,
                           false);
  const fs::path copied = temp.Path / "copied.xls", otherFile = temp.Path / "other.xls";
  xls->Save(copied.u16string());
  other.Save(otherFile.u16string());
  const std::string profile = "-env:UserInstallation=file://" + (temp.Path / "profile").string();
  Shell("timeout 300 soffice " + profile + " --headless --convert-to xlsx --outdir " + Quote(temp.Path / "out") + " " +
        Quote(file) + " " + Quote(copied) + " " + Quote(otherFile));
  const auto sheetsOf = [&](const std::string& stem) {
    std::vector<std::string> out;
    std::istringstream in(Python(Quote(pictures) + " " + Quote(temp.Path / "out" / (stem + ".xlsx"))));
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  };
  const std::vector<std::string> original = sheetsOf("poi-SimpleWithImages");
  ASSERT_FALSE(original.empty());
  EXPECT_NE(original[0], "[]");
  const std::vector<std::string> copies = sheetsOf("copied");
  ASSERT_GE(copies.size(), 2u);
  EXPECT_EQ(copies[0], original[0]);
  EXPECT_EQ(copies[1], original[0]);
  const std::vector<std::string> others = sheetsOf("other");
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[1], original[0]);
  // The first two pictures lie in A1:J19; their copies stand two rows lower.
  const std::regex picture("\\[\\(");
  const auto count = [&](const std::string& line) {
    return std::distance(std::sregex_iterator(line.begin(), line.end(), picture), std::sregex_iterator());
  };
  EXPECT_EQ(count(others[0]), 2);
  EXPECT_NE(others[0], original[0]);
}

TEST(DrawingRoundTripTest, WhatDrawingsCannotFollowYetIsRefusedNamingThem) {
  const fs::path file = Corpus("poi-SimpleWithImages"), controls = Corpus("poi-WithCheckBoxes");
  if (!fs::exists(file) || !fs::exists(controls)) MORVAINE_SKIP_MISSING() << "no sample files";
  const std::u16string refused = u"This file has a not implemented kind of record: drawing objects";
  // The message of what action raises, up to the reason given after the member.
  const auto messageOf = [](const std::function<void()>& action) -> std::u16string {
    try {
      action();
    } catch (const ESarvexException& e) {
      const std::u16string message = e.Message();
      return message.substr(0, message.find(u'(') == std::u16string::npos ? message.size() : message.find(u'(') + 1);
    }
    return u"(no error)";
  };
  // The ActiveX controls of an XLS file have no XLSX form: left out (their pictures are written).
  std::unique_ptr<TXlsFile> xls = Open(controls);
  morvaine::runtime::TMemoryStream out;
  EXPECT_EQ(messageOf([&] { xls->Save(out, TFileFormats::Xlsx); }), u"(no error)");
  // Without the drawing layer the file is refused, naming drawing objects.
  TXlsFile plain;
  EXPECT_EQ(messageOf([&] { plain.Open(file.u16string()); }), refused);
}

TEST(DrawingRoundTripTest, ResaveAddsAPictureOverItsRangeAndSetsACommentText) {
  const fs::path pictures = Corpus("poi-SimpleWithImages"), plain = Corpus("xlwt-mini"),
                 comments = Corpus("poi-DrawingAndComments");
  if (!fs::exists(pictures) || !fs::exists(plain) || !fs::exists(comments)) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir temp;
  const std::string tools = morvaine::test::ToolsDir();
  // A PNG taken out of a sample.
  std::unique_ptr<TXlsFile> source = Open(pictures);
  for (int32_t s = 1; s <= source->Get_SheetCount() && source->Get_ImageCount() == 0; ++s) source->Set_ActiveSheet(s);
  std::vector<uint8_t> png;
  for (int32_t i = 1; i <= source->Get_ImageCount() && png.empty(); ++i) {
    morvaine::runtime::TMemoryStream stream;
    TXlsImgType type = TXlsImgType::Unknown;
    source->GetImage(i, u"", type, stream, false);
    if (type == TXlsImgType::Png) png.assign(stream.Memory().begin(), stream.Memory().end());
  }
  ASSERT_FALSE(png.empty());
  const fs::path picture = temp.Path / "picture.png";
  std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                  static_cast<std::streamsize>(png.size()));
  // The lines of xls-dump for the file after xls-resave applied the edit, that hold all the parts.
  const auto linesAfter = [&](const std::string& edit, const fs::path& in, const std::vector<std::string>& parts) {
    const fs::path out = temp.Path / "edited.xls";
    EXPECT_EQ(Shell(Quote(fs::path(tools) / "xls-resave") + " " + edit + " " + Quote(in) + " " + Quote(out)).Status, 0);
    const std::string dump = Shell(Quote(fs::path(tools) / "xls-dump") + " " + Quote(out)).Out;
    int count = 0;
    for (size_t at = 0, end = 0; at < dump.size(); at = end + 1) {
      end = dump.find('\n', at);
      if (end == std::string::npos) end = dump.size();
      const std::string line = dump.substr(at, end - at);
      bool all = true;
      for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
      count += all;
    }
    return count;
  };
  EXPECT_EQ(linesAfter("--add-image 1 B2:D6 " + Quote(picture), plain,
                       {"\"kind\":\"object\",\"sheet\":0,\"index\":1,\"path\":\"\",\"type\":\"picture\"",
                        "\"anchor\":\"B2:D6\",\"image\":1,"}),
            1);
  EXPECT_EQ(linesAfter("--add-comment 1 B4 Ann Checked", comments,
                       {"\"kind\":\"note\",\"sheet\":0,\"cell\":\"B4\"", "\"text\":\"Checked\""}),
            1);
}

} // namespace file_DrawingRoundTripTest
