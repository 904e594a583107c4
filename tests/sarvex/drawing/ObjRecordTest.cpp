// OBJ records with their subrecords and TXO text objects: what they read, the bytes they write
// back, the templates of new objects and refused bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../records/RecordingStream.h"
#include "EscherTestKit.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/records/SaveData.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ObjRecordTest {

using namespace sarvex;
using sarvex::test::TBiffRecord;
using sarvex::test::SplitBiff;
using sarvex::test::TRecordingStream;

namespace {

using Bytes = std::vector<uint8_t>;

// Functions of formulas read without a workbook.
TFunctionCache Functions;

TSaveData NoSaveData() { return TSaveData(0, nullptr, nullptr, nullptr, 0); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Cmo(int type, int id, int flags, uint8_t reserved = 0) {
  Bytes b = {0x15, 0, 0x12, 0, uint8_t(type), 0, uint8_t(id), uint8_t(id >> 8), uint8_t(flags), uint8_t(flags >> 8)};
  b.resize(22, reserved);
  return b;
}

const Bytes End = {0, 0, 0, 0};

// A written OBJ record's body.
Bytes Written(const TObjRecord& obj) {
  TRecordingStream out;
  TSaveData save = NoSaveData();
  obj.SaveToStream(out, save, 0);
  EXPECT_EQ(static_cast<int32_t>(out.Bytes.size()), obj.TotalSize());
  const auto records = SplitBiff(out.Bytes);
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Id, 0x005D);
  return records[0].Body;
}

Bytes Resaved(const Bytes& body) { return Written(TObjRecord(body, nullptr, nullptr, &Functions)); }

// A check box linked to A1: a 5-byte tRef padded to an even block.
const Bytes CellLink = {0x14, 0, 0x0C, 0, 0x05, 0, 0, 0, 0, 0, 0x24, 0, 0, 0, 0xC0, 0};

} // namespace

TEST(ObjRecordTest, WritesBackWhatItReadsApartFromTheClearedBytes) {
  struct Case {
    const char* Name;
    Bytes In;
    Bytes Out;
  };
  const Bytes lbsBody = {0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0};
  Bytes sbs = {0x0C, 0, 0x14, 0, 0, 0, 0, 0, 5, 0, 10, 0, 100, 0, 1, 0, 1, 0, 0, 0, 16, 0, 1, 0};
  Bytes sbsFixed = sbs;
  sbsFixed[8] = 10;
  Bytes sbsMin = sbs;
  sbsMin[10] = 0x00, sbsMin[11] = 0x80, sbsMin[8] = 0;
  Bytes sbsMinFixed = sbsMin;
  sbsMinFixed[11] = 0;
  const Case cases[] = {
      {"reserved bytes of the common data are cleared", Cat({Cmo(8, 3, 0x6011, 0xAB), End}),
       Cat({Cmo(8, 3, 0x6011), End})},
      {"bytes after the end marker are kept", Cat({Cmo(25, 1, 0x4011), End, {1, 2, 3}}),
       Cat({Cmo(25, 1, 0x4011), End, {1, 2, 3}})},
      {"a cell-link formula keeps its tokens and padding", Cat({Cmo(11, 2, 0x11), CellLink, End}),
       Cat({Cmo(11, 2, 0x11), CellLink, End})},
      {"a memory area's range list follows the tokens, outside their length",
       Cat({Cmo(11, 2, 0x11), {0x14, 0, 0x10, 0, 0x07, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0, 0, 0, 0, 0, 0}, End}),
       Cat({Cmo(11, 2, 0x11), {0x14, 0, 0x10, 0, 0x07, 0, 0, 0, 0, 0, 0x26, 0, 0, 0, 0, 0, 0, 0, 0, 0}, End})},
      {"a formula of size 0 writes only its size", Cat({Cmo(11, 2, 0x11), {0x04, 0, 0, 0}, End}),
       Cat({Cmo(11, 2, 0x11), {0x04, 0, 0, 0}, End})},
      {"subrecords take their canonical order", Cat({Cmo(12, 1, 0x11), {0x11, 0, 4, 0, 0, 0, 0, 0}, {0x0A, 0, 2, 0, 0, 0}, End}),
       Cat({Cmo(12, 1, 0x11), {0x0A, 0, 2, 0, 0, 0}, {0x11, 0, 4, 0, 0, 0, 0, 0}, End})},
      {"subrecords of unknown types go first, in their order", Cat({Cmo(8, 1, 0), {0x16, 0, 0, 0}, {0x17, 0, 0, 0}, End}),
       Cat({{0x16, 0, 0, 0}, {0x17, 0, 0, 0}, Cmo(8, 1, 0), End})},
      {"a list's data at offset 46 gets cb 0x1FEE", Cat({Cmo(18, 1, 0x11), sbs, {0x13, 0, 0x34, 0x12}, lbsBody}),
       Cat({Cmo(18, 1, 0x11), sbsFixed, {0x13, 0, 0xEE, 0x1F}, lbsBody})},
      {"a value below the minimum is raised to it", Cat({Cmo(16, 1, 0x11), sbs, End}),
       Cat({Cmo(16, 1, 0x11), sbsFixed, End})},
      {"a minimum past 0x7FFF becomes 0", Cat({Cmo(16, 1, 0x11), sbsMin, End}),
       Cat({Cmo(16, 1, 0x11), sbsMinFixed, End})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Resaved(c.In), c.Out);
  }
}

