/*
 * Reads, copies and writes the note records of a sheet and keeps them in rows sorted by column. A
 * loaded body becomes a record through CreateFromData, AddRecord files it under its cell, and
 * SaveToStream writes it back with the author cut to the format's limit. The comment shapes belong
 * to the drawing, so records hold a plain pointer to them. Rows without notes may have no list at
 * all, which is why lookups test for null even below Get_Count.
 */
#include "sarvex/workbook/NoteList.h"

#include <algorithm>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/workbook/DrawingLayer.h"

namespace sarvex {

namespace {
constexpr XlsErr ErrInvalidRow{37};
constexpr XlsErr ErrInvalidColumn{38};
} // namespace

// ---- one note

std::unique_ptr<TNoteRecord> TNoteRecord::CreateFromData(std::span<const uint8_t> body) {
  // Eight bytes are the fixed part: row and column, then flags and object id, both little-endian.
  // A body of exactly eight is accepted and leaves the author empty.
  if (body.size() < 8) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  auto note = std::make_unique<TNoteRecord>();
  note->Flags = body[4] | (body[5] << 8);
  note->ObjId = body[6] | (body[7] << 8);
  int32_t pos = 8;
  if (body.size() > 8) {
    try {
      note->Author = ReadBiff8Text(body, pos, 2);
    } catch (const ERangeError&) {
      // A text that runs past the body is reported as an invalid file, not as a range error.
      XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    }
    // When nothing follows the author, Tail keeps its default single zero byte.
    if (static_cast<size_t>(pos) < body.size()) note->Tail.assign(body.begin() + pos, body.end());
  }
  return note;
}

// Unlike DoCopyTo, this keeps the object id even when the note is bound to a shape.
std::unique_ptr<TBaseRecord> TNoteRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TNoteRecord>(Flags, ObjId, Author);
  copy->Tail = Tail;
  copy->Dwg = Dwg;
  return copy;
}

std::unique_ptr<TBaseRecord> TNoteRecord::DoCopyTo(TSheetInfo*) const {
  auto copy = std::make_unique<TNoteRecord>(Flags, Dwg ? 0 : ObjId, Author);
  copy->Tail = Tail;
  copy->Dwg = Dwg;
  return copy;
}

// Only the returned text is cut or replaced; the Author field keeps what was read.
std::u16string TNoteRecord::GetAuthor() const {
  if (Author.empty()) return u"a";
  return Author.substr(0, static_cast<size_t>(TVevConsts::Get_Max_CommentAuthor()));
}

// The first 4 counts row and column, which SaveToStream does not write itself; the second counts
// flags and object id. It must use GetAuthor, as the writer does, or the size would differ from
// the bytes written.
int32_t TNoteRecord::TotalSizeNoHeaders() const {
  return 4 + 4 + Biff8TextSize(GetAuthor(), 2) + static_cast<int32_t>(Tail.size());
}

void TNoteRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  dataStream.Write16(static_cast<uint16_t>(Flags));
  dataStream.Write16(static_cast<uint16_t>(ObjId));
  std::vector<uint8_t> author;
  AppendBiff8Text(author, GetAuthor(), 2);
  author.insert(author.end(), Tail.begin(), Tail.end());
  dataStream.Write(author, static_cast<int32_t>(author.size()));
}

// ---- one row

TNoteRecord& TNoteRecordList::Note(int32_t index) const {
  return *Get_Item(index).Get_AsNote();
}

void TNoteRecordList::FillAuthors(TNoteAuthorList& authors) const {
  for (int32_t i = 0; i < Count(); ++i) Note(i).FillAuthors(authors);
}

// ---- the sheet's notes

void TNoteList::AddRecord(std::unique_ptr<TNoteRecord> note, int32_t row, int32_t col) {
  // The limit itself passes, so it is the last 0-based row; the message shows the 1-based number.
  if (row < 0 || row > TVevConsts::Get_Max_Rows()) XlsMessages::ThrowException(ErrInvalidRow, {row + 1});
  if (col < 0 || col > TVevConsts::Get_Max_Columns()) XlsMessages::ThrowException(ErrInvalidColumn, {col + 1});
  TBaseRowColRecordList* list = row < Get_Count() ? Get_Item(row) : nullptr;
  if (!list) {
    AddRow(row, CreateRecord(1));
    list = Get_Item(row);
  }
  // The cell takes over the raw pointer, so the list owns the note from here on.
  list->Add(TCell::Create(col, 0, note.release()));
}

