/*
 * Builds, links, copies and writes the shape records of an OfficeArt drawing tree, together with
 * the OBJ or TXO data that hangs on a shape. On construction the records announce themselves to
 * their parent container and to the lists in the TEscherDwgCache they share, and their destructors
 * take those non-owning pointers back. Copy constructors register nothing, so DoCopyTo first gets
 * the clone and then links it to the target drawing. For output, SplitRecords adds up sizes and
 * SaveToStream writes the bytes, so both must agree on what is left out. Option values sit at the
 * end as small typed values whose getters refuse the wrong type.
 */
#include "sarvex/drawing/EscherShapes.h"

#include "sarvex/drawing/EscherSolver.h"
#include "sarvex/drawing/Txo.h"

#include <algorithm>

#include "sarvex/core/VevMessages.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/DrawingRadio.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/RowColSize.h"

namespace sarvex {

namespace {

// A null parent is accepted and gives null, so callers test the result; a parent of another
// container type raises instead of being skipped.
template <class T>
T* ParentAs(TEscherContainerRecord* parent) {
  if (!parent) return nullptr;
  auto* typed = dynamic_cast<T*>(parent);
  // A shape's records stand in a shape container; anything else is not a drawing we can read.
  if (!typed) XlsMessages::ThrowException(XlsErr{20});
  return typed;
}

// Writes the lowest byte first, whatever the byte order of the machine: 0x01020304 becomes 04 03
// 02 01. The caller must have made room for four bytes from at.
void Put32(std::vector<uint8_t>& data, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) data[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

// ---- group container

TEscherSpgrContainerRecord::TEscherSpgrContainerRecord(const TEscherRecordHeader& header,
                                                       TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                                       TEscherContainerRecord* parent)
    : TEscherContainerRecord(header, dwgGroupCache, dwgCache, parent) {
  Register();
}

TEscherSpgrContainerRecord::~TEscherSpgrContainerRecord() {
  // Only the container the cache points to clears the pointer; freeing any other group leaves the
  // patriarch in place. No other group is promoted here, so the drawing has none until the next
  // Register.
  if (DwgCache && DwgCache->Patriarch == this) DwgCache->Patriarch = nullptr;
}

void TEscherSpgrContainerRecord::Register() {
  if (DwgCache && !DwgCache->Patriarch) DwgCache->Patriarch = this;
}

std::unique_ptr<TEscherRecord> TEscherSpgrContainerRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherSpgrContainerRecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherSpgrContainerRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs,
                                                                    TEscherDwgCache* dwgCache,
                                                                    TEscherDwgGroupCache* dwgGroupCache,
                                                                    TSheetInfo* sheetInfo) const {
  // Only a copy of the patriarch may become one. Copying an inner group into a drawing that has no
  // patriarch yet must not turn that group into its root.
  const bool wasPatriarch = DwgCache && DwgCache->Patriarch == this;
  std::unique_ptr<TEscherRecord> result =
      TEscherContainerRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  // Register still gives way when the target drawing already has a patriarch, so a copy within the
  // same drawing changes nothing here.
  if (wasPatriarch) static_cast<TEscherSpgrContainerRecord&>(*result).Register();
  return result;
}

// ---- shape container

std::unique_ptr<TEscherRecord> TEscherSpContainerRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherSpContainerRecord(*this));
}

bool TEscherSpContainerRecord::IsXlsxChart() const {
  // A shape without a client-data record, or whose record has not received its data yet, counts as
  // an ordinary shape and is written.
  const auto* clientData = FindRec<TEscherClientDataRecord>();
  return clientData && clientData->ClientData && clientData->ClientData->IsXlsxChart();
}

void TEscherSpContainerRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const {
  // The same test guards SplitRecords and TotalSizeNoSplit. All three must skip the same shapes,
  // or the sizes counted beforehand would not match the bytes written.
  if (!IsXlsxChart()) TEscherContainerRecord::SaveToStream(dataStream, saveData, breakList);
}

void TEscherSpContainerRecord::SplitRecords(TExcelFile* context, int32_t& nextPos, int64_t& realSize,
                                            int32_t& nextDwg, TBreakList* breakList, int32_t continueId,
                                            int32_t extraLen) const {
  if (!IsXlsxChart())
    TEscherContainerRecord::SplitRecords(context, nextPos, realSize, nextDwg, breakList, continueId, extraLen);
}

// ---- shape record