// LibreOffice reads a check box's or option button's state from the first word of ftCbls, which
// the format leaves unused: a state set is written there as well as in ftCblsData.
TEST(ObjRecordTest, SettingTheStateWritesItToBothCheckBoxSubrecords) {
  TObjRecord box(Cat({Cmo(11, 3, 0x11), {0x0A, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                      {0x12, 0, 8, 0, 0, 0, 0, 0, 0, 0, 3, 0}, End}),
                 nullptr, nullptr, &Functions);
  for (const TCheckboxState state : {TCheckboxState::Checked, TCheckboxState::Indeterminate, TCheckboxState::Unchecked}) {
    EXPECT_TRUE(box.SetCheckbox(state));
    EXPECT_EQ(box.GetCheckbox(), state);
    ASSERT_NE(box.recx(TObjFt::Cbls), nullptr);
    EXPECT_EQ(box.recx(TObjFt::Cbls)->GetWord(4), static_cast<int32_t>(state));
  }
  // The rest of ftCbls and the record's size stay as they were.
  EXPECT_EQ(box.recx(TObjFt::Cbls)->Data.size(), 16u);
  EXPECT_EQ(box.TotalSizeNoHeaders(), 22 + 16 + 12 + 4);
}

TEST(ObjRecordTest, ReadsControlStateAndTheKeyOfAnEmbeddedControl) {
  const TObjRecord box(Cat({Cmo(11, 7, 0x11), {0x12, 0, 8, 0, 1, 0, 0, 0, 0, 0, 1, 0}, CellLink, End}), nullptr,
                       nullptr, &Functions);
  EXPECT_EQ(box.Get_ObjType(), 11);
  EXPECT_EQ(box.Get_ObjId(), 7);
  EXPECT_EQ(box.GetCheckbox(), TCheckboxState::Checked);
  EXPECT_FALSE(box.Get_Obj3D());
  ASSERT_NE(box.recf(TObjFt::CblsFmla), nullptr);
  EXPECT_EQ(box.recf(TObjFt::CblsFmla)->Get_Tokens()->Count(), 1);

  // An ActiveX control (0x0010) with a data size (0x0020): table position, data size, key size
  // and 8 key bytes follow the tTbl formula, then the cell link and an empty list range.
  const Bytes tbl = {0x0C, 0, 5, 0, 0, 0, 0, 0, 0x02, 1, 0, 2, 0, 0};
  const Bytes after = {0x10, 0, 0, 0, 0x20, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes link = {0x0C, 0, 0x05, 0, 0, 0, 0, 0, 0x24, 0, 0, 0, 0xC0, 0};
  const Bytes body = Cat({tbl, after, link, {0, 0}});
  const Bytes pict = Cat({{0x09, 0, uint8_t(body.size()), 0}, body});
  const Bytes in = Cat({Cmo(8, 1, 0x2015), {0x07, 0, 2, 0, 2, 0}, {0x08, 0, 2, 0, 0x31, 0}, pict, End});
  const TObjRecord control(in, nullptr, nullptr, &Functions);
  ASSERT_NE(control.recpf(), nullptr);
  EXPECT_EQ(control.recpf()->After, after);
  ASSERT_NE(control.recpf()->AddressFormula, nullptr);
  EXPECT_EQ(control.recpf()->AddressFormula->Tokens->Count(), 1);
  EXPECT_TRUE(control.Get_IsActiveX());
  EXPECT_FALSE(control.Get_IsCamera());
  EXPECT_EQ(Written(control), in);

  // The flags apply to the picture formula also when they come after it: it reads the same parts
  // and the record writes as above.
  const TObjRecord late(Cat({Cmo(8, 1, 0x2015), {0x07, 0, 2, 0, 2, 0}, pict, {0x08, 0, 2, 0, 0x31, 0}, End}), nullptr,
                        nullptr, &Functions);
  ASSERT_NE(late.recpf(), nullptr);
  EXPECT_EQ(late.recpf()->After, after);
  ASSERT_NE(late.recpf()->AddressFormula, nullptr);
  EXPECT_EQ(Written(late), in);
}

TEST(ObjRecordTest, RefusesSizesPastTheRecord) {
  const Bytes cases[] = {
      Cat({Cmo(8, 1, 0), {0x07, 0, 9, 0, 0}}),                        // cb past the end
      Cat({Cmo(8, 1, 0), {0x04, 0, 0x20, 0, 5, 0, 0, 0, 0, 0}}),      // formula size past the end
      Cat({Cmo(8, 1, 0), {0x04, 0, 0x08, 0, 0x40, 0, 0, 0, 0, 0, 0, 0}}), // tokens past the size
      Cat({Cmo(8, 1, 0), {0x08, 0, 2, 0, 0x10, 0}, {0x09, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}}),
      // the same key size with the flags after the picture formula
      Cat({Cmo(8, 1, 0), {0x09, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}, {0x08, 0, 2, 0, 0x10, 0}}),
      {0x15},
  };
  for (const Bytes& body : cases) {
    try {
      TObjRecord obj(body, nullptr, nullptr, &Functions);
      ADD_FAILURE() << "read";
    } catch (const ESarvexException& e) {
      EXPECT_NE(std::string(e.what()).find("File invalid"), std::string::npos) << e.what();
    }
  }
}

TEST(ObjRecordTest, TemplatesHaveTheirSizesAndTakeConsecutiveIds) {
  int32_t maxId = 5;
  struct Case {
    std::unique_ptr<RUrObj> Obj;
    int32_t Type;
    int32_t Size;
  };
  Case cases[] = {
      {RUrObj::CreateEmptyImg(maxId), 8, 38},       {RUrObj::CreateEmptyShape(maxId), 30, 26},
      {RUrObj::CreateEmptyGroup(maxId), 0, 32},     {RUrObj::CreateEmptyNote(maxId), 25, 52},
      {RUrObj::CreateEmptyAutoFilter(maxId), 20, 70}, {RUrObj::CreateEmptyCheckbox(maxId), 11, 54},
      {RUrObj::CreateEmptyRadioButton(maxId), 12, 72}, {RUrObj::CreateEmptyGroupBox(maxId), 19, 36},
      {RUrObj::CreateEmptyButton(maxId), 7, 26},    {RUrObj::CreateEmptyComboBox(maxId), 20, 70},
      {RUrObj::CreateEmptyListBox(maxId), 18, 60},  {RUrObj::CreateEmptyLabel(maxId), 14, 26},
      {RUrObj::CreateEmptySpinner(maxId), 16, 50},  {RUrObj::CreateEmptyScrollBar(maxId), 17, 50},
  };
  int32_t id = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    EXPECT_EQ(c.Obj->Get_ObjType(), c.Type);
    EXPECT_EQ(c.Obj->GetId(), id++);
    EXPECT_EQ(c.Obj->Obj()->TotalSizeNoHeaders(), c.Size);
  }
  EXPECT_EQ(maxId, 19);
  EXPECT_TRUE(cases[0].Obj->Obj()->Get_IsAutoPic());
  EXPECT_TRUE(cases[4].Obj->Obj()->IsAutoFilter());
  EXPECT_FALSE(cases[4].Obj->Get_IsFormControl());
  EXPECT_TRUE(cases[9].Obj->Get_IsFormControl());
  EXPECT_EQ(cases[9].Obj->GetFmlaLinkId(), TObjFt::SbsFmla);
  EXPECT_EQ(cases[7].Obj->GetFmlaLinkId(), TObjFt::CblsFmla);
}

// ---- text objects

namespace {

Bytes TxoBody(int options, int length, int runBytes) {
  return {uint8_t(options), uint8_t(options >> 8), 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(length), uint8_t(length >> 8),
          uint8_t(runBytes), uint8_t(runBytes >> 8), 0, 0, 0, 0};
}

Bytes RunBytes(int first, int font) { return {uint8_t(first), uint8_t(first >> 8), uint8_t(font), uint8_t(font >> 8), 0, 0, 0, 0}; }

std::unique_ptr<TTXO> ReadTxo(std::vector<TBiffRecord> records) {
  sarvex::test::TQueueLoader loader(std::move(records));
  auto txo = std::make_unique<TTXO>();
  txo->LoadFromStream(loader, nullptr, loader.LoadxBaseRecord());
  return txo;
}

std::vector<TBiffRecord> WrittenTxo(const TTXO& txo) {
  TRecordingStream out;
  TSaveData save = NoSaveData();
  txo.SaveToStream(out, save);
  EXPECT_EQ(static_cast<int64_t>(out.Bytes.size()), txo.TotalSize(nullptr));
  return SplitBiff(out.Bytes);
}

} // namespace

TEST(TxoTest, ANewTextWritesItsOptionsTextAndClosingRuns) {
  TTXO txo;
  txo.Text = u"Ab";
  auto records = WrittenTxo(txo);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Body, TxoBody(0x0212, 2, 16));
  EXPECT_EQ(records[1].Body, (Bytes{0, 'A', 'b'}));
  EXPECT_EQ(records[2].Body, Cat({RunBytes(0, 0), RunBytes(2, 0)}));

  // A character above 0xFF: two bytes each. A run at 0 is kept, runs past the end dropped.
  txo.Text = u"a\u0100c";
  txo.Runs = {{0, 5, 0}, {3, 6, 0}, {9, 7, 0}};
  records = WrittenTxo(txo);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].Body, (Bytes{1, 'a', 0, 0x00, 0x01, 'c', 0}));
  EXPECT_EQ(records[2].Body, Cat({RunBytes(0, 5), RunBytes(3, 6)}));

  // A first run past 0 gets a leading run.
  txo.Runs = {{2, 4, 0}};
  EXPECT_EQ(WrittenTxo(txo)[2].Body, Cat({RunBytes(0, 0), RunBytes(2, 4), RunBytes(3, 0)}));

  txo.Text.clear();
  records = WrittenTxo(txo);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Body, TxoBody(0x0212, 0, 0));
}

