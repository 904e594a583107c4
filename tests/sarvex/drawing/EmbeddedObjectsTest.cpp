// Embedded objects in OBJ records: the picture formulas of new ActiveX controls, OLE objects and
// camera pictures, what they write and read back, and what the object and its shape report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/ErrorOf.h"
#include "../records/RecordingStream.h"
#include "EscherTestKit.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ObjRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::SplitBiff;
using sarvex::test::TRecordingStream;

namespace {

using Bytes = std::vector<uint8_t>;

TFunctionCache Functions;

Bytes Body(const TObjRecord& obj) {
  TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  obj.SaveToStream(out, save, 0);
  EXPECT_EQ(static_cast<int32_t>(out.Bytes.size()), obj.TotalSize());
  return SplitBiff(out.Bytes).at(0).Body;
}

std::unique_ptr<TParsedTokenList> Area(int r1, int c1, int r2, int c2) {
  return std::make_unique<TParsedTokenList>(
      TParsedTokenList::TTokenArray{new TAreaToken(0x25, r1, c1, true, true, r2, c2, true, true)});
}

std::unique_ptr<TParsedTokenList> Cell(int r, int c) {
  return std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{new TRefToken(0x24, r, c, false, false)});
}

std::unique_ptr<TXlsFile> NewBook() {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->NewFile(1);
  return xls;
}

} // namespace

TEST(EmbeddedObjectsTest, ANewActiveXControlWritesItsClassAndReadsBack) {
  int32_t maxId = 4;
  auto control = RUrObj::CreateEmptyActiveX(maxId, nullptr, u"Forms.CheckBox.1", nullptr, Cell(0, 0), nullptr);
  EXPECT_EQ(control->GetId(), 5);
  const Bytes body = Body(*control->Obj());
  // After the common data, ftCf and ftPioGrbit (0x0031): the picture formula. Its main block is
  // a 5-byte table reference whose extra bytes name the class (0x03, size 18, the 1-byte-count
  // string, one padding byte), then 12 zero bytes, the cell link and an empty list range.
  Bytes pict = {0x09, 0x00, 0x40, 0x00,            // cb: 36 + 12 + 14 + 2
                0x22, 0x00, 0x05, 0x00, 0, 0, 0, 0, // block size 34, token length 5
                0x02, 0, 0, 0, 0,                   // tTbl at A1
                0x03, 0x12, 0x00, 0x10, 0x00};
  for (char c : std::string("Forms.CheckBox.1")) pict.push_back(static_cast<uint8_t>(c));
  pict.insert(pict.end(), {0, 0}); // the extra bytes' padding, then the odd block's
  pict.insert(pict.end(), 12, 0);
  const Bytes link = {0x0C, 0x00, 0x05, 0x00, 0, 0, 0, 0, 0x24, 0, 0, 0, 0xC0, 0};
  pict.insert(pict.end(), link.begin(), link.end());
  pict.insert(pict.end(), {0, 0});
  ASSERT_GE(body.size(), 34 + pict.size());
  EXPECT_EQ(Bytes(body.begin() + 34, body.begin() + 34 + static_cast<ptrdiff_t>(pict.size())), pict);

  const TObjRecord back(body, nullptr, nullptr, &Functions);
  EXPECT_EQ(Body(back), body);
  EXPECT_TRUE(back.Get_IsActiveX());
  EXPECT_FALSE(back.Get_IsCamera());
  EXPECT_FALSE(back.Get_IsOleObject());
  ASSERT_NE(back.recpf()->AddressTokens(), nullptr);
  EXPECT_EQ(back.recpf()->AddressTokens()->Count(), 1);
  EXPECT_EQ(back.recpf()->RangeTokens()->Count(), 0);

  // The XLSX writers' texts: the control's cell link and (empty) list range.
  EXPECT_EQ(control->GetFmlaLinkXlsx(nullptr), u"A1");
  EXPECT_EQ(control->GetFmlaRangeXlsx(nullptr), u"");

  // Only a control with its package parts is one the XLSX side can write.
  EXPECT_FALSE(control->Get_IsActiveXWithData());
  auto withParts = RUrObj::CreateEmptyActiveX(maxId, nullptr, u"", std::make_unique<TPartsAndRelationships>(),
                                              nullptr, nullptr);
  EXPECT_TRUE(withParts->Get_IsActiveXWithData());
  EXPECT_TRUE(withParts->Get_IsActiveXOrFormControl());
  EXPECT_NE(withParts->GetRelatedParts(), nullptr);
  // An empty class gives no extra bytes: the main block is only the table reference.
  EXPECT_EQ(withParts->Obj()->recpf()->Formula->BlockSize(), 14);
}