TEscherSpRecord::TEscherSpRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                                 TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, dwgGroupCache, dwgCache, parent) {
  Init();
}

TEscherSpRecord::TEscherSpRecord(int32_t pre, int64_t shapeId, TEscherDwgGroupCache* dwgGroupCache,
                                 TEscherDwgCache* dwgCache, TEscherContainerRecord* parent, bool isGroup, bool isChild,
                                 bool isPatriarch, bool hasShapeType, bool hasAnchor)
    : TEscherDataRecord(TEscherRecordHeader(pre, 0xF00A, 8), dwgGroupCache, dwgCache, parent, true) {
  // Id and flags go in before Init, so the record is complete when the shape list first sees it.
  // The setters raise unless Data already has its 8 bytes.
  Set_ShapeId(shapeId);
  // The flags combine by OR: a child with a shape type and an anchor gets 0x002 + 0x800 + 0x200 =
  // 0xA02.
  Set_Flags((isGroup ? TSpFlags::Group : 0) | (isChild ? TSpFlags::Child : 0) | (isPatriarch ? TSpFlags::Patriarch : 0) |
            (hasShapeType ? TSpFlags::HaveSpt : 0) | (hasAnchor ? TSpFlags::HaveAnchor : 0));
  Init();
}

TEscherSpRecord::~TEscherSpRecord() {
  // When the whole drawing is being torn down, the record leaves every list and pointer as it is;
  // the steps below matter only when a single shape goes away.
  if (!DwgCache || DwgCache->Destroying) return;
  if (DwgCache->Dg) DwgCache->Dg->DecShapeCount();
  if (auto* solver = dynamic_cast<TEscherSolverContainerRecord*>(DwgCache->Solver)) solver->DeleteRef(this);
  if (DwgCache->Shape) DwgCache->Shape->Remove(this);
  // The name index is keyed by id here, so the id must still be readable; Data is freed only after
  // this body has run.
  if (DwgCache->OptByName) DwgCache->OptByName->RemoveShapeId(Get_ShapeId());
  // The container may already point to a newer shape record, so Sp is cleared only when it still
  // names this one.
  if (auto* container = dynamic_cast<TEscherSpContainerRecord*>(Parent); container && container->Sp == this)
    container->Sp = nullptr;
}

void TEscherSpRecord::Init() {
  // A record without a parent still joins the shape list; it just has no container to tell.
  auto* container = ParentAs<TEscherSpContainerRecord>(Parent);
  if (container) container->Sp = this;
  if (DwgCache && DwgCache->Shape) DwgCache->Shape->Add(this);
}

std::unique_ptr<TEscherRecord> TEscherSpRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherSpRecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherSpRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                                         TEscherDwgGroupCache* dwgGroupCache,
                                                         TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result =
      TEscherDataRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  auto& copy = static_cast<TEscherSpRecord&>(*result);
  // The defaulted copy constructor joined no list and set no Sp pointer, so the copy does both
  // here.
  copy.Init();
  // The copy is a shape of the target drawing, with an id of its own.
  if (!dwgCache || !dwgCache->Dg) XlsMessages::ThrowException(XlsErr{20});
  copy.Set_ShapeId(dwgCache->Dg->IncMaxShapeId());
  return result;
}

// The id is the first four bytes of the data and the flags are the next four. Reading a record
// that is too short gives 0, while the setters raise rather than write past the end.
int64_t TEscherSpRecord::Get_ShapeId() const { return Data.size() >= 4 ? BitOps::GetCardinal(Data, 0) : 0; }

void TEscherSpRecord::Set_ShapeId(int64_t value) {
  if (Data.size() < 4) XlsMessages::ThrowException(XlsErr{20});
  BitOps::SetCardinal(Data, 0, value);
}

int64_t TEscherSpRecord::Get_Flags() const { return Data.size() >= 8 ? BitOps::GetCardinal(Data, 4) : 0; }

void TEscherSpRecord::Set_Flags(int64_t value) {
  if (Data.size() < 8) XlsMessages::ThrowException(XlsErr{20});
  BitOps::SetCardinal(Data, 4, value);
}

void TEscherSpRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const {
  const int32_t type = Get_ShapeType();
  // Ordinary types, and records too short to hold flags, go out exactly as they are stored.
  if (type < 1000 || Data.size() < 8) {
    TEscherDataRecord::SaveToStream(dataStream, saveData, breakList);
    return;
  }
  // Types only the library knows are written as their OfficeArt counterparts; the record itself
  // keeps its own type and flags.
  int32_t written = 0;
  // A type from 1000 up that matches neither case below keeps written at 0 and goes out as shape
  // type 0.
  int64_t flags = Get_Flags();
  if (type == RightArrow) {
    written = 13;
  } else if (type == Trapezoid2007) {
    written = 8;
    // The bit is toggled, not set: flags 0xA00 are written as 0xA80, and an already flipped 0xA80
    // is written as 0xA00.
    flags ^= TSpFlags::FlipV;
  }
  // The type fills the upper 12 bits and the version the lower 4. Trapezoid2007 is 1047 (0x417),
  // so a Pre of 0x4172 is written as 0x0082.
  const int32_t pre = (written << 4) | (Pre & 0xF);
  SaveHeader(dataStream, breakList, pre);
  // The changed flags go into a copy of the data, so saving twice gives the same result and does
  // not toggle the flip back.
  std::vector<uint8_t> bytes = Data;
  BitOps::SetCardinal(bytes, 4, flags);
  WriteSplit(dataStream, *breakList, bytes);
}

// ---- child anchors

int32_t TEscherBaseChildAnchorRecord::MakeBounds(int64_t value) {
  // The fields are 64-bit, so a sum such as left + width can pass the 32-bit range; 3000000000 is
  // written as 2147483647 instead of wrapping to a negative number.
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void TEscherBaseChildAnchorRecord::AfterCreate() {
  // A record longer than 16 bytes is parsed too, but SaveToStream writes its original bytes, so
  // changes to its fields do not reach the file.
  if (Data.size() < 16) return; // a short record keeps its bytes and is written back as read
  Left = BitOps::GetInt32(Data, 0);
  Top = BitOps::GetInt32(Data, 4);
  Right = BitOps::GetInt32(Data, 8);
  Bottom = BitOps::GetInt32(Data, 12);
}

void TEscherBaseChildAnchorRecord::SetRect(int64_t left, int64_t top, int64_t width, int64_t height) {
  Left = left;
  Top = top;
  // The record stores edges, not sizes: left 100 and width 50 give Right 150.
  Right = left + width;
  Bottom = top + height;
  // The zeros are only a placeholder. The size of 16 makes SaveToStream build the bytes from the
  // four fields, so Data must not be read as the rectangle.
  Data.assign(16, 0);
  TotalDataSize = LoadedDataSize = 16;
}

void TEscherBaseChildAnchorRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData,
                                                TBreakList* breakList) const {
  if (Data.size() != 16) {
    TEscherDataRecord::SaveToStream(dataStream, saveData, breakList);
    return;
  }
  // From here on breakList is dereferenced, so the caller must pass one.
  SaveHeader(dataStream, breakList, Pre);
  std::vector<uint8_t> bytes(16);
  Put32(bytes, 0, static_cast<uint32_t>(MakeBounds(Left)));
  Put32(bytes, 4, static_cast<uint32_t>(MakeBounds(Top)));
  Put32(bytes, 8, static_cast<uint32_t>(MakeBounds(Right)));
  Put32(bytes, 12, static_cast<uint32_t>(MakeBounds(Bottom)));
  WriteSplit(dataStream, *breakList, bytes);
}

int32_t TEscherBaseChildAnchorRecord::CompareRec(const TEscherRecord* other) const {
  const auto* anchor = dynamic_cast<const TEscherBaseChildAnchorRecord*>(other);
  // The types must match exactly, so a group-shape record never equals a child anchor. The -1 then
  // means only "different": swapping the two operands gives -1 again, which is no sorting order.
  if (!anchor || typeid(*anchor) != typeid(*this)) return -1;
  if (const int32_t c = TEscherRecord::CompareRec(other); c != 0) return c;
  // The fields are compared, not Data, which may hold just the zeros from SetRect. The first
  // difference decides: {0, 0, 10, 10} against {0, 0, 10, 20} gives -1 at Bottom.
  const int64_t a[] = {Left, Top, Right, Bottom}, b[] = {anchor->Left, anchor->Top, anchor->Right, anchor->Bottom};
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

TEscherSpgrRecord::TEscherSpgrRecord(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                     TEscherContainerRecord* parent, int64_t x, int64_t y, int64_t height,
                                     int64_t width)
    : TEscherBaseChildAnchorRecord(TEscherRecordHeader(0x0001, 0xF009, 16), dwgGroupCache, dwgCache, parent) {
  // The constructor takes height before width, while SetRect takes width first; the arguments are
  // swapped on purpose.
  SetRect(x, y, width, height);
}

std::unique_ptr<TEscherRecord> TEscherSpgrRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherSpgrRecord(*this));
}