TEST(TxoTest, LongTextsAndManyRunsSpanFurtherContinueRecords) {
  TTXO txo;
  txo.Text.assign(9000, u'x');
  for (int i = 0; i < 1100; ++i) txo.Runs.push_back({i, 1, 0});
  const auto records = WrittenTxo(txo);
  // 8,223 characters and the rest, each piece with its option byte; 1,028 runs and the rest.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[1].Body.size(), 8224u);
  EXPECT_EQ(records[2].Body.size(), 1u + 9000 - 8223);
  EXPECT_EQ(records[2].Body[0], 0);
  EXPECT_EQ(records[3].Body.size(), 8224u);
  EXPECT_EQ(records[4].Body.size(), (1101u - 1028) * 8);

  // What was written reads back the same.
  const auto back = ReadTxo(records);
  EXPECT_EQ(back->Text, txo.Text);
  EXPECT_EQ(back->Runs.size(), 1101u);
  EXPECT_EQ(back->RemainingData, nullptr);

  // Past the 16-bit length the text cannot be stored: refused before a byte is written.
  txo.Text.assign(0x10000, u'x');
  EXPECT_THROW(txo.TotalSize(nullptr), ESarvexException);
}

// A text of emoji longer than one record: the piece ends before a surrogate pair that would
// straddle the record's end, so each record's characters decode on their own. A pair that
// another writer split is joined when read.
TEST(TxoTest, SurrogatePairsStayInOneRecord) {
  TTXO txo;
  for (int i = 0; i < 3000; ++i) txo.Text += u"\U0001F600";
  const auto records = WrittenTxo(txo);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].Body.size(), 1u + 2 * 4110);
  EXPECT_EQ(records[2].Body.size(), 1u + 2 * 1890);
  EXPECT_EQ(records[2].Body[0], 1);
  EXPECT_EQ(records[2].Body[1] | (records[2].Body[2] << 8), 0xD83D); // the pair starts the next record
  EXPECT_EQ(ReadTxo(records)->Text, txo.Text);

  const auto split = ReadTxo({{0x01B6, TxoBody(0x0212, 3, 16)},
                              {0x003C, {1, 'a', 0, 0x3D, 0xD8}},
                              {0x003C, {1, 0x00, 0xDE}},
                              {0x003C, Cat({RunBytes(0, 0), RunBytes(3, 0)})}});
  EXPECT_EQ(split->Text, u"a\U0001F600");
}