TNoteRecordList& TNoteList::Notes(int32_t row) const {
  TBaseRowColRecordList* list = Get_Item(row);
  if (!list) throw EArgumentOutOfRangeException(u"Index out of bounds");
  // The cast holds because CreateRecord makes every row a TNoteRecordList.
  return static_cast<TNoteRecordList&>(*list);
}

bool TNoteList::HasNotes(int32_t row) const {
  if (row < 0 || row >= Get_Count()) return false;
  const TBaseRowColRecordList* list = Get_Item(row);
  return list && list->Count() > 0;
}

std::unique_ptr<TNoteAuthorList> TNoteList::GetAuthors() const {
  auto authors = std::make_unique<TNoteAuthorList>();
  for (const auto& [row, list] : FRows) static_cast<const TNoteRecordList&>(*list).FillAuthors(*authors);
  return authors;
}

void TNoteList::AddFutureStorage(std::unique_ptr<TFutureStorageRecord> fragment) {
  TFutureStorage::Add(FutureStorage, std::move(fragment));
}

void TNoteList::AddNewComment(int32_t row, int32_t col, const TRichString& text, std::u16string_view author,
                              ISheetDrawing& drawing, const TCommentProperties* properties, TExcelFile& workbook) {
  // The new shape is made first, so a failure here leaves the old note in place. The old note must
  // go before AddRecord, since both are found by the same cell.
  std::unique_ptr<TNoteRecord> note = drawing.AddNewComment(row, col, text, author, properties, workbook);
  drawing.RemoveNote(*this, row, col);
  AddRecord(std::move(note), row, col);
}

TNoteRecord* TNoteList::Find(int32_t row, int32_t col) const {
  if (row < 0 || row >= Get_Count()) return nullptr;
  const TBaseRowColRecordList* list = Get_Item(row);
  int32_t index = 0;
  if (!list || !list->Find(col, index)) return nullptr;
  return list->Get_Item(index).Get_AsNote();
}

std::unique_ptr<TNoteRecord> TNoteList::Take(int32_t row, int32_t col) {
  if (row < 0 || row >= Get_Count()) return nullptr;
  TBaseRowColRecordList* list = Get_Item(row);
  int32_t index = 0;
  if (!list || !list->Find(col, index)) return nullptr;
  std::unique_ptr<TNoteRecord> note(list->Get_Item(index).Get_AsNote());
  // Removes the entry without freeing the note, which the unique_ptr above already owns.
  list->DeleteAndNotDestroy(index);
  // Rows left empty go, and the list ends after its last note.
  if (list->Count() == 0) {
    NilRecord(row);
    // With notes in rows 2 and 5, taking the last one of row 5 lowers FCount from 6 to 3; emptying
    // row 2 instead leaves it at 6.
    FCount = FRows.empty() ? 0 : FRows.back().first + 1;
  }
  return note;
}

// The pointers stay owned by the list and are valid only while their notes remain in it.
std::vector<TNoteList::TNoteAt> TNoteList::All() const {
  std::vector<TNoteAt> all;
  all.reserve(static_cast<size_t>(NoteCount()));
  for (const auto& [row, list] : FRows)
    for (int32_t i = 0; i < list->Count(); ++i) {
      const TCell cell = list->Get_Item(i);
      all.push_back({row, cell.Get_Col(), cell.Get_AsNote()});
    }
  return all;
}

int32_t TNoteList::NoteCount() const {
  int32_t count = 0;
  for (const auto& entry : FRows) count += entry.second->Count();
  return count;
}

// LeftOutObjIds is not carried over to the copy.
std::unique_ptr<TNoteList> TNoteList::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TNoteList>();
  copy->CopyFrom(*this, sheetInfo);
  copy->FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  return copy;
}

void TNoteList::Clear() {
  TBaseRowColList::Clear();
  FutureStorage.reset();
}

} // namespace sarvex