TEscherChildAnchorRecord::TEscherChildAnchorRecord(const TEscherRecordHeader& header,
                                                   TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                                   TEscherContainerRecord* parent)
    : TEscherBaseChildAnchorRecord(header, dwgGroupCache, dwgCache, parent) {
  Init();
}

TEscherChildAnchorRecord::~TEscherChildAnchorRecord() {
  // Another anchor may have taken the place in the container since, so the pointer is cleared only
  // when it is this record's own.
  if (auto* container = dynamic_cast<TEscherSpContainerRecord*>(Parent); container && container->ChildAnchor == this)
    container->ChildAnchor = nullptr;
}

void TEscherChildAnchorRecord::Init() {
  if (auto* container = ParentAs<TEscherSpContainerRecord>(Parent)) container->ChildAnchor = this;
}

std::unique_ptr<TEscherChildAnchorRecord> TEscherChildAnchorRecord::CreateFromData(
    TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache, TEscherContainerRecord* parent, int64_t x,
    int64_t y, int64_t height, int64_t width) {
  // The constructor already points the parent's ChildAnchor at the new record, although the caller
  // owns it. If the caller drops it, the destructor clears that pointer again.
  auto result = std::make_unique<TEscherChildAnchorRecord>(TEscherRecordHeader(0, 0xF00F, 16), dwgGroupCache,
                                                           dwgCache, parent);
  result->SetRect(x, y, width, height);
  return result;
}

std::unique_ptr<TEscherRecord> TEscherChildAnchorRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherChildAnchorRecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherChildAnchorRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs,
                                                                  TEscherDwgCache* dwgCache,
                                                                  TEscherDwgGroupCache* dwgGroupCache,
                                                                  TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result =
      TEscherBaseChildAnchorRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  // The clone was made without Init, so the container's ChildAnchor is set here.
  static_cast<TEscherChildAnchorRecord&>(*result).Init();
  return result;
}

// ---- client data

TBaseClientData::~TBaseClientData() = default;

TEscherClientDataRecord::TEscherClientDataRecord(const TEscherRecordHeader& header,
                                                 TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                                 TEscherContainerRecord* parent)
    : TEscherDataRecord(header, dwgGroupCache, dwgCache, parent) {
  Init();
}

// ClientData stays null in the copy because its owner pointer cannot be shared. DoCopyTo clones
// the data afterwards; a bare MemberwiseClone has none.
TEscherClientDataRecord::TEscherClientDataRecord(const TEscherClientDataRecord& other) : TEscherDataRecord(other) {}

TEscherClientDataRecord::~TEscherClientDataRecord() {
  // Both removals run while ClientData is still alive, since members are destroyed only after this
  // body.
  if (DwgCache && !DwgCache->Destroying && DwgCache->Obj) DwgCache->Obj->Remove(this);
  if (DwgCache && !DwgCache->Destroying && DwgCache->RadioButtons) DwgCache->RadioButtons->Remove(this);
}

void TEscherClientDataRecord::Init() {
  // Text boxes inherit this constructor, so they stand in the Obj list next to real objects; code
  // that walks the list must expect both.
  if (DwgCache && DwgCache->Obj) DwgCache->Obj->Add(this);
}

std::unique_ptr<TEscherRecord> TEscherClientDataRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherClientDataRecord(*this));
}

std::unique_ptr<TEscherRecord> TEscherClientTextBoxRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherClientTextBoxRecord(*this));
}

// Null both when there is no client data and when the data is of another kind, so the getters
// below fall back to their defaults in either case.
TTXO* TEscherClientTextBoxRecord::Txo() const { return dynamic_cast<TTXO*>(ClientData.get()); }

std::u16string TEscherClientTextBoxRecord::GetValue() const { return Txo() ? Txo()->Text : std::u16string(); }

void TEscherClientTextBoxRecord::SetValue(const std::u16string& text) {
  // This is the only setter here that creates a text object. The lock, alignment and rotation
  // setters do nothing without one, so on a new box the text must be set first.
  if (!Txo()) AssignClientData(std::make_unique<TTXO>(), false);
  Txo()->Text = text;
}