TEST(EmbeddedObjectsTest, AClassNameTooLongIsRefusedBeforeAnIdIsTaken) {
  int32_t maxId = 9;
  const std::u16string longName(254, u'x');
  EXPECT_EQ(test::XlsErrorOf([&] { RUrObj::CreateEmptyActiveX(maxId, nullptr, longName, nullptr, nullptr, nullptr); }),
            XlsErr::ErrInternal);
  EXPECT_EQ(maxId, 9);
  // 253 one-byte characters and their count and option bytes fill the 255 bytes.
  EXPECT_NO_THROW(RUrObj::CreateEmptyActiveX(maxId, nullptr, std::u16string(253, u'x'), nullptr, nullptr, nullptr));
  // Characters past one byte take two each.
  EXPECT_EQ(test::XlsErrorOf([&] {
              RUrObj::CreateEmptyActiveX(maxId, nullptr, std::u16string(127, u'\u0416'), nullptr, nullptr, nullptr);
            }),
            XlsErr::ErrInternal);
}

TEST(EmbeddedObjectsTest, OleObjectsTakeTheirFlagsAndTextsFromTheProperties) {
  struct Case {
    bool Icon, Dde, AutoLoad, Parts;
    bool IsOle;
  };
  const Case cases[] = {
      {false, false, false, false, false}, // neither data nor link: not written as an OLE object
      {true, true, false, false, true},    {false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Icon << c.Dde << c.AutoLoad << c.Parts);
    TObjectProperties props;
    props.OleIcon = c.Icon;
    props.OleDde = c.Dde;
    props.OleAutoLoad = c.AutoLoad;
    props.OleTexts = {u"Excel.Sheet.8", u"link", u"mode"};
    int32_t maxId = 0;
    auto ole = RUrObj::CreateEmptyOleObject(maxId, props, c.Parts ? std::make_unique<TPartsAndRelationships>() : nullptr,
                                           nullptr, nullptr);
    EXPECT_EQ(ole->Get_ObjType(), TObjType::Picture);
    EXPECT_EQ(ole->Get_IsOleIcon(), c.Icon);
    EXPECT_EQ(ole->Get_IsOleDDE(), c.Dde);
    EXPECT_EQ(ole->Get_IsOleAutoLoad(), c.AutoLoad);
    EXPECT_EQ(ole->Get_IsOleObject(), c.IsOle);
    EXPECT_FALSE(ole->Get_IsActiveX());
    EXPECT_FALSE(ole->Get_IsCamera());
    EXPECT_EQ(ole->GetFmlaLinkXlsx(nullptr), u"");
    EXPECT_EQ(ole->OleTexts()[0], u"Excel.Sheet.8");
    EXPECT_EQ(ole->OleTexts()[2], u"mode");
    // The bytes read back as written.
    const Bytes body = Body(*ole->Obj());
    EXPECT_EQ(Body(TObjRecord(body, nullptr, nullptr, &Functions)), body);
  }
}

TEST(EmbeddedObjectsTest, ACameraShowsTheCellsOfItsFormula) {
  auto xls = NewBook();
  int32_t maxId = 0;
  auto camera = RUrObj::CreateEmptyCamera(maxId, nullptr, Area(1, 0, 3, 2));
  EXPECT_TRUE(camera->Get_IsCamera());
  EXPECT_FALSE(camera->Get_IsOleObject());
  EXPECT_TRUE(camera->Get_IsActiveXOrFormControlOrCameraOrOle());
  const TCellAddressRange shown = camera->GetObjectInputRange(*xls, TObjFt::PictFmla);
  EXPECT_EQ(shown.Get_TopLeft(), TCellAddress(2, 1, true, true));
  EXPECT_EQ(shown.Get_BottomRight(), TCellAddress(4, 3, true, true));

  EXPECT_EQ(camera->GetFmlaLinkXlsx(nullptr), u"$A$2:$C$4");

  // cb counts only the main block: no key, no further formulas.
  const Bytes body = Body(*camera->Obj());
  const Bytes pict = {0x09, 0x00, 0x12, 0x00, 0x10, 0x00, 0x09, 0x00, 0, 0, 0, 0,
                      0x25, 1, 0, 3, 0, 0, 0, 2, 0, 0};
  EXPECT_EQ(Bytes(body.begin() + 34, body.begin() + 34 + static_cast<ptrdiff_t>(pict.size())), pict);
  const TObjRecord back(body, nullptr, nullptr, &Functions);
  EXPECT_TRUE(back.Get_IsCamera());
  EXPECT_EQ(Body(back), body);

  // A picture with a cell link but no camera formula shows no cells.
  auto picture = RUrObj::CreateEmptyImg(maxId);
  EXPECT_TRUE(picture->GetObjectInputRange(*xls, TObjFt::PictFmla).IsNull());
}
