#pragma once
// The drawing objects as the model sees them. The OfficeArt trees live in the drawing layer above
// this one: the workbook globals own two drawing groups and each sheet two drawings through these
// interfaces, made by the factory a workbook object is handed (TXlsFile::Drawings). Without one,
// a file with drawing records is refused. Also the BIFF8 records that carry drawing data.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sarvex/core/RichString.h"

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class ISheetObjects;
class TBaseRecordLoader;
class TDeletedRanges;
class TNoteList;
class TNoteRecord;
class TParsedTokenList;
class TExcelFile;
class TCommentProperties;
class TSheet;
class TSheetInfo;
class TWorkbookGlobals;
struct TSaveData;
struct TXlsCellRange;
enum class TVevInsertMode : int32_t;

// Refuses what cannot be done yet with a member of the model, naming it ("drawing objects",
// "charts").
[[noreturn]] void ThrowUnsupportedMember(std::u16string_view member);

// BIFF8 record ids of drawing data and of the records that travel with it.
namespace TDrawingRecordId {
inline constexpr int32_t MsoDrawingGroup = 0x00EB;
inline constexpr int32_t MsoDrawing = 0x00EC;
inline constexpr int32_t HeaderImage = 0x0866;
inline constexpr int32_t Continue = 0x003C;
inline constexpr int32_t Obj = 0x005D;
inline constexpr int32_t Txo = 0x01B6;
} // namespace TDrawingRecordId

// The raw records that carry drawing data; their class tells where a record goes.
class TXlsEscherRecord : public TxBaseRecord {
public:
  TXlsEscherRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation)
      : TxBaseRecord(id, std::move(data), continuation) {}
};
class TBaseDrawingGroupRecord : public TXlsEscherRecord {
public:
  using TXlsEscherRecord::TXlsEscherRecord;
};
class TBaseDrawingRecord : public TXlsEscherRecord {
public:
  using TXlsEscherRecord::TXlsEscherRecord;
};
// MSODRAWINGGROUP.
class TDrawingGroupRecord : public TBaseDrawingGroupRecord {
public:
  using TBaseDrawingGroupRecord::TBaseDrawingGroupRecord;
};
// HEADERIMAGE in the workbook globals.
class THeaderImageGroupRecord : public TBaseDrawingGroupRecord {
public:
  using TBaseDrawingGroupRecord::TBaseDrawingGroupRecord;
};
// MSODRAWING.
class TDrawingRecord : public TBaseDrawingRecord {
public:
  using TBaseDrawingRecord::TBaseDrawingRecord;
};
// HEADERIMAGE in a sheet.
class THeaderImageRecord : public TBaseDrawingRecord {
public:
  using TBaseDrawingRecord::TBaseDrawingRecord;
};

// A workbook's drawing group: MSODRAWINGGROUP, or the HEADERIMAGE records of header and footer
// pictures.
class IDrawingGroup {
public:
  virtual ~IDrawingGroup() = default;
  // Reads the whole group tree from first on; a second group of the same kind is refused.
  virtual void LoadFromStream(TBaseRecordLoader& loader, std::unique_ptr<TxBaseRecord> first) = 0;
  // Bytes SaveToStream writes (0 for an empty group).
  virtual int64_t TotalSize() const = 0;
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData) = 0;
  // Before a save: the blip-store entries learn their positions.
  virtual void FixBSEPositions() = 0;
  virtual bool IsEmpty() const = 0;
  // Pictures in the group's blip store (0 without one).
  virtual int32_t PictureCount() const = 0;
};

