// The comments (notes) of the active sheet through the workbook object. The note list holds the
// cells and authors; the sheet drawing holds each comment's text and box.
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/Sheet.h"

namespace sarvex {

// Finds a comment by its 1-based place in a row and hands back its 1-based column through col: an
// entry stored with column 4 gives 5. CommentCountRow checks the row and counts 0 for a row
// without notes, so the range check stops such a row before its list is asked for.
TNoteRecord& TXlsFile::NoteAtPosition(int32_t row, int32_t commentIndex, int32_t& col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRange(commentIndex, 1, CommentCountRow(row), TVevParam::CommentIndex);
  const TNoteRecordList& list = sheet.Notes->Notes(row - 1);
  col = list.Get_Item(commentIndex - 1).Get_Col() + 1;
  return list.Note(commentIndex - 1);
}

int32_t TXlsFile::CommentRowCount() { return Sheet(FActiveSheet).Notes->Get_Count(); }

int32_t TXlsFile::CommentCountRow(int32_t row) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  return sheet.Notes->HasNotes(row - 1) ? sheet.Notes->Notes(row - 1).Count() : 0;
}

TRichString TXlsFile::GetCommentRow(int32_t row, int32_t commentIndex) {
  TSheet& sheet = Sheet(FActiveSheet);
  int32_t col = 0;
  const TNoteRecord& note = NoteAtPosition(row, commentIndex, col);
  return sheet.Drawing ? sheet.Drawing->GetNoteText(note, *this) : TRichString();
}

int32_t TXlsFile::GetCommentRowCol(int32_t row, int32_t commentIndex) {
  int32_t col = 0;
  NoteAtPosition(row, commentIndex, col);
  return col;
}

// Empty text comes back for a cell without a comment as well as for a sheet without a drawing, so
// callers cannot tell the two apart by it.
TRichString TXlsFile::GetComment(int32_t row, int32_t col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, col);
  const TNoteRecord* note = sheet.Notes->Find(row - 1, col - 1);
  return note && sheet.Drawing ? sheet.Drawing->GetNoteText(*note, *this) : TRichString();
}

// Ends in one of three ways: the comment is removed, its text is replaced in the existing box, or
// a new note and box are made.
void TXlsFile::SetComment(int32_t row, int32_t col, const TRichString& text, std::u16string_view author,
                          const TCommentProperties* properties, bool removeIfEmpty, bool keepText) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, col);
  TNoteRecord* note = sheet.Notes->Find(row - 1, col - 1);
  // This looks at the text passed in, before keepText puts the old text in its place, so callers
  // that keep the text must pass removeIfEmpty as false.
  if (text.Get_Length() == 0 && removeIfEmpty) {
    if (!note) return;
    // With a drawing, the removal goes through it so that the comment's shape goes along with the
    // note; otherwise there is only the list entry to take out.
    if (sheet.Drawing)
      sheet.Drawing->RemoveNote(*sheet.Notes, row - 1, col - 1);
    else
      sheet.Notes->Take(row - 1, col - 1);
    return;
  }
  // The old text has to be read now, because the shape that holds it is let go when the new one is
  // made.
  TRichString newText = note && keepText && sheet.Drawing ? sheet.Drawing->GetNoteText(*note, *this) : text;
  // The box can stay only if no new properties are given and the note really has one.
  if (note && !properties && sheet.Drawing && sheet.Drawing->NoteHasTextBox(*note)) {
    sheet.Drawing->SetNoteText(*note, newText, *this);
    return;
  }
  // A new comment, or one with a new box: the drawing makes the shape and then lets any old one go.
  const std::u16string newAuthor = note && author.empty() ? note->Author : std::u16string(author);
  sheet.Notes->AddNewComment(row - 1, col - 1, newText, newAuthor, sheet.EnsureDrawing(false), properties, *this);
}

void TXlsFile::SetComment(int32_t row, int32_t col, const TRichString& text, std::u16string_view author,
                          const TCommentProperties* properties, bool removeIfEmpty) {
  SetComment(row, col, text, author, properties, removeIfEmpty, false);
}

void TXlsFile::SetCommentRow(int32_t row, int32_t commentIndex, const TRichString& text,
                             const TCommentProperties* properties, bool removeIfEmpty) {
  int32_t col = 0;
  NoteAtPosition(row, commentIndex, col);
  SetComment(row, col, text, u"", properties, removeIfEmpty, false);
}

// The empty text is only a placeholder that keepText replaces with the current one. A cell without
// a comment gets a new, empty comment.
void TXlsFile::SetCommentProperties(int32_t row, int32_t col, const TCommentProperties& properties) {
  SetComment(row, col, TRichString(), u"", &properties, false, true);
}

void TXlsFile::SetCommentPropertiesRow(int32_t row, int32_t commentIndex, const TCommentProperties& properties) {
  int32_t col = 0;
  NoteAtPosition(row, commentIndex, col);
  // The current text is read and passed back in, and removeIfEmpty is false so that a comment with
  // no text survives the change of its box.
  SetComment(row, col, GetComment(row, col), u"", &properties, false, false);
}

} // namespace sarvex
