// BIFF8 workbook streams that are valid but laid out as other programs than the spreadsheet application
// write them (short BOF records, records left out, long records, other stream names, sheets in another
// order), built record by record. Each opens with the cells python3-xlrd reads from the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CfbBuilder.h"
#include "MissingRequirement.h"
#include "OpenBytes.h"
#include "RecordStreamBytes.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "XlsInterop.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using test::Add;
using test::Bytes;
using test::Concat;
using test::Record;

// Ids of records no one reads.
constexpr uint16_t UnknownId = 0x7777, OtherUnknownId = 0x7776;

namespace {

// How a two-sheet workbook ("One" with A1 1.5 and B1 "first", "Two" with A1 2.5 and B1 "second") is
// laid out.
struct TLayout {
  const char* Name;
  bool ShortBof = false;       // BOF bodies of 8 bytes, without the history fields
  bool Window1 = true;         // the globals' WINDOW1
  bool SheetIndex = true;      // each sheet's INDEX and DIMENSIONS
  bool Window2 = true;         // each sheet's WINDOW2
  bool CodePage = true;        // the globals' CODEPAGE
  bool Reversed = false;       // the sheet substreams in the other order than their BOUNDSHEETs
  bool EmptyRecords = false;   // records of no body, of ids no one reads, in both kinds of section
  bool SplitSst = false;       // the shared strings split into SST and CONTINUE inside a string
  bool BetweenSections = false; // a record of an id no one reads between the sections
  bool ShortHeaderFooter = false; // HEADER and FOOTER of 2 bytes: no characters and no option byte
  bool ShortReservedTails = false; // DIMENSIONS, COLINFO and WINDOW2 without their reserved ends
  std::u16string StreamName = u"Workbook";
};

Bytes U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes U32(uint32_t v) { return Concat({U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16))}); }
Bytes Double(double value) {
  Bytes out(8);
  std::memcpy(out.data(), &value, 8);
  return out;
}
// A compressed BIFF8 string with a 16-bit length.
Bytes Text16(const std::string& text) {
  Bytes out = Concat({U16(static_cast<uint16_t>(text.size())), {0}});
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

Bytes Bof(const TLayout& layout, uint16_t type) {
  Bytes body = Concat({U16(0x0600), U16(type), U16(0x0DBB), U16(0x07CC)});
  if (!layout.ShortBof) body = Concat({body, U32(0x000100C1), U32(0x00000406)});
  return body;
}

Bytes Sheet(const TLayout& layout, double number, uint32_t sstIndex) {
  Bytes s;
  Add(s, 0x0809, Bof(layout, 0x0010));
  if (layout.SheetIndex) {
    Add(s, 0x020B, Concat({U32(0), U32(0), U32(1), U32(0)}));
    Add(s, 0x0200, layout.ShortReservedTails ? Concat({U32(0), U32(1), U16(0), U16(2)})
                                             : Concat({U32(0), U32(1), U16(0), U16(2), U16(0)}));
  }
  // Column B of width 0x0C00, without the reserved word.
  if (layout.ShortReservedTails) Add(s, 0x007D, Concat({U16(1), U16(1), U16(0x0C00), U16(15), U16(2)}));
  if (layout.EmptyRecords) Add(s, UnknownId, {});
  if (layout.ShortHeaderFooter) {
    Add(s, 0x0014, U16(0));
    Add(s, 0x0015, U16(0));
  }
  Add(s, 0x0203, Concat({U16(0), U16(0), U16(15), Double(number)}));
  Add(s, 0x00FD, Concat({U16(0), U16(1), U16(15), U32(sstIndex)}));
  if (layout.ShortReservedTails) // a normal-view zoom of 150 %, without the reserved words
    Add(s, 0x023E, Concat({U16(0x06B6), U16(0), U16(0), U16(64), U16(0), U16(0), U16(150)}));
  else if (layout.Window2)
    Add(s, 0x023E, Concat({U16(0x06B6), U16(0), U16(0), U16(64), U16(0), U16(0), U16(0), U16(0), U16(0)}));
  Add(s, 0x000A, {});
  return s;
}

Bytes BoundSheet(uint32_t offset, const std::string& name) {
  Bytes body = Concat({U32(offset), {0, 0, static_cast<uint8_t>(name.size()), 0}});
  body.insert(body.end(), name.begin(), name.end());
  return Record(0x0085, body);
}

// The workbook stream of layout.
Bytes WorkbookStream(const TLayout& layout) {
  const auto globals = [&](uint32_t offsetOne, uint32_t offsetTwo) {
    Bytes g;
    Add(g, 0x0809, Bof(layout, 0x0005));
    if (layout.CodePage) Add(g, 0x0042, U16(1200));
    if (layout.Window1)
      Add(g, 0x003D, Concat({U16(0), U16(0), U16(0x3000), U16(0x2000), U16(0x38), U16(0), U16(0), U16(1), U16(600)}));
    if (layout.EmptyRecords) Add(g, UnknownId, {});
    Add(g, 0x0031, Concat({U16(200), U16(0), U16(0x7FFF), U16(400), U16(0), {0, 0, 0, 0}, {5, 0}, {'A', 'r', 'i', 'a', 'l'}}));
    // Sixteen style XFs and the cell XF 15 the cells use.
    for (int i = 0; i < 16; ++i)
      Add(g, 0x00E0, Concat({U16(0), U16(0), U16(i < 15 ? 0xFFF5 : 0x0001), U16(0x20), U16(0), U32(0), U32(0), U16(0x20C0)}));
    g = Concat({g, BoundSheet(offsetOne, "One"), BoundSheet(offsetTwo, "Two")});
    const Bytes strings = Concat({Text16("first"), Text16("second")});
    if (layout.SplitSst) {
      // "sec" in the SST, "ond" in a CONTINUE that starts with the string's flag byte.
      const size_t cut = strings.size() - 3;
      Add(g, 0x00FC, Concat({U32(2), U32(2), Bytes(strings.begin(), strings.begin() + static_cast<long>(cut))}));
      Add(g, 0x003C, Concat({{0}, Bytes(strings.begin() + static_cast<long>(cut), strings.end())}));
    } else {
      Add(g, 0x00FC, Concat({U32(2), U32(2), strings}));
    }
    Add(g, 0x000A, {});
    if (layout.BetweenSections) Add(g, OtherUnknownId, U16(7));
    return g;
  };
  const Bytes one = Sheet(layout, 1.5, 0), two = Sheet(layout, 2.5, 1);
  const size_t globalsSize = globals(0, 0).size();
  const Bytes& firstSheet = layout.Reversed ? two : one;
  const Bytes& secondSheet = layout.Reversed ? one : two;
  const uint32_t atFirst = static_cast<uint32_t>(globalsSize), atSecond = static_cast<uint32_t>(globalsSize + firstSheet.size());
  Bytes stream = globals(layout.Reversed ? atSecond : atFirst, layout.Reversed ? atFirst : atSecond);
  stream = Concat({stream, firstSheet, secondSheet});
  return stream;
}

class TCollectTrace : public ISarvexTraceListener {
public:
  void OnError(const TSarvexErrorInfo& info) override { Kinds.push_back(info.ErrorKind()); }
  std::vector<SarvexError> Kinds;
};

Bytes File(const TLayout& layout) {
  Bytes stream = WorkbookStream(layout);
  return sarvex::test::BuildCfb({{layout.StreamName, 2, stream}}).Bytes;
}

} // namespace