// One of a sheet's two drawings: MSODRAWING with its OBJ and TXO records, or the HEADERIMAGE
// records of its header and footer pictures.
class ISheetDrawing {
public:
  virtual ~ISheetDrawing() = default;
  // Reads the drawing from first on (the record just read, taken over); onChartSheet for the
  // drawing of a chart sheet.
  virtual void LoadFromStream(TBaseRecordLoader& loader, TWorkbookGlobals* globals, std::unique_ptr<TxBaseRecord> first,
                              bool onChartSheet) = 0;
  virtual int64_t TotalSize() const = 0;
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData) = 0;
  // No tree: writes nothing.
  virtual bool IsEmpty() const = 0;

  // Range edits of the sheet that holds the drawing. Objects follow their anchors, comments the
  // cells of their NOTE records (notes, may be null), and object formulas the cells they name.
  // Each Check runs before anything of the sheet changes and refuses, naming the member, what
  // the edit cannot carry; the operation after it then does not fail.
  // A member of the drawing that no range edit can follow yet, or empty.
  virtual std::u16string NotFollowingRanges() const = 0;
  virtual void CheckInsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                       int32_t rowCount, int32_t colCount, int32_t copyMode,
                                       TVevInsertMode insertMode, const TNoteList* notes) const = 0;
  // Copy modes 2 and 3 copy no objects, 2 no notes; 4 copies fixed objects too.
  virtual void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                                  int32_t colCount, int32_t copyMode, TVevInsertMode insertMode, TSheetInfo& sheetInfo,
                                  TNoteList* notes) = 0;
  virtual void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo,
                           TNoteList* notes) = 0;
  virtual void CheckMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                              const TNoteList* notes) const = 0;
  virtual void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo,
                         TNoteList* notes) = 0;
  // Objects wholly inside the cells, and the notes of the cells with their comments, go.
  virtual void ClearRange(const TXlsCellRange& range, TNoteList* notes) = 0;
  // Another sheet changed: only object formulas follow.
  virtual void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                  TSheetInfo& sheetInfo) = 0;
  virtual void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) = 0;
  virtual void UpdateDeletedRanges(TDeletedRanges& deletedRanges) = 0;
  // The sheet is a new copy (sheetInfo names source and copy): object formulas naming the
  // source sheet name the copy, as its cell formulas do.
  virtual void ArrangeCopySheet(TSheetInfo& /*sheetInfo*/) {}
  // Notes where the objects that do not resize or do not move stand, before rows or columns of
  // the sheet change; the edit after it puts them back there.
  virtual void SaveObjectCoords(TSheetInfo& /*sheetInfo*/) {}

  // ---- Comments: the shapes of the sheet's notes (the drawing layer's DrawingComments.cpp).
  // Binds each note to its comment's shape: by object id after a load (sheetInfo null), or to
  // the copy of its source's shape made under sheetInfo after a copy. A shape named by two
  // notes binds only the first; a note without shape keeps its id and has no text.
  virtual void BindNotes(TNoteList& /*notes*/, TSheetInfo* /*sheetInfo*/) {}
  // The text of the note's comment, its fonts from the workbook; empty without shape or text box.
  virtual TRichString GetNoteText(const TNoteRecord& /*note*/, TExcelFile& /*workbook*/) const { return {}; }
  // Whether the note's comment has a text box to hold its text.
  virtual bool NoteHasTextBox(const TNoteRecord& /*note*/) const { return false; }
  // Replaces the text of the note's comment (nothing without shape or text box).
  virtual void SetNoteText(TNoteRecord& /*note*/, const TRichString& /*text*/, TExcelFile& /*workbook*/) {
    ThrowUnsupportedMember(u"comments");
  }
  // The box of the note's comment.
  virtual std::unique_ptr<TCommentProperties> GetCommentProperties(const TNoteRecord& /*note*/,
                                                                   TExcelFile& /*workbook*/) const {
    ThrowUnsupportedMember(u"comments");
  }
  // The comment shape of a new note at the 0-based cell, made from properties (null: the standard
  // box of the cell) and holding the text; the note bound to it is returned for the note list to
  // add (TNoteList::AddNewComment). Everything is checked before the drawing changes.
  virtual std::unique_ptr<TNoteRecord> AddNewComment(int32_t /*row*/, int32_t /*col*/, const TRichString& /*text*/,
                                                     std::u16string_view /*author*/,
                                                     const TCommentProperties* /*properties*/,
                                                     TExcelFile& /*workbook*/) {
    ThrowUnsupportedMember(u"comments");
  }
  // Takes the note of the 0-based cell out with its comment shape; false when there is none.
  virtual bool RemoveNote(TNoteList& /*notes*/, int32_t /*row*/, int32_t /*col*/) {
    ThrowUnsupportedMember(u"comments");
  }

  // The objects of the drawing as the workbook API reaches them (SheetObjects.h); null for a
  // drawing that offers none.
  virtual ISheetObjects* Objects() { return nullptr; }

  // ---- Copies, sheets deleted and sizes kept (the drawing layer's DrawingCopy.cpp).
  // This drawing, still empty, takes a copy of source, the same kind of drawing of the sheet
  // being copied; notes (may be null), the copies of the source's notes, bind to the copies of
  // their comments.
  virtual void CopyFrom(ISheetDrawing& source, TSheetInfo& /*sheetInfo*/, TNoteList* /*notes*/) {
    if (!source.IsEmpty()) ThrowUnsupportedMember(u"drawing objects");
  }
  // Copies into this drawing, moved by the offsets, the objects of source (may be null, or this
  // drawing) that lie in range (0-based cells of the source's sheet): those that move with their
  // cells, with copyFixed also the fixed ones, none without copyObjects; and the notes of
  // sourceNotes (may be null) whose cells lie in range into notes, with their comments.
  virtual void CopyObjectsFrom(bool /*copyFixed*/, bool /*copyObjects*/, int32_t /*rowOfs*/, int32_t /*colOfs*/,
                               ISheetDrawing* /*source*/, const TXlsCellRange& /*range*/, TSheetInfo& /*sheetInfo*/,
                               const TNoteList* /*sourceNotes*/, TNoteList* /*notes*/) {
    ThrowUnsupportedMember(u"drawing objects");
  }
  // A member of the drawing that no copy can carry yet, or what no range edit follows
  // (NotFollowingRanges); empty when every object copies.
  virtual std::u16string NotCopied() const { return NotFollowingRanges(); }
  // The sheet goes: every object is freed, and the pictures lose the references they held.
  virtual void ReleaseObjects() {}
  // After rows or columns changed size: objects that do not resize or move get back the size or
  // place SaveObjectCoords found.
  virtual void RestoreObjectCoords(TSheetInfo& /*sheetInfo*/) {}

  // ---- Auto-filter buttons and radio groups (the drawing layer's DrawingControls.cpp)
  // One drop-down button per column pair (first and last 0-based column) on the 0-based row.
  virtual void AddAutoFilter(int32_t /*row*/, const std::vector<std::pair<int32_t, int32_t>>& /*columns*/) {
    ThrowUnsupportedMember(u"auto-filter buttons");
  }
  // Removes every auto-filter drop-down button.
  virtual void RemoveAutoFilter() {}
  // True when every object of the drawing is an auto-filter button: an XLSX package shows the
  // buttons of its filters without them.
  virtual bool HoldsOnlyAutoFilterButtons() const { return false; }
  // After a load: each radio group checks the button its linked cell names (0-based sheet).
  virtual void FixRadioButtons(TExcelFile& /*workbook*/, int32_t /*sheetIndex*/) {}
  // For the checks after an XLS read: each formula of an object (cell link, input range, macro,
  // picture source) for which drop, given the object's name, answers true is left out.
  virtual void DropObjectFormulas(const std::function<bool(const std::u16string&, const TParsedTokenList&)>& /*drop*/) {}
};