TEST(TxoTest, ReadsTextRunsAndWhatCarriesTheDrawingOn) {
  // Text "Hello" over two pieces of different widths, runs, then a drawing continuation.
  const auto txo = ReadTxo({{0x01B6, TxoBody(0x0216, 5, 24)},
                            {0x003C, {0, 'H', 'e'}},
                            {0x003C, {1, 'l', 0, 'l', 0, 'o', 0}},
                            {0x003C, Cat({RunBytes(0, 3), RunBytes(2, 0xFC05)})},
                            {0x003C, RunBytes(5, 0)},
                            {0x003C, {0x0F, 0, 0x04, 0xF0}}});
  EXPECT_EQ(txo->Text, u"Hello");
  ASSERT_EQ(txo->Runs.size(), 3u);
  EXPECT_EQ(txo->Runs[1].Font(), 5);
  EXPECT_EQ(txo->GetVAlignCode(), 1);
  EXPECT_EQ(txo->GetHAlignCode(), 3);
  ASSERT_NE(txo->RemainingData, nullptr);
  EXPECT_EQ(txo->RemainingData->Data, (Bytes{0x0F, 0, 0x04, 0xF0}));

  // An empty text: all continuations carry the drawing.
  EXPECT_NE(ReadTxo({{0x01B6, TxoBody(0x0212, 0, 0)}, {0x003C, {1, 2}}})->RemainingData, nullptr);

  // Lengths and run counts past their continuations are refused.
  const std::vector<std::vector<TBiffRecord>> bad = {
      {{0x01B6, TxoBody(0x0212, 9, 16)}, {0x003C, {0, 'a', 'b'}}},
      {{0x01B6, TxoBody(0x0212, 2, 800)}, {0x003C, {0, 'a', 'b'}}, {0x003C, RunBytes(0, 0)}},
      {{0x01B6, Bytes(10, 0)}},
  };
  for (const auto& records : bad) EXPECT_THROW(ReadTxo(records), ESarvexException);
}

TEST(TxoTest, AlignmentAndRotationCodes) {
  TTXO txo;
  txo.SetVAlignCode(3);
  EXPECT_EQ(txo.Options, 0x0232);
  txo.Set_TextRotation(3);
  EXPECT_EQ(txo.Rotation, 1);
  EXPECT_EQ(txo.Get_TextRotation(), 3);
  txo.Set_LockText(false);
  EXPECT_EQ(txo.Options, 0x0032);
}

} // namespace file_ObjRecordTest