TEST(UnusualBiff8StreamTest, OpensWithTheCellsXlrdReads) {
  const bool haveXlrd = morvaine::test::Shell("/usr/bin/python3 -c 'import xlrd'").Status == 0;
  const TLayout layouts[] = {
      {"as written by the application"},
      {"short BOF records", true},
      {"no WINDOW1", false, false},
      {"no INDEX nor DIMENSIONS", false, true, false},
      {"no WINDOW2", false, true, true, false},
      {"no CODEPAGE", false, true, true, true, false},
      {"sheets in another order", false, true, true, true, true, true},
      {"records of no body", false, true, true, true, true, false, true},
      [] {
        TLayout l{"shared string split in a CONTINUE"};
        l.SplitSst = true;
        return l;
      }(),
      [] {
        TLayout l{"a record between the sections"};
        l.BetweenSections = true;
        return l;
      }(),
      [] {
        TLayout l{"HEADER and FOOTER of 2 bytes"};
        l.ShortHeaderFooter = true;
        return l;
      }(),
      [] {
        TLayout l{"records without their reserved ends"};
        l.ShortReservedTails = true;
        return l;
      }(),
      [] {
        TLayout l{"stream named Book"};
        l.StreamName = u"Book";
        return l;
      }(),
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("unusual-biff8-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const TLayout& layout : layouts) {
    SCOPED_TRACE(layout.Name);
    const Bytes file = File(layout);
    if (haveXlrd) {
      const std::filesystem::path path = dir / "book.xls";
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
      const morvaine::test::TRun xlrd = morvaine::test::Shell(
          "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/xlrd_cells.py '" + path.string() + "'");
      EXPECT_EQ(xlrd.Status, 0) << "xlrd does not read it";
      EXPECT_EQ(morvaine::test::Lines(xlrd.Out),
                (std::vector<std::string>{"4f6e65\t0\t0\t2\t1.5", "4f6e65\t0\t1\t1\t6669727374", "54776f\t0\t0\t2\t2.5",
                                          "54776f\t0\t1\t1\t7365636f6e64"}));
    }
    ASSERT_EQ(test::OpenBytesError(file), "opened");
    // A record outside every substream is left out with one report, and short HEADER and FOOTER
    // records are reported once for the file; nothing else is reported.
    TCollectTrace trace;
    TXlsFile xls;
    {
      TSarvexTrace::TListenerScope listening(trace);
      test::OpenBytes(xls, file);
    }
    std::vector<SarvexError> reported;
    if (layout.BetweenSections) reported.push_back(SarvexError::RecoveryStrayRecord);
    if (layout.ShortHeaderFooter) reported.push_back(SarvexError::RecoveryInvalidRecordProperty);
    // Short records are reported once for each record kind, though both sheets hold them.
    if (layout.ShortReservedTails) reported.resize(reported.size() + 3, SarvexError::RecoveryInvalidRecordProperty);
    EXPECT_EQ(trace.Kinds, reported);
    // The cells as read, and as read back from the file saved; the short records' contents
    // through both saves.
    morvaine::runtime::TMemoryStream saved;
    xls.Save(saved, TFileFormats::Xls);
    TXlsFile back;
    {
      // The save writes every record in its full form: reading it back reports nothing.
      TCollectTrace backTrace;
      TSarvexTrace::TListenerScope listening(backTrace);
      test::OpenBytes(back, Bytes(saved.Memory().begin(), saved.Memory().end()));
      if (layout.ShortReservedTails) EXPECT_TRUE(backTrace.Kinds.empty());
    }
    std::vector<TXlsFile*> books{&xls, &back};
    TXlsFile backFromXlsx;
    if (layout.ShortReservedTails) {
      morvaine::runtime::TMemoryStream savedXlsx;
      xls.XlsxWriter = &BuiltInXlsxWriter();
      backFromXlsx.XlsxReader = &BuiltInXlsxReader();
      xls.Save(savedXlsx, TFileFormats::Xlsx);
      test::OpenBytes(backFromXlsx, Bytes(savedXlsx.Memory().begin(), savedXlsx.Memory().end()));
      books.push_back(&backFromXlsx);
      for (TXlsFile* book : books) {
        book->Set_ActiveSheet(2);
        EXPECT_EQ(book->GetColWidth(2), 0x0C00);
        EXPECT_EQ(book->Get_SheetView().ZoomScaleNormal, 150);
      }
    }
    for (TXlsFile* book : books) {
      ASSERT_EQ(book->Get_SheetCount(), 2);
      EXPECT_EQ(book->GetSheetName(1), u"One");
      EXPECT_EQ(book->GetSheetName(2), u"Two");
      book->Set_ActiveSheet(1);
      EXPECT_EQ(book->GetCellValue(1, 1).ToString(), u"1.5");
      EXPECT_EQ(book->GetCellValue(1, 2).ToString(), u"first");
      book->Set_ActiveSheet(2);
      EXPECT_EQ(book->GetCellValue(1, 1).ToString(), u"2.5");
      EXPECT_EQ(book->GetCellValue(1, 2).ToString(), u"second");
      EXPECT_EQ(book->Get_PageHeader(), u"");
    }
  }
  std::filesystem::remove_all(dir);
}
