#pragma once
// The notes (cell comments) of a sheet. A NOTE record names the cell, the author and the object
// id of the comment's shape in the sheet drawing; the drawing holds the text and the box. Notes
// live in rows of entries sorted by column, like cells; the drawing binds each note to its shape
// after a load (by object id) and keeps the ids current.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/records/BaseRowColRecord.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/BaseRowColList.h"
#include "sarvex/workbook/NoteAuthorList.h"

namespace sarvex {

class ISheetDrawing;
class TClientAnchor;
class TCommentProperties;
class TDrawing;
class TEscherClientDataRecord;
class TEscherOPTRecord;
class TExcelFile;
class TRichString;

class TNoteRecord : public TBaseRowColRecord {
public:
  static constexpr int32_t RecordId = 0x001C;

  TNoteRecord() = default;
  TNoteRecord(int32_t flags, int32_t objId, std::u16string author)
      : Flags(flags), ObjId(objId), Author(std::move(author)) {}
  // A NOTE body as read (row and column at 0 and 2 are the caller's): flags, object id and the
  // author, all inside the body, or "the file is invalid".
  static std::unique_ptr<TNoteRecord> CreateFromData(std::span<const uint8_t> body);

  // The copy keeps the shape of its source until the drawing copies it; until then its object id
  // is 0 (a note without shape keeps its id).
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return RecordId; }
  // Flags, object id, the author as a string with a 2-byte count, the tail (one zero byte).
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSizeNoHeaders() const override;
  bool Get_AllowCopyOnOnlyFormula() const override { return true; }
  int32_t GetPxlId() const override { return 0; }

  // The author as written: cut to the format's 54 characters, "a" when empty.
  std::u16string GetAuthor() const;
  void FillAuthors(TNoteAuthorList& authors) const { authors.AddAuthor(GetAuthor()); }

  // The comment's text (fonts from the workbook), the option table of its box and the box's anchor
  // (0-based; the null anchor without one). The comment's shape lives in the sheet drawing, so
  // these take that drawing and are defined with it; a note whose shape is no longer in the
  // drawing has an empty text, no option table and the null anchor.
  TRichString GetText(const TDrawing& drawing, TExcelFile& workbook) const;
  TEscherOPTRecord* GetOpt(const TDrawing& drawing) const;
  TClientAnchor GetAnchor(const TDrawing& drawing) const;

  int32_t Flags = 0;
  int32_t ObjId = 0;
  std::u16string Author;
  // What follows the author: one zero byte, or the bytes a file had there, written back as read.
  std::vector<uint8_t> Tail{0};
  // The client-data record of the comment's shape, owned by the drawing; null when unbound.
  TEscherClientDataRecord* Dwg = nullptr;
};

// The notes of one row, by column. No cell format index is written for them.
class TNoteRecordList : public TBaseRowColRecordList {
public:
  using TBaseRowColRecordList::TBaseRowColRecordList;
  int32_t Get_SaveXF() const override { return 0; }
  TNoteRecord& Note(int32_t index) const;
  void FillAuthors(TNoteAuthorList& authors) const;
};

class TNoteList : public TBaseRowColList {
public:
  ~TNoteList() override { Clear(); }
  TRowListPtr CreateRecord(int32_t capacity) const override {
    return std::make_unique<TNoteRecordList>(capacity);
  }

  // Puts the note at the cell (a note already there is replaced); rows up to row come into being.
  // A cell outside the grid raises the row or column error before anything changes.
  void AddRecord(std::unique_ptr<TNoteRecord> note, int32_t row, int32_t col);
  // The notes of a row that exists (else "Index out of bounds").
  TNoteRecordList& Notes(int32_t row) const;
  bool HasNotes(int32_t row) const;
  // Every author, row by row in column order; the caller owns the list.
  std::unique_ptr<TNoteAuthorList> GetAuthors() const;
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> fragment);
  // A new comment at the 0-based cell: the drawing makes its shape from properties (null: the
  // standard box of the cell) with the text, then a note the cell had goes with its shape and the
  // new note takes its place.
  void AddNewComment(int32_t row, int32_t col, const TRichString& text, std::u16string_view author,
                     ISheetDrawing& drawing, const TCommentProperties* properties, TExcelFile& workbook);

  // The note of the cell, or null.
  TNoteRecord* Find(int32_t row, int32_t col) const;
  // Takes the note of the cell out (null when none); the caller owns it.
  std::unique_ptr<TNoteRecord> Take(int32_t row, int32_t col);
  struct TNoteAt {
    int32_t Row;
    int32_t Col;
    TNoteRecord* Note;
  };
  // Every note with its cell, row by row in column order.
  std::vector<TNoteAt> All() const;
  int32_t NoteCount() const;
  // A copy of every note (see TNoteRecord::DoCopyTo) with the kept XML.
  std::unique_ptr<TNoteList> Clone(TSheetInfo* sheetInfo) const;
  void Clear() override;

  // Object ids of NOTE records a load left out (no cell holds them): their comment shapes go
  // with them once the drawing is read.
  std::vector<int32_t> LeftOutObjIds;
  // XML of an XLSX comments part kept for writing back.
  std::unique_ptr<TFutureStorage> FutureStorage;
};

} // namespace sarvex