bool TEscherClientTextBoxRecord::Get_LockText() const { return Txo() && Txo()->Get_LockText(); }
void TEscherClientTextBoxRecord::Set_LockText(bool value) {
  if (Txo()) Txo()->Set_LockText(value);
}
int32_t TEscherClientTextBoxRecord::Get_HAlign() const { return Txo() ? Txo()->GetHAlignCode() : 1; }
int32_t TEscherClientTextBoxRecord::Get_VAlign() const { return Txo() ? Txo()->GetVAlignCode() : 1; }
void TEscherClientTextBoxRecord::Set_HAlign(int32_t code) {
  // Codes other than 2, 3, 4 and 7 are stored as 1, so 5 becomes 1. Set_VAlign does the same.
  if (Txo()) Txo()->SetHAlignCode(code == 2 || code == 3 || code == 4 || code == 7 ? code : 1);
}
void TEscherClientTextBoxRecord::Set_VAlign(int32_t code) {
  if (Txo()) Txo()->SetVAlignCode(code == 2 || code == 3 || code == 4 || code == 7 ? code : 1);
}
int32_t TEscherClientTextBoxRecord::Get_TextRotation() const { return Txo() ? Txo()->Get_TextRotation() : 0; }
void TEscherClientTextBoxRecord::Set_TextRotation(int32_t value) {
  if (Txo()) Txo()->Set_TextRotation(value);
}

std::unique_ptr<TEscherRecord> TEscherClientDataRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs,
                                                                 TEscherDwgCache* dwgCache,
                                                                 TEscherDwgGroupCache* dwgGroupCache,
                                                                 TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result =
      TEscherDataRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  auto& copy = static_cast<TEscherClientDataRecord&>(*result);
  copy.Init();
  std::unique_ptr<TBaseClientData> data = TBaseClientData::Clone(ClientData.get(), sheetInfo);
  if (data) {
    // With the source's id still in place, AssignClientData would raise MaxObjId to it for no
    // reason. If MaxObjId is 7 and the source id is 12, the zero keeps the maximum at 7, and
    // ArrangeId then picks the new id from there.
    data->SetId(0);
    copy.AssignClientData(std::move(data), true);
    if (dwgCache) copy.ClientData->ArrangeId(dwgCache->MaxObjId);
    // Runs last, on the data the copy now owns, so the source's own data is not shifted.
    copy.ClientData->ArrangeCopyRange(rowOfs, colOfs, sheetInfo);
  }
  return result;
}

bool TEscherClientDataRecord::WaitingClientData(TClientType& clientType) const {
  // The expected kind is set even when the answer is false. The answer turns true once the
  // record's own bytes are in and ends when AssignClientData delivers an object.
  clientType = ExpectedClient();
  return Loaded() && !ClientData;
}

void TEscherClientDataRecord::AssignClientData(std::unique_ptr<TBaseClientData> data, bool isCopy) {
  // The record leaves its radio group while the old data is still there; after the next line the
  // old object is gone. Assigning null therefore just takes the record out.
  if (DwgCache && DwgCache->RadioButtons && ClientData) DwgCache->RadioButtons->Remove(this);
  ClientData = std::move(data);
  // The maximum only rises: with 5 stored, an object with id 9 makes it 9, and one with id 3
  // leaves it at 5.
  if (ClientData && DwgCache) DwgCache->MaxObjId = std::max(DwgCache->MaxObjId, ClientData->GetId());
  // Radio buttons and group boxes join the drawing's radio groups.
  if (ClientData && DwgCache && DwgCache->RadioButtons) DwgCache->RadioButtons->Add(this, isCopy);
}

void TEscherClientDataRecord::SplitRecords(TExcelFile* context, int32_t& nextPos, int64_t& realSize, int32_t& nextDwg,
                                           TBreakList* breakList, int32_t continueId, int32_t extraLen) const {
  TEscherDataRecord::SplitRecords(context, nextPos, realSize, nextDwg, breakList, continueId, extraLen);
  // A client record read without its OBJ or TXO (the drawing record went on after it) is written
  // the same way, with the next OfficeArt record in the same drawing record: a cut there would
  // make the reader wait for a client record that never comes.
  if (!ClientData) return;
  // Must count the same bytes that ClientData->SaveToStream writes later. With a total of 60 and
  // an extraLen of 14, realSize grows by 74 in a header-image tree and by 60 elsewhere.
  realSize += ClientData->TotalSize(context);
  // The next OfficeArt record opens a new drawing record after the client records; in a
  // header-image tree that record is a HEADERIMAGE with its prefix.
  if (continueId == TDrawingRecordId::HeaderImage) {
    nextDwg = TDrawingRecordId::HeaderImage;
    realSize += extraLen;
  } else {
    nextDwg = TDrawingRecordId::MsoDrawing;
  }
}

