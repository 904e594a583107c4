// The OfficeArt trees of a sheet and of a workbook: how they are cut into BIFF records, read
// back from them, and refused when their bytes lie.
#include <gtest/gtest.h>

#include "EscherTestKit.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherSolver.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/NoteList.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// Every save in these tests goes through this: no owner, no tables and zero settings, which is
// enough to write drawing trees on their own.
TSaveData NoSaveData() { return TSaveData(0, nullptr, nullptr, nullptr, 0); }

// A drawing read from the records, and what it writes back.
struct TLoaded {
  // Declared before Drawing because members are destroyed in reverse order. The drawing holds a
  // pointer to this group, so the group has to be the last to go.
  TDrawingGroup Group{0x00EB, 0};
  std::unique_ptr<TDrawing> Drawing;
  std::vector<TBiffRecord> Written;
  int64_t Size = 0;
};

// Loads a drawing from BIFF records (the first one handed over as the record just read, with the
// CONTINUE records after it) and writes it back.
std::unique_ptr<TLoaded> RoundTrip(const std::vector<TBiffRecord>& records, int32_t recordId = 0x00EC,
                                   int32_t prefix = 0) {
  // The drawing keeps the address of Group, so the result lives on the heap. Moving the unique_ptr
  // out to the caller leaves that address unchanged.
  auto result = std::make_unique<TLoaded>();
  result->Drawing = std::make_unique<TDrawing>(&result->Group, recordId, prefix);
  TQueueLoader loader(records);
  std::unique_ptr<TxBaseRecord> first = loader.LoadxBaseRecord();
  result->Drawing->LoadFromStream(loader, nullptr, std::move(first), false);
  // The load has to fetch the OBJ, TXO and further drawing records itself. A record left in the
  // queue means the tree was judged complete too early.
  EXPECT_EQ(loader.Left(), 0u);
  TRecordingStream out;
  TSaveData save = NoSaveData();
  result->Drawing->SaveToStream(out, save);
  result->Written = SplitBiff(out.Bytes);
  // TotalSize counts the 4-byte BIFF header of each record as well as the bodies, since out.Bytes
  // holds both. A plan that cuts differently from the writer shows up here.
  result->Size = result->Drawing->TotalSize();
  EXPECT_EQ(result->Size, static_cast<int64_t>(out.Bytes.size()));
  return result;
}

std::vector<int32_t> Sizes(const std::vector<TBiffRecord>& records) {
  std::vector<int32_t> out;
  for (const auto& r : records) out.push_back(static_cast<int32_t>(r.Body.size()));
  return out;
}

std::vector<int32_t> Ids(const std::vector<TBiffRecord>& records) {
  std::vector<int32_t> out;
  for (const auto& r : records) out.push_back(r.Id);
  return out;
}

// Runs the action and gives the message of the library's own exception. Other exception types pass
// through and fail the test, and an action that throws nothing yields "(no error)", so a missing
// refusal shows up as a text mismatch.
std::u16string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.Message();
  }
  return u"(no error)";
}

} // namespace

