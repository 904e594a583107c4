/*
 * Checks how TSheetInfo pairs a source with a destination while sheets are copied: which
 * workbook's tables it hands out, which sheets it finds, how it carries differential formats over
 * and where the copy generation is kept. The format cases use a fake list that holds one byte for
 * each format, hooked into the globals through their DXF pointer.
 */
#include "sarvex/workbook/SheetInfo.h"

#include <gtest/gtest.h>

#include <vector>

#include "sarvex/records/DXFRecord.h"

using namespace sarvex;

namespace {

// A differential format reduced to one number, enough to see cloning and de-duplication.
class TFakeDxf : public TxBaseRecord {
public:
  explicit TFakeDxf(uint8_t value) : TxBaseRecord(0x088D, {value}) {}
};

class TFakeDxfList : public IDxfList {
public:
  std::vector<uint8_t> Values;
  // An index outside the list gives null, which is how CopyDXF(42) meets a missing record.
  std::unique_ptr<TBaseRecord> CloneDxf(int32_t index) const override {
    if (index < 0 || index >= static_cast<int32_t>(Values.size())) return nullptr;
    return std::make_unique<TFakeDxf>(Values[index]);
  }
  // Takes ownership of the record and returns the position of an equal one, or appends. The passed
  // object is dropped either way, as only its byte is kept.
  int32_t AddUnique(std::unique_ptr<TBaseRecord> dxf) override {
    const uint8_t v = static_cast<TxBaseRecord&>(*dxf).Data[0];
    for (size_t i = 0; i < Values.size(); ++i)
      if (Values[i] == v) return static_cast<int32_t>(i);
    Values.push_back(v);
    return static_cast<int32_t>(Values.size() - 1);
  }
};

} // namespace

TEST(SheetInfoTest, TablesOfSourceAndDestinationWithFallbacks) {
  TWorkbookGlobals source;
  TSheetInfo noDest(0, 0, 0, &source, nullptr, nullptr, nullptr, false);
  EXPECT_TRUE(noDest.DiffWorkbook());
  EXPECT_EQ(noDest.Get_SourceReferences(), source.References.get());
  EXPECT_EQ(noDest.Get_DestReferences(), nullptr);
  // Names fall back to the source when there is no destination, while references give null.
  EXPECT_EQ(noDest.Get_DestNames(), source.Names.get());

  TWorkbookGlobals dest;
  TSheetInfo both(0, 0, 0, &source, &dest, nullptr, nullptr, false);
  EXPECT_EQ(both.Get_DestNames(), dest.Names.get());
  EXPECT_EQ(both.Get_DestReferences(), dest.References.get());

  TSheetInfo none(-1, -1, -1, nullptr, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(none.Get_SourceNames(), nullptr);
  EXPECT_EQ(none.Get_SourceReferences(), nullptr);
  EXPECT_FALSE(none.DiffWorkbook());
}

TEST(SheetInfoTest, SheetsLookedUpInListsAtFormulaSheetPositions) {
  // These addresses belong to no real sheet, so the case holds only while TSheetInfo keeps the
  // pointers without following them.
  auto* a = reinterpret_cast<TSheet*>(0x100);
  auto* b = reinterpret_cast<TSheet*>(0x200);
  const std::vector<TSheet*> sources{a, b};
  const std::vector<TSheet*> dests{b};
  // Source position 1 picks b from the first list and destination position 0 picks b from the
  // second.
  TSheetInfo info(1, 1, 0, nullptr, nullptr, sources, dests, true);
  EXPECT_EQ(info.SourceSheet, b);
  EXPECT_EQ(info.DestSheet, b);
  EXPECT_EQ(info.GetInsSheet(), 1);
  EXPECT_EQ(info.GetSourceFormulaSheet(), 1);
  EXPECT_TRUE(info.Option);

  // Position -1 and position 5 in an empty list both give null instead of failing.
  TSheetInfo missing(0, -1, 5, nullptr, nullptr, sources, {}, false);
  EXPECT_EQ(missing.SourceSheet, nullptr);
  EXPECT_EQ(missing.DestSheet, nullptr);
}

TEST(SheetInfoTest, CopyDxfKeepsIndexInOneWorkbookAndDeduplicatesAcross) {
  TFakeDxfList sourceList, destList;
  sourceList.Values = {7, 9};
  destList.Values = {9};
  TWorkbookGlobals source, dest;
  source.DXF = &sourceList;
  dest.DXF = &destList;

  TSheetInfo same(0, 0, 0, &source, &source, nullptr, nullptr, false);
  EXPECT_EQ(same.CopyDXF(1), 1);
  EXPECT_EQ(same.CopyDXF(42), 42); // no record there: unchanged inside one workbook

  TSheetInfo across(0, 0, 0, &source, &dest, nullptr, nullptr, false);
  EXPECT_EQ(across.CopyDXF(-1), -1);
  // Source format 1 is 9, which the destination holds at 0. Source format 0 is 7, which is
  // appended at 1 and found there the second time.
  EXPECT_EQ(across.CopyDXF(1), 0); // an equal format already there
  EXPECT_EQ(across.CopyDXF(0), 1); // added
  EXPECT_EQ(across.CopyDXF(0), 1);
  EXPECT_EQ(destList.Values, (std::vector<uint8_t>{9, 7}));
}

TEST(SheetInfoTest, CopyGenerationLivesInSourceGlobals) {
  TWorkbookGlobals source;
  TSheetInfo info(0, 0, 0, &source, &source, nullptr, nullptr, false);
  info.IncCopiedGen();
  info.IncCopiedGen();
  EXPECT_EQ(info.CopiedGen().Generation, 2);
  // Pushing returns the old state and starts a nested level at generation 0; popping puts the
  // saved state back whole.
  const TCopiedGen saved = info.PushCopiedGen();
  EXPECT_EQ(saved.Generation, 2);
  EXPECT_EQ(info.CopiedGen().Level, 1);
  EXPECT_EQ(info.CopiedGen().Generation, 0);
  info.PopCopiedGen(saved);
  EXPECT_EQ(info.CopiedGen(), saved);
}