int32_t TEscherClientDataRecord::ListBoxHeight(const TSaveData& saveData) const {
  // The height needs a list box object, a current sheet to measure on and an image anchor found
  // through the parent. If one is missing the result is 0, which SaveToStream treats as no height.
  const auto* obj = dynamic_cast<const RUrObj*>(ClientData.get());
  if (!obj || obj->Get_ObjType() != TObjType::ListBox || !saveData.CurrentSheet || !Get_Parent()) return 0;
  const auto* anchor = Get_Parent()->FindRec<TEscherImageAnchorRecord>();
  if (!anchor) return 0;
  const RowColSize sizes(100, 1, 1, saveData.CurrentSheet);
  return static_cast<int32_t>(anchor->GetAnchor().Inc().CalcImageHeightInternal(sizes));
}

void TEscherClientDataRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const {
  TEscherDataRecord::SaveToStream(dataStream, saveData, breakList);
  // Taken after the record's own bytes, so the difference below covers the client data alone.
  const int64_t start = dataStream.Position();
  if (ClientData) {
    // A list box stores how many lines its height shows.
    const int32_t height = ListBoxHeight(saveData);
    // The height travels to the object through the shared saveData and is reset right after, or
    // the next object saved would pick up this list box's height.
    saveData.HasObjectHeight = height > 0;
    saveData.ObjectHeight = height;
    ClientData->SaveToStream(dataStream, saveData);
    saveData.HasObjectHeight = false;
    saveData.ObjectHeight = 0;
  }
  // The OBJ or TXO bytes lie in the stream between pieces of drawing data, so the break list is
  // told their length; without client data that is 0.
  breakList->AddToZeroPos(dataStream.Position() - start);
}

// ---- option values

void TEscherSubRecordValue::CheckValueType(TEscherSubRecordValueType expected) const {
  // The message names the type the value has first, then the type the caller asked for.
  if (ValueType != expected)
    TVevMessages::ThrowException(VevErr::IncompatibleTypes,
                                 {TEscherSubRecordValueTypeRTTI(ValueType), TEscherSubRecordValueTypeRTTI(expected)});
}

uint32_t TEscherSubRecordValue::Get_AsNumber() const {
  // Number also carries the blip flag of complex data, so without this check such a value would
  // pass for the number 0 or 1.
  CheckValueType(TEscherSubRecordValueType::Number);
  return Number;
}

TEscherBSERecord* TEscherSubRecordValue::Get_AsBSE() const {
  CheckValueType(TEscherSubRecordValueType::BSE);
  // The value only points to the BSE record; copies of the value share the pointer and none of
  // them frees it.
  return BSE;
}

const std::vector<uint8_t>& TEscherSubRecordValue::Get_AsComplexDataArray() const {
  CheckValueType(TEscherSubRecordValueType::ComplexData);
  // Returns a reference into this value, so it must not outlive the value or a change to its data.
  return ComplexData;
}

bool TEscherSubRecordValue::Get_AsComplexDataSetBlip() const {
  CheckValueType(TEscherSubRecordValueType::ComplexData);
  // For complex data the constructor keeps setBlip in Number as 1 or 0, so no separate field is
  // needed.
  return Number != 0;
}

std::u16string TEscherSubRecordValueTypeRTTI(TEscherSubRecordValueType type) {
  switch (type) {
  case TEscherSubRecordValueType::Empty: return u"Empty";
  case TEscherSubRecordValueType::Number: return u"Number";
  case TEscherSubRecordValueType::BSE: return u"BSE";
  case TEscherSubRecordValueType::ComplexData: return u"ComplexData";
  case TEscherSubRecordValueType::EmptyBlip: return u"EmptyBlip";
  // Reached only by a number cast to the enum from outside its five values; the error text then
  // shows an empty type name.
  default: return u"";
  }
}

} // namespace sarvex