TEST(EscherPlanTest, CutsTreesAtTheRecordLimit) {
  struct TCase {
    std::vector<uint32_t> Lengths; // data records inside the drawing container
    std::vector<int32_t> Expected;
  };
  // FlatTree adds 16 bytes of headers to each length. 8,208 fills one record exactly (8,224) and
  // must not leave an empty CONTINUE behind; 8,209 pushes a single byte into a second record.
  const TCase cases[] = {
      // 20,000 OfficeArt bytes: 8 + 8 + 19,984.
      {{19984}, {8224, 8224, 3552}},
      {{8208}, {8224}},
      {{8209}, {8224, 1}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> tree = FlatTree(c.Lengths);
    const auto loaded = RoundTrip(CutRecords(tree, 0x00EC));
    EXPECT_EQ(Sizes(loaded->Written), c.Expected);
    EXPECT_EQ(loaded->Written.front().Id, 0x00EC);
    for (size_t i = 1; i < loaded->Written.size(); ++i) EXPECT_EQ(loaded->Written[i].Id, 0x003C);
    // Sizes and ids alone would not notice bytes lost or doubled at a cut, so the joined bodies
    // are compared with the input tree.
    EXPECT_EQ(OfficeArtOf(loaded->Written), tree);
  }
}

TEST(EscherPlanTest, ARecordHeaderSplitAcrossRecordsIsWrittenAndReadAcrossThem) {
  // The second record's header starts 3 bytes before the end of the first BIFF record.
  const std::vector<uint8_t> tree = FlatTree({8224 - 8 - 8 - 3, 5});
  // The 8,205 data bytes end at offset 8,221, so the next header has 3 bytes in the first record
  // and 5 in the CONTINUE.
  const auto loaded = RoundTrip(CutRecords(tree, 0x00EC));
  ASSERT_EQ(Sizes(loaded->Written), (std::vector<int32_t>{8224, 8 - 3 + 5}));
  const auto& first = loaded->Written[0].Body;
  // These are the first 3 bytes of the split header: the two zero bytes of its version word and
  // 0x1D, the low byte of the type 0xF11D. The other 5 header bytes and the 5 data bytes make up
  // the 10 bytes of the second record.
  EXPECT_EQ(std::vector<uint8_t>(first.end() - 3, first.end()), (std::vector<uint8_t>{0x00, 0x00, 0x1D}));
  EXPECT_EQ(OfficeArtOf(loaded->Written), tree);
}

// A record holds 8,224 bytes, and the 14-byte prefix leaves 8,210 of them for the tree. The prefix
// is repeated in each record, so the cuts fall at other places than in a sheet's drawing.
TEST(EscherPlanTest, HeaderImageTreesCarryTheirPrefixInEveryRecord) {
  // 9,000 OfficeArt bytes: 14 + 8,210 in the first record, 14 + 790 in the second.
  const std::vector<uint8_t> tree = FlatTree({9000 - 16});
  struct TCase {
    bool Group;
    uint8_t First, Next;
  };
  // Byte 12 of the prefix tells a group tree (2) from a sheet's tree (1). Records after the first
  // have 4 added to it, giving 6 and 5.
  for (const TCase c : {TCase{true, 2, 6}, TCase{false, 1, 5}}) {
    std::vector<TBiffRecord> records;
    for (size_t pos = 0; pos < tree.size(); pos += 8210) {
      std::vector<uint8_t> body(14, 0);
      // The prefix starts with the record's own id, 0x0866, low byte first. Its other bytes stay
      // zero apart from byte 12.
      body[0] = 0x66, body[1] = 0x08, body[12] = pos == 0 ? c.First : c.Next;
      body.insert(body.end(), tree.begin() + static_cast<std::ptrdiff_t>(pos),
                  tree.begin() + static_cast<std::ptrdiff_t>(std::min(tree.size(), pos + 8210)));
      records.push_back({0x0866, body});
    }
    TRecordingStream out;
    TSaveData save = NoSaveData();
    int64_t size = 0;
    if (c.Group) {
      TDrawingGroup group(0x0866, 14);
      TQueueLoader loader(records);
      // TQueueLoader chains only CONTINUE records, and the second piece is another 0x0866. The
      // group therefore gets one piece here and has to ask the loader for the next.
      group.LoadFromStream(loader, loader.LoadxBaseRecord());
      group.SaveToStream(out, save);
      size = group.TotalSize();
    } else {
      TDrawingGroup group(0x0866, 14);
      TDrawing drawing(&group, 0x0866, 14);
      TQueueLoader loader(records);
      drawing.LoadFromStream(loader, nullptr, loader.LoadxBaseRecord(), false);
      drawing.SaveToStream(out, save);
      size = drawing.TotalSize();
    }
    EXPECT_EQ(size, static_cast<int64_t>(out.Bytes.size()));
    const auto written = SplitBiff(out.Bytes);
    // 804 is the 14-byte prefix plus the 790 tree bytes left over from 9,000 after 8,210.
    EXPECT_EQ(Sizes(written), (std::vector<int32_t>{8224, 804}));
    EXPECT_EQ(Ids(written), (std::vector<int32_t>{0x0866, 0x0866}));
    EXPECT_EQ(written[0].Body[12], c.First);
    EXPECT_EQ(written[1].Body[12], c.Next);
    EXPECT_EQ(OfficeArtOf(written, 14), tree);
  }
}

namespace {

// A drawing with shapes whose client-data records take an OBJ each: drawing container, Dg,
// patriarch, then per shape a shape container with its shape record, padding and client data.
std::vector<uint8_t> ShapeTree(const std::vector<uint32_t>& paddings) {
  // The tree is built from the inside out, because a header needs the finished size of what it
  // holds. A shape takes 40 bytes plus its padding, and 32 bytes come before the first one: the
  // root header, the 16-byte Dg record and the patriarch's header. The offsets at which the tests
  // cut the tree rest on these two numbers.
  std::vector<uint8_t> patriarch;
  for (size_t k = 0; k < paddings.size(); ++k) {
    std::vector<uint8_t> shape;
    PutHeader(shape, 0x0CA2, 0xF00A, 8);
    for (uint8_t b : {0, 4, 0, 0, 0, 0x0A, 0, 0}) shape.push_back(b);
    // Byte 8 is the first after the record header, the low byte of the shape id. With the 4 above
    // it the ids run 1025, 1026 and so on. One byte is enough for up to 255 shapes.
    shape[8] = static_cast<uint8_t>(k + 1);
    PutHeader(shape, 0x0000, RawRecordType, paddings[k]);
    shape.insert(shape.end(), paddings[k], 0x55);
    // The client-data record has no data of its own. Its header ends the shape, and the OBJ record
    // belongs directly after that byte.
    PutHeader(shape, 0x0000, 0xF011, 0);
    PutHeader(patriarch, 0x000F, 0xF004, static_cast<uint32_t>(shape.size()));
    patriarch.insert(patriarch.end(), shape.begin(), shape.end());
  }
  std::vector<uint8_t> body;
  PutHeader(body, 0x0010, 0xF008, 8);
  // The Dg data is the number of shapes followed by 0x0400, the last shape id, each as four bytes.
  body.insert(body.end(), {static_cast<uint8_t>(paddings.size()), 0, 0, 0, 0, 4, 0, 0});
  PutHeader(body, 0x000F, 0xF003, static_cast<uint32_t>(patriarch.size()));
  body.insert(body.end(), patriarch.begin(), patriarch.end());
  std::vector<uint8_t> out;
  PutHeader(out, 0x000F, 0xF002, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An OBJ body with just the common part: a 4-byte sub-record header, 18 bytes with the type at
// offset 4 and the id at offsets 6 and 7, and four zero bytes that end the list.
std::vector<uint8_t> ObjBody(uint16_t id, uint16_t type = 8) {
  return {0x15, 0, 0x12, 0, uint8_t(type), 0, uint8_t(id), uint8_t(id >> 8), 0x11, 0x60, 0, 0, 0, 0,
          0,    0, 0,    0, 0,             0, 0,           0,                0,    0,    0, 0};
}

// The tree cut after each client-data record, with an OBJ record in each cut.
std::vector<TBiffRecord> WithObjs(const std::vector<uint8_t>& tree, const std::vector<size_t>& cuts) {
  // The cuts are offsets into the whole tree, in ascending order. The OBJ ids count up from 1 with
  // the cuts, so the shape ending at the second cut gets id 2.
  std::vector<TBiffRecord> out;
  size_t from = 0;
  uint16_t id = 1;
  for (size_t cut : cuts) {
    out.push_back({0x00EC, std::vector<uint8_t>(tree.begin() + static_cast<std::ptrdiff_t>(from),
                                                tree.begin() + static_cast<std::ptrdiff_t>(cut))});
    out.push_back({0x005D, ObjBody(id++)});
    from = cut;
  }
  // A last cut at the end of the tree leaves nothing over, and no empty drawing record is added
  // after the final OBJ.
  if (from < tree.size())
    out.push_back({0x00EC, std::vector<uint8_t>(tree.begin() + static_cast<std::ptrdiff_t>(from), tree.end())});
  return out;
}

} // namespace

TEST(EscherPlanTest, ClientDataCutsTheDrawingAndTheLastOneEndsIt) {
  // First shape's client data ends at OfficeArt byte 300.
  const uint32_t firstPadding = 300 - (8 + 8 + 8 + 8 + 8 + 8 + 8 + 8 + 8);
  // The 72 bytes taken off are nine pieces of 8: the headers of the root, Dg, patriarch, shape
  // container, shape record, padding and client data, and the bodies of the Dg and the shape
  // record. That leaves 228 bytes of padding.
  const std::vector<uint8_t> tree = ShapeTree({firstPadding, 40});
  const size_t second = tree.size();
  const auto loaded = RoundTrip(WithObjs(tree, {300, second}));
  // The second OBJ is the last record: after the final client data there is no more tree, so no
  // third drawing record may follow.
  EXPECT_EQ(Ids(loaded->Written), (std::vector<int32_t>{0x00EC, 0x005D, 0x00EC, 0x005D}));
  EXPECT_EQ(Sizes(loaded->Written)[0], 300);
  EXPECT_EQ(OfficeArtOf(loaded->Written), tree);
  EXPECT_EQ(loaded->Written[3].Body, ObjBody(2));
}

TEST(EscherPlanTest, DrawingDataCarriedOnInContinueRecordsAfterAnObjIsWrittenBackAsADrawingRecord) {
  const std::vector<uint8_t> tree = ShapeTree({20, 30});
  std::vector<TBiffRecord> records = WithObjs(tree, {0, tree.size()});
  // The cut after the first shape: its rest follows the OBJ as a CONTINUE record.
  const size_t cut = 8 + 16 + 8 + (8 + 8 + 8 + 8 + 20 + 8);
  // The cut is at byte 92, 32 before the shapes and 60 for the first one. TQueueLoader hands out
  // the first OBJ with the CONTINUE chained to it, so the load has to go on with the tree from the
  // OBJ's own chain.
  records = {{0x00EC, std::vector<uint8_t>(tree.begin(), tree.begin() + cut)},
             {0x005D, ObjBody(1)},
             {0x003C, std::vector<uint8_t>(tree.begin() + cut, tree.end())},
             {0x005D, ObjBody(2)}};
  const auto loaded = RoundTrip(records);
  EXPECT_EQ(Ids(loaded->Written), (std::vector<int32_t>{0x00EC, 0x005D, 0x00EC, 0x005D}));
  EXPECT_EQ(OfficeArtOf(loaded->Written), tree);
}

// A text box or client-data record that the drawing record goes on after has no TXO or OBJ. It
// is written the same way, in one drawing record, so that it reads back.
TEST(EscherPlanTest, AClientRecordWithoutItsClientRecordDoesNotCutTheDrawing) {
  for (const int32_t clientId : {0xF00D, 0xF011}) {
    SCOPED_TRACE(clientId);
    std::vector<uint8_t> tree;
    // The 40 bytes are the client record with its 16 bytes of data (24) and two empty records of
    // 8. These two are what the drawing goes on with where a TXO or OBJ would otherwise be due.
    PutHeader(tree, 0x000F, 0xF004, 8 + 16 + 8 + 8);
    PutHeader(tree, 0x0001, clientId, 16);
    tree.insert(tree.end(), {0, 2, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    PutHeader(tree, 0x0000, 0x0000, 0);
    PutHeader(tree, 0x0000, 0x0000, 0);
    const auto loaded = RoundTrip({{0x00EC, tree}});
    ASSERT_EQ(Ids(loaded->Written), std::vector<int32_t>{0x00EC});
    EXPECT_EQ(loaded->Written[0].Body, tree);
    // A second pass over the written records shows that they can be loaded again, which a cut
    // after the client record would prevent.
    EXPECT_EQ(RoundTrip(loaded->Written)->Written[0].Body, tree);
  }
}

TEST(EscherLoadTest, RefusesTreesWhoseBytesLie) {
  const std::u16string escher = u"Error loading Escher record";
  const std::u16string invalid = u"Error reading Excel records. File invalid";
  // Builds an action for MessageOf. The records are captured by value because the lambda outlives
  // the parameters, and each run makes its own group and drawing so that no case sees state from a
  // refused load.
  const auto load = [](std::vector<TBiffRecord> records, int32_t recordId = 0x00EC, int32_t prefix = 0) {
    return [records, recordId, prefix] {
      TDrawingGroup group(0x00EB, 0);
      TDrawing drawing(&group, recordId, prefix);
      TQueueLoader loader(records);
      drawing.LoadFromStream(loader, nullptr, loader.LoadxBaseRecord(), false);
    };
  };
  // A data record claiming 2 GB in a 10 KB chain.
  std::vector<uint8_t> huge;
  // The inner size fits the outer one (0x7FFFFF00 plus 8 is below 0x7FFFFFF0), so comparing child
  // with container finds nothing wrong. The claim has to be checked against the bytes present,
  // before memory is set aside for it.
  PutHeader(huge, 0x000F, 0xF002, 0x7FFFFFF0);
  PutHeader(huge, 0x0000, RawRecordType, 0x7FFFFF00);
  huge.resize(10000, 0x11);
  EXPECT_EQ(MessageOf(load({{0x00EC, huge}, {0x000A, {}}})), escher);
  // Containers nested past 64 levels.
  std::vector<uint8_t> deep;
  // Each container's size covers exactly the headers inside it, from 552 for the outermost down to
  // 0 for the innermost. Only the depth is left to refuse.
  for (int level = 0; level < 70; ++level) PutHeader(deep, 0x000F, 0xF003, static_cast<uint32_t>(8 * (69 - level)));
  EXPECT_EQ(MessageOf(load({{0x00EC, deep}})), escher);
  // A child longer than its container.
  std::vector<uint8_t> overrun;
  // The child needs 28 bytes of a container of 16. All its 20 data bytes are present, so running
  // out of input cannot be the cause of the refusal.
  PutHeader(overrun, 0x000F, 0xF002, 16);
  PutHeader(overrun, 0x0000, RawRecordType, 20);
  overrun.resize(overrun.size() + 20, 0);
  EXPECT_EQ(MessageOf(load({{0x00EC, overrun}})), escher);
  // A second Dg record.
  std::vector<uint8_t> twoDg;
  // The sizes agree, two records of 16 bytes in a container of 32, so the repeated record is the
  // only reason to refuse the tree.
  PutHeader(twoDg, 0x000F, 0xF002, 32);
  for (int i = 0; i < 2; ++i) {
    PutHeader(twoDg, 0x0010, 0xF008, 8);
    twoDg.resize(twoDg.size() + 8, 0);
  }
  EXPECT_EQ(MessageOf(load({{0x00EC, twoDg}})), u"Error loading Escher record. Duplicated Dg");
  // A HEADERIMAGE record shorter than its prefix.
  EXPECT_EQ(MessageOf(load({{0x0866, {0x66, 0x08, 0, 0}}}, 0x0866, 14)), u"Error reading record");
  // The drawing stops before its tree is complete.
  const std::vector<uint8_t> tree = FlatTree({100, 100});
  // 116 bytes are the root header and the whole first data record, so the tree stops between two
  // records. The cut at 50 below falls inside a record's data instead, and the two cases give
  // different messages.
  EXPECT_EQ(MessageOf(load({{0x00EC, std::vector<uint8_t>(tree.begin(), tree.begin() + 116)}, {0x0208, {}}})), invalid);
  // A data record cut short by another record.
  EXPECT_EQ(MessageOf(load({{0x00EC, std::vector<uint8_t>(tree.begin(), tree.begin() + 50)}, {0x0208, {}}})), escher);
  // A TXO where the shape waits for its OBJ.
  const std::vector<uint8_t> shapes = ShapeTree({10});
  // The tree itself is complete here; the last client-data record is what still waits for an OBJ.
  EXPECT_EQ(MessageOf(load({{0x00EC, shapes}, {0x01B6, std::vector<uint8_t>(18, 0)}})),
            u"The file has an unsupported drawing record");
  // An embedded chart stays refused, naming charts.
  EXPECT_EQ(MessageOf(load({{0x00EC, shapes}, {0x005D, ObjBody(1, 5)}})),
            u"This file has a not implemented kind of record: charts");
}

// A group-shape record of another size than its 16 bytes keeps its bytes and its size, so that
// the containers around it are written as they were read.
TEST(EscherLoadTest, AGroupShapeRecordOfAnotherSizeIsWrittenAsRead) {
  for (const uint32_t spgrSize : {0u, 4u, 20u}) {
    SCOPED_TRACE(spgrSize);
    // Sizes from the inside out. With 4 bytes of group data, sp is 28 (12 for the group record, 16
    // for the shape record), spgr is 36 and dg is 60, where 24 stands for the Dg record and the
    // patriarch's header.
    const uint32_t sp = 8 + spgrSize + 16, spgr = 8 + sp, dg = 24 + spgr;
    std::vector<uint8_t> tree;
    PutHeader(tree, 0x000F, 0xF002, dg);
    PutHeader(tree, 0x0010, 0xF008, 8);
    tree.insert(tree.end(), {1, 0, 0, 0, 0, 4, 0, 0});
    PutHeader(tree, 0x000F, 0xF003, spgr);
    PutHeader(tree, 0x000F, 0xF004, sp);
    PutHeader(tree, 0x0001, 0xF009, spgrSize);
    tree.resize(tree.size() + spgrSize, 0);
    PutHeader(tree, 0x0002, 0xF00A, 8);
    tree.insert(tree.end(), {0, 4, 0, 0, 5, 0, 0, 0});
    const auto loaded = RoundTrip({{0x00EC, tree}});
    ASSERT_EQ(loaded->Written.size(), 1u);
    EXPECT_EQ(loaded->Written[0].Body, tree);
  }
}

TEST(EscherLoadTest, RefusesASecondDggOrBlipStoreInAGroup) {
  for (const int32_t id : {0xF006, 0xF001}) {
    std::vector<uint8_t> body;
    for (int i = 0; i < 2; ++i) {
      // Both records are well formed: the Dgg has its 16 bytes and an empty blip store has none.
      // The first of each loads, and the second is refused by name.
      if (id == 0xF006) {
        PutHeader(body, 0x0000, 0xF006, 16);
        body.resize(body.size() + 16, 0);
      } else {
        PutHeader(body, 0x000F, 0xF001, 0);
      }
    }
    std::vector<uint8_t> tree;
    PutHeader(tree, 0x000F, 0xF000, static_cast<uint32_t>(body.size()));
    tree.insert(tree.end(), body.begin(), body.end());
    TDrawingGroup group(0x00EB, 0);
    TQueueLoader loader({{0x00EB, tree}});
    EXPECT_EQ(MessageOf([&] { group.LoadFromStream(loader, loader.LoadxBaseRecord()); }),
              id == 0xF006 ? u"Error loading Escher record. Duplicated Dgg" : u"Error loading Escher record. Duplicated BStore");
  }
}

TEST(EscherClusterTest, ShapeIdsComeInClustersOf1024PerDrawing) {
  TDrawingGroup group(0x00EB, 0);
  group.EnsureDwgGroup();
  TEscherDggRecord& dgg = *group.DwgGroupCache->Dgg;
  EXPECT_EQ(dgg.SpidMax(), 2);
  int64_t dg1 = 0, first1 = 0, dg2 = 0, first2 = 0;
  // A drawing's first shape id is its cluster's number times 1024: 1024 for the first cluster,
  // 2048 for the second. Asking for a cluster also counts the drawing as saved.
  dgg.GetNewDgIdAndCluster(dg1, first1);
  EXPECT_EQ(dg1, 1);
  EXPECT_EQ(first1, 1024);
  EXPECT_EQ(dgg.ClusterCount(), 1);
  EXPECT_EQ(dgg.Get_DwgSaved(), 1);
  TEscherDwgCache cache;
  TEscherDgRecord dg(dg1, 0, first1, group.DwgGroupCache.get(), &cache, nullptr);
  EXPECT_EQ(dg.IncMaxShapeId(), 1024);
  // SpidMax is one past the highest id handed out, 1025 after id 1024.
  EXPECT_EQ(dgg.SpidMax(), 1025);
  // The second drawing takes ids from 2048 on, directly behind the first drawing's cluster. The
  // first one can therefore not simply count on when its cluster is full.
  dgg.GetNewDgIdAndCluster(dg2, first2);
  EXPECT_EQ(dg2, 2);
  EXPECT_EQ(first2, 2048);
  // These 1,023 calls use up ids 1025 to 2047, the rest of the first cluster.
  for (int i = 1; i < 1024; ++i) dg.IncMaxShapeId();
  // The 1,025th shape of drawing 1 opens a third cluster, for drawing 1.
  EXPECT_EQ(dg.IncMaxShapeId(), 3072);
  EXPECT_EQ(dgg.ClusterCount(), 3);
  EXPECT_EQ(dg.Csp(), 1025);
}

TEST(EscherShapeTest, WritesLibraryShapeTypesAsOfficeArtTypesAndClampsChildAnchors) {
  TEscherDwgCache cache;
  TEscherDwgGroupCache groupCache;
  TEscherSpContainerRecord container(TEscherRecordHeader(0x000F, 0xF004, 0), &groupCache, &cache, nullptr);
  // The record is never added to the container's list; being constructed with the container as
  // parent is enough to set container.Sp. The two last arguments give the flags 0x0A00.
  TEscherSpRecord sp((1047 << 4) | 2, 1025, &groupCache, &cache, &container, false, false, false, true, true);
  EXPECT_EQ(container.Sp, &sp);
  EXPECT_EQ(sp.Get_Flags(), 0x0A00);
  TRecordingStream out;
  TSaveData save = NoSaveData();
  TBreakList breaks({}, 0);
  // The break list plays the part of the drawing's plan: a drawing record starts at byte 0 and
  // ends at 16, the full length of this record with its header.
  breaks.Add(0x00EC, 0);
  breaks.Add(0, 16);
  sp.SaveToStream(out, save, &breaks);
  const auto records = SplitBiff(out.Bytes);
  ASSERT_EQ(records.size(), 1u);
  // The library's own type 1047 is written as OfficeArt type 8, and flag 0x80 is added to 0x0A00.
  // Offset 12 is the flags word, after the 8-byte header and the 4-byte id.
  EXPECT_EQ(records[0].Body[0] | records[0].Body[1] << 8, (8 << 4) | 2);
  EXPECT_EQ(records[0].Body[12] | records[0].Body[13] << 8, 0x0A80);
  // The translation happens only in the bytes written. The record in memory keeps its type and
  // flags, so a later save starts from the same values.
  EXPECT_EQ(sp.Get_ShapeType(), 1047);
  EXPECT_EQ(sp.Get_Flags(), 0x0A00);

  auto anchor = TEscherChildAnchorRecord::CreateFromData(&groupCache, &cache, &container, 0, 0, 0, 0);
  EXPECT_EQ(container.ChildAnchor, anchor.get());
  // Coordinates are held wider than the 32 bits the file has for them. A value below the range is
  // written as INT32_MIN; cutting off its high bits would put the shape somewhere else.
  anchor->Left = -5000000000;
  anchor->Right = 10;
  anchor->Bottom = 20;
  TRecordingStream anchorOut;
  TBreakList anchorBreaks({}, 0);
  anchorBreaks.Add(0x00EC, 0);
  anchorBreaks.Add(0, 24);
  anchor->SaveToStream(anchorOut, save, &anchorBreaks);
  const auto body = SplitBiff(anchorOut.Bytes)[0].Body;
  EXPECT_EQ(BitOps::GetInt32(body, 8), INT32_MIN);
  EXPECT_EQ(BitOps::GetInt32(body, 12), 0);
  EXPECT_EQ(BitOps::GetInt32(body, 16), 10);
  EXPECT_EQ(BitOps::GetInt32(body, 20), 20);
  // The container holds a plain pointer to its anchor, so the anchor has to clear it when it is
  // destroyed.
  anchor.reset();
  EXPECT_EQ(container.ChildAnchor, nullptr);
}

TEST(EscherCopyTest, ACopiedShapeJoinsThePatriarchWithANewShapeId) {
  TDrawingGroup group(0x00EB, 0);
  group.EnsureDwgGroup();
  TEscherDwgGroupCache* groupCache = group.DwgGroupCache.get();
  TEscherDwgCache cache;
  // No TDrawing stands behind this cache, so the lists in which shapes and objects register are
  // created by hand before any shape is made.
  cache.Shape = std::make_unique<TEscherShapeCache>();
  cache.Obj = std::make_unique<TEscherObjCache>();
  int64_t dgId = 0, firstId = 0;
  groupCache->Dgg->GetNewDgIdAndCluster(dgId, firstId);
  TEscherContainerRecord root(TEscherRecordHeader(0x000F, 0xF002, 0), groupCache, &cache, nullptr);
  root.ContainedRecords->Add(std::make_unique<TEscherDgRecord>(dgId, 0, firstId, groupCache, &cache, &root));
  // The container takes ownership through the unique_ptr on the next line. The raw pointer stays
  // valid for the checks as long as root lives.
  auto* patriarch = new TEscherSpgrContainerRecord(TEscherRecordHeader(0x000F, 0xF003, 0), groupCache, &cache, &root);
  root.ContainedRecords->Add(std::unique_ptr<TEscherRecord>(patriarch));
  EXPECT_EQ(cache.Patriarch, patriarch);
  // A second group container does not replace the patriarch.
  TEscherSpgrContainerRecord other(TEscherRecordHeader(0x000F, 0xF003, 0), groupCache, &cache, &root);
  EXPECT_EQ(cache.Patriarch, patriarch);
  auto* shape = new TEscherSpContainerRecord(TEscherRecordHeader(0x000F, 0xF004, 0), groupCache, &cache, patriarch);
  patriarch->ContainedRecords->Add(std::unique_ptr<TEscherRecord>(shape));
  const int64_t id = cache.Dg->IncMaxShapeId();
  auto* sp = new TEscherSpRecord(0x0CA2, id, groupCache, &cache, shape, false, false, false, true, true);
  shape->ContainedRecords->Add(std::unique_ptr<TEscherRecord>(sp));

  // Copying the shape record copies the whole shape container around it and returns the shape
  // record inside the copy. The new container is added to the same patriarch, and the id comes
  // from the Dg's counter.
  auto* copy = dynamic_cast<TEscherSpRecord*>(sp->CopyDwg(0, 0, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(patriarch->ContainedRecords->Get_Count(), 2);
  EXPECT_EQ(copy->Get_Parent()->Get_Parent(), patriarch);
  EXPECT_EQ(static_cast<TEscherSpContainerRecord*>(copy->Get_Parent())->Sp, copy);
  EXPECT_EQ(copy->Get_ShapeId(), id + 1);
  EXPECT_EQ(cache.Shape->Items.size(), 2u);
  // Freeing a shape keeps the counts current.
  patriarch->ContainedRecords->Delete(1);
  EXPECT_EQ(cache.Shape->Items.size(), 1u);
  EXPECT_EQ(cache.Dg->Csp(), 1);
  EXPECT_EQ(TEscherRecord::Clone(nullptr, 0, 0, &cache, groupCache, nullptr), nullptr);
}

TEST(EscherLoadTest, AGroupCountingFewerDrawingsThanItHasOutlivesEachOfThemSafely) {
  // The group's Dgg says one drawing; two sheets hold one each. Freeing the first empties the
  // group; the second must still free its records without reaching the freed group tree.
  std::vector<uint8_t> dgg;
  PutHeader(dgg, 0x0000, 0xF006, 24);
  // The values are below 65,536, so two bytes and two zeros make each 32-bit number. The fourth
  // one is the number of drawings, 1, although two are loaded below.
  for (uint32_t v : {2048u, 2u, 2u, 1u, 1u, 2u}) dgg.insert(dgg.end(), {uint8_t(v), uint8_t(v >> 8), 0, 0});
  std::vector<uint8_t> groupTree;
  PutHeader(groupTree, 0x000F, 0xF000, static_cast<uint32_t>(dgg.size()));
  groupTree.insert(groupTree.end(), dgg.begin(), dgg.end());
  TDrawingGroup group(0x00EB, 0);
  TQueueLoader groupLoader({{0x00EB, groupTree}});
  group.LoadFromStream(groupLoader, groupLoader.LoadxBaseRecord());
  std::vector<std::unique_ptr<TDrawing>> drawings;
  for (int i = 0; i < 2; ++i) {
    drawings.push_back(std::make_unique<TDrawing>(&group, 0x00EC, 0));
    // One shape with its client data at the very end of the tree, so the single OBJ completes the
    // drawing.
    TQueueLoader loader(WithObjs(ShapeTree({4}), {ShapeTree({4}).size()}));
    drawings.back()->LoadFromStream(loader, nullptr, loader.LoadxBaseRecord(), false);
  }
  drawings[0].reset();
  EXPECT_TRUE(group.IsEmpty());
  drawings[1].reset();
  EXPECT_EQ(group.TotalSize(), 0);
}

TEST(EscherAnchorTest, AnAnchorSplitOverTwoRecordsReadsWholeWithItsOffsetsCapped) {
  // Flags 2, first corner column 1 (Dx 2000) row 2 (Dy 300), second corner column 3 (Dx 10) row 4 (Dy 20).
  const std::vector<uint8_t> anchor = {2, 0, 1, 0, 0xD0, 0x07, 2, 0, 0x2C, 0x01, 3, 0, 10, 0, 4, 0, 20, 0};
  std::vector<uint8_t> tree;
  PutHeader(tree, 0x000F, 0xF002, 8 + 18);
  PutHeader(tree, 0x0000, 0xF010, 18);
  tree.insert(tree.end(), anchor.begin(), anchor.end());
  // The anchor's data is cut after 7 of its bytes.
  const auto loaded = RoundTrip(CutRecords(tree, 0x00EC, 8 + 8 + 7));
  const auto* read = loaded->Drawing->DgContainer->FindRec<TEscherImageAnchorRecord>();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->AnchorType(), TVevAnchorType::MoveNoResize);
  // The offsets are capped on reading: Dx1 from 2000 to 1024 and Dy1 from 300 to 255. The second
  // corner's offsets are below the caps and stay as they are.
  EXPECT_EQ(std::vector<int32_t>({read->Col1, read->Dx1, read->Row1, read->Dy1, read->Col2, read->Dx2, read->Row2,
                                  read->Dy2}),
            std::vector<int32_t>({1, 1024, 2, 255, 3, 10, 4, 20}));
  std::vector<uint8_t> capped = tree;
  // The anchor's data starts at byte 16 of the tree, with Dx1 at 4 and Dy1 at 8 within it. The
  // capped values are the ones written back, so the output differs from the input in these two
  // fields only.
  capped[16 + 4] = 0x00, capped[16 + 5] = 0x04, capped[16 + 8] = 0xFF, capped[16 + 9] = 0x00;
  EXPECT_EQ(OfficeArtOf(loaded->Written), capped);

  // A short anchor is refused.
  std::vector<uint8_t> shortTree;
  // Header and data agree on 10 bytes, so the refusal comes from the anchor needing its full 18.
  PutHeader(shortTree, 0x000F, 0xF002, 8 + 10);
  PutHeader(shortTree, 0x0000, 0xF010, 10);
  shortTree.insert(shortTree.end(), anchor.begin(), anchor.begin() + 10);
  EXPECT_EQ(MessageOf([&] { RoundTrip({{0x00EC, shortTree}}); }), u"Error loading Escher record");
}

TEST(EscherObjectIdTest, IdsPastSixteenBitsAreRenumberedWithTheirNotes) {
  const std::vector<uint8_t> tree = ShapeTree({4, 4, 4});
  // The three shapes are equal, so one takes a third of what follows the first 32 bytes: 44 of
  // 132. The cuts are then at 76, 120 and 164.
  const size_t shape = (tree.size() - 8 - 16 - 8) / 3;
  const size_t first = 8 + 16 + 8 + shape;
  const auto loaded = RoundTrip(WithObjs(tree, {first, first + shape, tree.size()}));
  TDrawing& drawing = *loaded->Drawing;
  const auto& objects = drawing.DwgCache->Obj->Items();
  ASSERT_EQ(objects.size(), 3u);
  // 40000 is large but still fits in 16 bits, so nothing is renumbered yet.
  objects[0]->ClientData->SetId(40000);
  EXPECT_FALSE(drawing.RenumberObjectsIfNeeded(nullptr));
  // A third object made after 65,535 ids were handed out.
  int32_t maxId = 0xFFFF;
  objects[2]->ClientData->ArrangeId(maxId);
  // ArrangeId moved the local counter on. The cache has to be given the new value, as
  // RenumberObjectsIfNeeded is called on the drawing alone.
  drawing.DwgCache->MaxObjId = maxId;

  TNoteList notes;
  // This note names its shape by the id 40000, which the renumbering turns into 1. The note has to
  // follow, or it would point to no shape; the one naming 2 keeps its number.
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 40000, u"a"), 0, 0);
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 2, u"a"), 0, 1);
  EXPECT_TRUE(drawing.RenumberObjectsIfNeeded(&notes));
  EXPECT_EQ(objects[0]->ClientData->GetId(), 1);
  EXPECT_EQ(objects[1]->ClientData->GetId(), 2);
  EXPECT_EQ(objects[2]->ClientData->GetId(), 3);
  EXPECT_EQ(drawing.DwgCache->MaxObjId, 3);
  EXPECT_EQ(notes.Find(0, 0)->ObjId, 1);
  EXPECT_EQ(notes.Find(0, 1)->ObjId, 2);
}

TEST(EscherObjectIdTest, EachShapeBindsTheFirstNoteNamingItOnly) {
  const std::vector<uint8_t> tree = ShapeTree({4, 4});
  // The first shape ends at byte 76, 32 bytes plus a shape of 44. WithObjs gives the two shapes
  // the object ids 1 and 2.
  const size_t first = 8 + 16 + 8 + (tree.size() - 8 - 16 - 8) / 2;
  const auto loaded = RoundTrip(WithObjs(tree, {first, tree.size()}));
  TDrawing& drawing = *loaded->Drawing;
  const auto& objects = drawing.DwgCache->Obj->Items();
  ASSERT_EQ(objects.size(), 2u);
  TNoteList notes;
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 2, u"a"), 0, 0);
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 2, u"b"), 0, 1); // the same shape again
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 7, u"c"), 1, 0); // no shape has id 7
  drawing.BindNotes(notes, nullptr);
  // Both notes name id 2, the second shape. The one at column 0 comes first and gets it; the other
  // stays without a shape, just like the note naming the unknown id 7.
  EXPECT_EQ(notes.Find(0, 0)->Dwg, objects[1]);
  EXPECT_EQ(drawing.NoteShape(*notes.Find(0, 0)), objects[1]);
  EXPECT_EQ(notes.Find(0, 1)->Dwg, nullptr);
  EXPECT_EQ(notes.Find(1, 0)->Dwg, nullptr);
  EXPECT_EQ(drawing.NoteShape(*notes.Find(0, 1)), nullptr);
}

