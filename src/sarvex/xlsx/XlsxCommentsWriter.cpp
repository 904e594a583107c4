// The comments part of a sheet (texts and authors of its notes) and the elements that name its
// legacy VML drawings; the VML parts themselves come from the drawing layer.
#include "runtime/Stream.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {
constexpr std::u16string_view CommentsContentType =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
} // namespace

// A non-empty author list is enough by itself; legacy objects count only when there is a drawing
// layer to ask.
bool TXlsxRecordWriter::NeedsLegacyDrawing(TSheet& sheet, const TNoteAuthorList& authors) const {
  return authors.Get_Count() > 0 || (FDrawing && FDrawing->HasLegacyObjects(sheet));
}

bool TXlsxRecordWriter::NeedsLegacyDrawingHF(TSheet& sheet) const {
  return FDrawing && FDrawing->HasHeaderImages(sheet);
}

// Takes the next relationship number for the element, so a counter at 3 gives 4; a sheet that
// needs no drawing leaves the counter as it was. WriteLegacyDrawingParts has to reach the same
// number for its part, or the element names the wrong relationship.
void TXlsxRecordWriter::WriteLegacyDrawing(TSheet& sheet, int32_t& relCounter, const TNoteAuthorList& authors) {
  if (!NeedsLegacyDrawing(sheet, authors)) return;
  FDataStream.WriteStartElement(u"legacyDrawing", false);
  FDataStream.WriteRelationship(u"id", ++relCounter);
  FDataStream.WriteEndElement();
}

// WriteLegacyDrawingParts numbers the header images after the sheet's drawing, so this has to take
// its number after WriteLegacyDrawing on the same counter.
void TXlsxRecordWriter::WriteLegacyDrawingHF(TSheet& sheet, int32_t& relCounter) {
  if (!NeedsLegacyDrawingHF(sheet)) return;
  FDataStream.WriteStartElement(u"legacyDrawingHF", false);
  FDataStream.WriteRelationship(u"id", ++relCounter);
  FDataStream.WriteEndElement();
}

// Both kinds of part draw on the same two counters. With relCounter at 3 and LegacyDrawings at 0,
// a sheet that needs both gets relationship 4 and part number 1 for its drawing, then 5 and 2 for
// its header images.
void TXlsxRecordWriter::WriteLegacyDrawingParts(TSheet& sheet, int32_t& relCounter, const TNoteAuthorList& authors) {
  if (!FDrawing) return;
  if (NeedsLegacyDrawing(sheet, authors))
    FDrawing->WriteLegacyDrawingPart(false, sheet, FSheetUri, ++relCounter, ++FPartNames.LegacyDrawings);
  if (NeedsLegacyDrawingHF(sheet))
    FDrawing->WriteLegacyDrawingPart(true, sheet, FSheetUri, ++relCounter, ++FPartNames.LegacyDrawings);
}

// "/xl/comments" n ".xml", numbered by the sheet, not by a count of comments parts.
void TXlsxRecordWriter::WriteCommentPart(TSheet& sheet, int32_t n, const TNoteAuthorList& authors,
                                         int32_t& relCounter) {
  // Raised before use, so the caller's counter ends at the number this relationship took.
  ++relCounter;
  FDataStream.CreatePart(u"/xl/comments" + Convert::ToString(n) + u".xml", CommentsContentType);
  FDataStream.CreateRelationshipFromUri(FSheetUri, FDataStream.Namespaces().CommentsRelType, relCounter);
  FDataStream.WriteStartDocument(u"comments", false);
  WriteActualComments(sheet, authors);
  FDataStream.WriteEndDocument();
}

// The schema fixes this order: authors, then the comment list, then any extension content.
void TXlsxRecordWriter::WriteActualComments(TSheet& sheet, const TNoteAuthorList& authors) {
  WriteAuthors(authors);
  WriteCommentList(sheet, authors);
  if (sheet.Notes) FDataStream.WriteFutureStorage(sheet.Notes->FutureStorage.get());
}

void TXlsxRecordWriter::WriteAuthors(const TNoteAuthorList& authors) {
  FDataStream.WriteStartElement(u"authors", false);
  // A comment names its author by zero-based position in this list, so the elements must go out in
  // id order, the ids that GetId returns in WriteCommentList.
  for (const std::u16string& author : authors.AuthorsById()) FDataStream.WriteElement(u"author", author);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteCommentList(TSheet& sheet, const TNoteAuthorList& authors) {
  FDataStream.WriteStartElement(u"commentList", false);
  if (sheet.Notes)
    for (const TNoteList::TNoteAt& at : sheet.Notes->All()) {
      FDataStream.WriteStartElement(u"comment", false);
      std::u16string ref;
      // Row and Col are 0-based: row 4, column 1 becomes "B5".
      TXlsxCellWriter::AppendCellRef(ref, at.Row, at.Col);
      FDataStream.WriteAtt(u"ref", ref);
      FDataStream.WriteAtt(u"authorId", authors.GetId(at.Note->Author));
      // A strict package draws the box in the drawing part, which names it by this id.
      if (FXls.Get_StrictOpenXml() && FDrawing) {
        const int64_t shapeId = FDrawing->NoteShapeId(sheet, *at.Note);
        // A negative id means that the note has no shape to name, and the attribute is left out.
        if (shapeId >= 0) FDataStream.WriteAtt(u"shapeId", shapeId);
      }
      FDataStream.WriteStartElement(u"text", false);
      // The text comes through the sheet's drawing; without one the note still gets its text
      // element, with an empty string in it.
      const TRichString text = sheet.Drawing ? sheet.Drawing->GetNoteText(*at.Note, FXls) : TRichString();
      FDataStream.WriteRichText(FXls, text);
      FDataStream.WriteEndElement();
      FDataStream.WriteEndElement();
    }
  FDataStream.WriteEndElement();
}

} // namespace sarvex
