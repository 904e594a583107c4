/*
 * Reads a drawing tree from BIFF8 records, measures it and writes it back, and supplies the
 * factory that makes drawings and their groups. Loading alternates between drawing records, which
 * feed the tree, and OBJ or TXO records, which fill the client data the tree waits for. DwgCache
 * is the state shared by these steps: it is emptied before a load, and renumbering, sizing and
 * saving work from it. The drawing group is held by a plain pointer and is called from the
 * destructor, so it must outlive its drawings.
 */
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingRadio.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/EscherSolver.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/Sheet.h"

#include <map>

namespace sarvex {

namespace {

[[noreturn]] void Invalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

// 40-byte bitmap header of a 1x1 24-bit picture, then one white pixel padded to 4 bytes.
std::vector<uint8_t> MakeBlankPicture() {
  // The 44 bytes are the 40-byte header plus one row: 3 bytes of pixel, padded to 4, which is also
  // the size stored at offset 20. Fields are little-endian and start as zero, so setting the low
  // byte is enough.
  std::vector<uint8_t> p(44, 0);
  p[0] = 40;
  p[4] = 1;
  p[8] = 1;
  p[12] = 1;
  p[14] = 24;
  p[20] = 4;
  p[40] = p[41] = p[42] = 0xFF;
  return p;
}

} // namespace

TDrawing::TDrawing() : DwgCache(std::make_unique<TEscherDwgCache>()), BlankPicture(MakeBlankPicture()) {}

TDrawing::TDrawing(TDrawingGroup* drawingGroup, int32_t recordId, int32_t prefixLength)
    : DwgCache(std::make_unique<TEscherDwgCache>()), DrawingGroup(drawingGroup),
      RecordPrefix(static_cast<size_t>(prefixLength), 0), RecordId(recordId), BlankPicture(MakeBlankPicture()) {
  // The test keeps index 12 inside the prefix; a shorter prefix stays all zero. The first two
  // bytes are 0x0866 in little-endian order.
  if (prefixLength > 12) {
    RecordPrefix[0] = 0x66;
    RecordPrefix[1] = 0x08;
    RecordPrefix[12] = 0x01;
  }
}

// The tree is freed here by hand because members are destroyed in reverse order of declaration:
// DwgCache would go before DgContainer, whose records were given a plain pointer to it. The group
// is asked to clear itself only after the tree is gone.
TDrawing::~TDrawing() {
  StartDestroying();
  DgContainer.reset();
  if (DrawingGroup) {
    DrawingGroup->StartDestroying();
    DrawingGroup->ClearIfEmpty();
  }
}

void TDrawing::Clear() {
  DgContainer.reset();
  if (DrawingGroup) DrawingGroup->ClearIfEmpty();
  DwgCache = std::make_unique<TEscherDwgCache>();
}

TEscherDwgGroupCache* TDrawing::Get_DwgGroupCache() const {
  return DrawingGroup ? DrawingGroup->DwgGroupCache.get() : nullptr;
}

// Drawings with a record prefix count as header pictures, and their data runs on in records of the
// HeaderImage id instead of CONTINUE.
int32_t TDrawing::ContinueId() const {
  return Get_HeaderImage() ? TDrawingRecordId::HeaderImage : TDrawingRecordId::Continue;
}

// Refills the existing cache object instead of replacing it, so pointers to the cache itself stay
// valid while those to its former parts do not.
void TDrawing::ResetDwgCache() {
  DwgCache->MaxObjId = 0;
  DwgCache->Dg = nullptr;
  DwgCache->Patriarch = nullptr;
  DwgCache->Solver = nullptr;
  DwgCache->Shape = std::make_unique<TEscherShapeCache>();
  DwgCache->Obj = std::make_unique<TEscherObjCache>();
  DwgCache->Anchor = std::make_unique<TEscherAnchorCache>();
  DwgCache->Blip = std::make_unique<TEscherOPTCache>();
  DwgCache->OptByName = std::make_unique<TEscherOptByNameCache>();
  DwgCache->RadioButtons = std::make_unique<TRadioButtonCache>();
}

void TDrawing::LoadFromStream(TBaseRecordLoader& loader, TWorkbookGlobals* globals, std::unique_ptr<TxBaseRecord> first,
                              bool onChartSheet) {
  if (!DrawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // A drawing loads only once; Clear must run before another load.
  if (DgContainer) Invalid();
  ResetDwgCache();

  TEscherLoadContext context{&loader, Get_DwgGroupCache(), DwgCache.get(), Get_HeaderImage(), onChartSheet, RecordId, 0};
  const int32_t prefix = static_cast<int32_t>(RecordPrefix.size());
  // The records this load reads after the first; they are freed with it.
  std::vector<std::unique_ptr<TxBaseRecord>> held;
  TxBaseRecord* rec = first.get();
  int32_t pos = 0;
  BitOps::ReadMem(rec, pos, nullptr, 0, prefix, nullptr);
  uint8_t bytes[8];
  BitOps::ReadMem(rec, pos, bytes, 0, 8, &loader);
  const TEscherRecordHeader header{std::span<const uint8_t>(bytes)};
  if (!TEscherLoader::IsContainer(header.Pre)) XlsMessages::ThrowException(XlsErr{20});
  DgContainer = std::make_unique<TEscherContainerRecord>(header, context.DwgGroupCache, DwgCache.get(), nullptr);

  const auto usedUp = [&] { return !rec->Continue && pos == static_cast<int32_t>(rec->Data.size()); };
  TClientType expected = TClientType::None;
  // A complete tree can still wait for client data, for instance when its last shape ends with an
  // OBJ, so both conditions keep the loop going.
  while (!DgContainer->Loaded() || DgContainer->WaitingClientData(expected)) {
    if (DgContainer->WaitingClientData(expected)) {
      // A client record can start only where the drawing record before it is fully read.
      if (!usedUp()) Invalid();
      std::unique_ptr<TBaseRecord> read = loader.LoadDrawingRecord();
      auto* client = dynamic_cast<TxBaseRecord*>(read.get());
      if (!client) Invalid();
      const TClientType kind = client->Id == TDrawingRecordId::Obj   ? TClientType::Obj
                               : client->Id == TDrawingRecordId::Txo ? TClientType::Txo
                                                                     : TClientType::None;
      if (kind != expected) XlsMessages::ThrowException(XlsErr{30});
      // Ownership moves only after the type and kind checks, so a throw before this line still
      // frees the record through read.
      read.release();
      std::unique_ptr<TxBaseRecord> clientRecord(client);
      std::unique_ptr<TBaseClientData> data;
      if (kind == TClientType::Obj) {
        data = std::make_unique<RUrObj>();
      } else {
        // The text object reads a TXO record with its CONTINUE chain.
        clientRecord = std::make_unique<TTXORecord>(clientRecord->Id, std::move(clientRecord->Data), clientRecord->Continue);
        data = std::make_unique<TTXO>();
      }
      data->LoadFromStream(loader, globals, std::move(clientRecord));
      // Taken out before the client data is handed to the tree, since data is empty after that
      // move.
      std::unique_ptr<TxBaseRecord> remaining = std::move(data->RemainingData);
      DgContainer->AssignClientData(std::move(data), false);
      if (remaining) {
        // Drawing data carried on in CONTINUE records after the client record: read as a record
        // of the drawing's own, and written back as one.
        auto own = std::make_unique<TxBaseRecord>(RecordId, std::move(remaining->Data), remaining->Continue);
        rec = own.get();
        held.push_back(std::move(own));
        pos = 0;
        TEscherLoader::LoadContainerRecord(*DgContainer, rec, pos, context);
      }
      continue;
    }
    if (usedUp()) {
      // The id is checked on the loader's pending header, before the record is read. Each further
      // drawing record repeats the prefix, which is skipped again below.
      if (loader.RecordHeader.Id != RecordId) Invalid();
      std::unique_ptr<TxBaseRecord> next = loader.LoadxBaseRecord();
      if (!next || next->Id != RecordId) Invalid();
      rec = next.get();
      held.push_back(std::move(next));
      pos = 0;
      BitOps::ReadMem(rec, pos, nullptr, 0, prefix, nullptr);
    }
    TEscherLoader::LoadContainerRecord(*DgContainer, rec, pos, context);
  }
  // Bytes after a complete tree belong to nothing the model could write back.
  if (!usedUp()) Invalid();
  // The rules find their shapes once every shape is there.
  if (auto* solver = dynamic_cast<TEscherSolverContainerRecord*>(DwgCache->Solver)) solver->FixPointers();
}

int64_t TDrawing::TotalSize(TExcelFile* context) const {
  if (!DgContainer) return 0;
  // The groups are made before the size is taken: a button joining a group gives up its own cell
  // link, which changes its size.
  if (DwgCache->RadioButtons) DwgCache->RadioButtons->BuildTree(nullptr);
  return TEscherTree::TotalSize(*DgContainer, context, RecordId, static_cast<int32_t>(RecordPrefix.size()),
                                ContinueId());
}

// Returns false and changes nothing while the ids fit in 16 bits. Otherwise objects are numbered
// from 1 in cache order, with the old low 16 bits as lookup key: ids 70000 and 5 become 1 and 2,
// and a link holding 4464 (70000 - 65536) becomes 1.
bool TDrawing::RenumberObjectsIfNeeded(TNoteList* notes) {
  if (!DwgCache->Obj) return false;
  std::vector<TBaseClientData*> objects;
  bool needed = DwgCache->MaxObjId > 0xFFFF;
  for (TEscherClientDataRecord* rec : DwgCache->Obj->Items())
    if (rec->ClientData && rec->ClientData->ObjRecord() == TClientType::Obj) {
      objects.push_back(rec->ClientData.get());
      needed = needed || rec->ClientData->GetId() > 0xFFFF;
    }
  if (!needed) return false;
  if (objects.size() > 0xFFFF) XlsMessages::ThrowException(XlsErr{1}, {static_cast<int64_t>(objects.size()), 0xFFFF});
  // NOTE records and radio buttons' links hold 16 bits of an object's id.
  std::map<int32_t, int32_t> newIds;
  int32_t next = 0;
  for (TBaseClientData* obj : objects) {
    newIds.emplace(obj->GetId() & 0xFFFF, ++next);
    obj->SetId(next);
  }
  DwgCache->MaxObjId = next;
  // A second pass, because a radio button may link to an object later in the list, whose new id is
  // known only once the map is full. A zero link is skipped, and a link that matches no object is
  // kept.
  for (TBaseClientData* obj : objects) {
    const auto* urObj = dynamic_cast<RUrObj*>(obj);
    TxObjSubrecord* radio = urObj && urObj->Obj() ? urObj->Obj()->recx(TObjFt::RboData) : nullptr;
    if (!radio || radio->GetWord(4) == 0) continue;
    const auto found = newIds.find(radio->GetWord(4));
    if (found != newIds.end()) radio->SetWord(4, found->second);
  }
  for (const TNoteList::TNoteAt& note : notes ? notes->All() : std::vector<TNoteList::TNoteAt>{}) {
    const auto found = newIds.find(note.Note->ObjId);
    if (found != newIds.end()) note.Note->ObjId = found->second;
  }
  return true;
}

void TDrawing::SaveToStream(IDataStream& dataStream, TSaveData& saveData) {
  if (!DgContainer) return;
  // Buttons added since the groups were last made join theirs, so the file links each group.
  if (DwgCache->RadioButtons) DwgCache->RadioButtons->BuildTree(nullptr);
  // Renumbering comes before the write so that the OBJ records carry the new ids. Without a
  // current sheet there are no notes to update.
  RenumberObjectsIfNeeded(saveData.CurrentSheet ? saveData.CurrentSheet->Notes.get() : nullptr);
  TEscherTree::SaveToStream(*DgContainer, dataStream, saveData, RecordId, RecordPrefix, ContinueId());
}

// Indexes the list filled by AddObject, not the loaded tree, so a drawing that was only loaded has
// no valid index here.
const TEscherOPTRecord* TDrawing::GetOPT(int32_t index) const {
  if (index < 0 || index >= Get_ObjectCount()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  return FObjects[static_cast<size_t>(index)].get();
}

// ---- factory

std::unique_ptr<IDrawingGroup> TDrawingFactory::CreateDrawingGroup(int32_t recordId, int32_t prefixLength) const {
  return std::make_unique<TDrawingGroup>(recordId, prefixLength);
}

std::unique_ptr<ISheetDrawing> TDrawingFactory::CreateDrawing(IDrawingGroup& group, int32_t recordId,
                                                              int32_t prefixLength) const {
  // The drawing needs the concrete group type for its caches, so a group from another
  // implementation of the interface is refused.
  auto* drawingGroup = dynamic_cast<TDrawingGroup*>(&group);
  if (!drawingGroup) XlsMessages::ThrowException(XlsErr::ErrInternal);
  return std::make_unique<TDrawing>(drawingGroup, recordId, prefixLength);
}

const IDrawingFactory& BuiltInDrawings() {
  // Built on the first call and shared by all callers; the language makes this initialisation
  // thread-safe.
  static const TDrawingFactory factory;
  return factory;
}

} // namespace sarvex