TEST(EscherSolverTest, RulesFindTheirShapesAndAnAlignRuleLoadsButStopsChanges) {
  std::vector<uint8_t> patriarch;
  // The shape ids are 1025 to 1027: the low byte comes from the loop, and the 4 after it adds
  // 1024. The rules below name the shapes by these ids.
  for (uint8_t id : {1, 2, 3}) {
    std::vector<uint8_t> shape;
    PutHeader(shape, 0x0CA2, 0xF00A, 8);
    shape.insert(shape.end(), {id, 4, 0, 0, 0, 0x0A, 0, 0});
    PutHeader(patriarch, 0x000F, 0xF004, static_cast<uint32_t>(shape.size()));
    patriarch.insert(patriarch.end(), shape.begin(), shape.end());
  }
  std::vector<uint8_t> rules;
  PutHeader(rules, 0x0000, 0xF012, 24);
  // Four-byte values: rule id 10, the two end shapes 1025 and 1026, the connector shape 1027, and
  // two more numbers. They become Shapes[0] to Shapes[2] once the whole tree is read.
  rules.insert(rules.end(), {10, 0, 0, 0, 1, 4, 0, 0, 2, 4, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  PutHeader(rules, 0x0000, 0xF013, 8);
  rules.insert(rules.end(), {12, 0, 0, 0, 2, 4, 0, 0});
  std::vector<uint8_t> body;
  PutHeader(body, 0x0010, 0xF008, 8);
  body.insert(body.end(), {3, 0, 0, 0, 3, 4, 0, 0});
  PutHeader(body, 0x000F, 0xF003, static_cast<uint32_t>(patriarch.size()));
  body.insert(body.end(), patriarch.begin(), patriarch.end());
  // The instance in the upper 12 bits of 0x002F is 2, the number of rules that follow.
  PutHeader(body, 0x002F, 0xF005, static_cast<uint32_t>(rules.size()));
  body.insert(body.end(), rules.begin(), rules.end());
  std::vector<uint8_t> tree;
  PutHeader(tree, 0x000F, 0xF002, static_cast<uint32_t>(body.size()));
  tree.insert(tree.end(), body.begin(), body.end());

  const auto loaded = RoundTrip({{0x00EC, tree}});
  EXPECT_EQ(OfficeArtOf(loaded->Written), tree);
  auto* solver = dynamic_cast<TEscherSolverContainerRecord*>(loaded->Drawing->DwgCache->Solver);
  ASSERT_NE(solver, nullptr);
  EXPECT_EQ(solver->MaxRuleId, 10);
  EXPECT_EQ(solver->IncMaxRuleId(), 12);
  auto* connector = solver->FindRec<TEscherConnectorRuleRecord>();
  ASSERT_NE(connector, nullptr);
  const auto& shapes = loaded->Drawing->DwgCache->Shape->Items;
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(connector->Shapes[0], shapes[0]);
  EXPECT_EQ(connector->Shapes[2], shapes[2]);
  // An end shape going leaves the rule with id 0 there; the connector going takes the rule.
  solver->DeleteRef(shapes[0]);
  EXPECT_EQ(connector->SpIds(0), 0);
  EXPECT_EQ(solver->ContainedRecords->Get_Count(), 2);
  solver->DeleteRef(shapes[2]);
  EXPECT_EQ(solver->ContainedRecords->Get_Count(), 1);
  // The align rule is kept, but shapes cannot be copied or deleted past it.
  EXPECT_EQ(MessageOf([&] { solver->CheckShapesCanChange(); }),
            u"This file has a not implemented kind of record: Align Rule");
  // Only the align rule is left, so it is now item 0. Cloning it fails before a group, cache or
  // parent is needed, which is why null will do for them here.
  EXPECT_EQ(MessageOf([&] {
              TEscherRecord::Clone(solver->ContainedRecords->Get_Item(0), 0, 0, nullptr, nullptr, nullptr);
            }),
            u"This file has a not implemented kind of record: Align Rule");
  // Range edits of the sheet are refused for it before anything changes.
  EXPECT_EQ(loaded->Drawing->NotFollowingRanges(), u"Align Rule");
  // Written with the instance counting its one rule.
  TRecordingStream out;
  TSaveData save = NoSaveData();
  loaded->Drawing->SaveToStream(out, save);
  // Loaded as 2, the instance is brought up to date by the save, after the connector's rule has
  // gone.
  EXPECT_EQ(solver->Instance(), 1);

  TEscherSplitMenuRecord colours(nullptr, nullptr, nullptr);
  EXPECT_EQ(colours.Data, (std::vector<uint8_t>{0x0D, 0, 0, 8, 0x0C, 0, 0, 8, 0x17, 0, 0, 8, 0xF7, 0, 0, 0x10}));
  EXPECT_EQ(colours.Instance(), 4);
}

TEST(EscherBlipReferenceTest, PicturesAreCountedFromTheTablesThatUseThemNotFromTheFile) {
  // A group whose one picture claims no reference (as some writers store it).
  std::vector<uint8_t> bse(36, 0);
  bse[0] = bse[1] = 6;
  std::vector<uint8_t> store;
  PutHeader(store, 0x0062, 0xF007, 36);
  store.insert(store.end(), bse.begin(), bse.end());
  std::vector<uint8_t> groupBody;
  PutHeader(groupBody, 0x0000, 0xF006, 16);
  groupBody.insert(groupBody.end(), {2, 4, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0});
  PutHeader(groupBody, 0x001F, 0xF001, static_cast<uint32_t>(store.size()));
  groupBody.insert(groupBody.end(), store.begin(), store.end());
  std::vector<uint8_t> groupTree;
  PutHeader(groupTree, 0x000F, 0xF000, static_cast<uint32_t>(groupBody.size()));
  groupTree.insert(groupTree.end(), groupBody.begin(), groupBody.end());

  // Two shapes showing it.
  std::vector<uint8_t> shapes;
  for (int k = 0; k < 2; ++k) {
    std::vector<uint8_t> shape;
    PutHeader(shape, 0x0013, 0xF00B, 6);
    // An option table with one entry: word 0x4104, option 0x104 with the blip-id flag, and the
    // value 1. Picture numbers count from 1, so this is the first entry of the store.
    shape.insert(shape.end(), {0x04, 0x41, 1, 0, 0, 0});
    PutHeader(shapes, 0x000F, 0xF004, static_cast<uint32_t>(shape.size()));
    shapes.insert(shapes.end(), shape.begin(), shape.end());
  }
  std::vector<uint8_t> tree;
  PutHeader(tree, 0x000F, 0xF002, static_cast<uint32_t>(shapes.size()));
  tree.insert(tree.end(), shapes.begin(), shapes.end());

  TDrawingGroup group(0x00EB, 0);
  TQueueLoader groupLoader({{0x00EB, groupTree}});
  // The group is loaded before the drawing because the option tables look up their picture in its
  // store while they are read.
  group.LoadFromStream(groupLoader, groupLoader.LoadxBaseRecord());
  auto drawing = std::make_unique<TDrawing>(&group, 0x00EC, 0);
  TQueueLoader loader({{0x00EC, tree}});
  drawing->LoadFromStream(loader, nullptr, loader.LoadxBaseRecord(), false);
  const auto* entry = dynamic_cast<TEscherBSERecord*>(group.Get_BStore()->ContainedRecords->Get_Item(0));
  ASSERT_NE(entry, nullptr);
  // The file claims no reference, yet each of the two tables adds one as it binds to the picture.
  EXPECT_EQ(entry->Get_References(), 2);
  TRecordingStream out;
  TSaveData save = NoSaveData();
  group.SaveToStream(out, save);
  const std::vector<uint8_t> written = OfficeArtOf(SplitBiff(out.Bytes));
  std::vector<uint8_t> counted = groupTree;
  // Offset 72 is the root header (8), the Dgg record (8 + 16), the headers of the store and the
  // entry (8 + 8), and the count's place in the entry (24). It is the only byte that differs from
  // the tree as loaded.
  counted[8 + 8 + 16 + 8 + 8 + 24] = 2;
  EXPECT_EQ(written, counted);
  // Freeing one shape leaves the picture to the other.
  drawing->DgContainer->ContainedRecords->Delete(0);
  EXPECT_EQ(entry->Get_References(), 1);
  EXPECT_EQ(group.Get_BStore()->Get_Count(), 1);
}