class IDrawingFactory {
public:
  virtual ~IDrawingFactory() = default;
  // recordId 0x00EB, or 0x0866 with a 14-byte prefix.
  virtual std::unique_ptr<IDrawingGroup> CreateDrawingGroup(int32_t recordId, int32_t prefixLength) const = 0;
  // A sheet drawing bound to group: 0x00EC, or 0x0866 with a 14-byte prefix.
  virtual std::unique_ptr<ISheetDrawing> CreateDrawing(IDrawingGroup& group, int32_t recordId,
                                                       int32_t prefixLength) const = 0;

  // Pictures of BIFF5 and older sheets, which have no drawing records: an OBJ record in the old
  // layout (its data and continuations taken over) kept as the pending picture object when it is
  // a picture, null for any other object; a body cut before its object type raises ERangeError.
  virtual std::unique_ptr<TxBaseRecord> CreateOldObject(std::vector<uint8_t> data, TExcelFile* workbook,
                                                        std::unique_ptr<TContinueRecord>& continuation) const = 0;
  // The IMDATA record after it: its picture joins the sheet's drawing over the object's anchor.
  // Without an object (null), or with a picture that cannot be read, nothing is added and a trace
  // entry names the sheet.
  virtual void LoadOldPicture(TSheet& sheet, std::u16string_view sheetName, std::unique_ptr<TxBaseRecord> pictureObject,
                              std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation) const = 0;
};


} // namespace sarvex
