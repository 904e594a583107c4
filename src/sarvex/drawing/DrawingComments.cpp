// The comment shapes of a sheet's notes: binding each note to its shape, the comment's text and
// box, and taking a note out with its shape.
#include <set>
#include <string>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/model/NoteList.h"
#include "sarvex/model/SheetInfo.h"

namespace sarvex {

namespace {

// The shape container of a client-data record, or null.
TEscherContainerRecord* ShapeOf(const TEscherClientDataRecord* rec) { return rec ? rec->Get_Parent() : nullptr; }

void TraceUnboundNote(int32_t objId, std::u16string_view why) {
  std::u16string id;
  for (char c : std::to_string(objId)) id.push_back(static_cast<char16_t>(c));
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty,
      u"The note for object id " + id + u" " + std::u16string(why) + u": its comment text is empty."));
}

} // namespace

TEscherClientDataRecord* TDrawing::NoteShape(const TNoteRecord& note) const {
  if (!note.Dwg || !DgContainer) return nullptr;
  // The note's pointer counts only while the shape is still in this drawing under the note's id.
  TEscherClientDataRecord* rec = FindObjId(note.ObjId);
  return rec == note.Dwg ? rec : nullptr;
}

TEscherClientTextBoxRecord* TDrawing::GetClientTextBox(const TNoteRecord& note) const {
  TEscherContainerRecord* shape = ShapeOf(NoteShape(note));
  return shape ? shape->FindRec<TEscherClientTextBoxRecord>() : nullptr;
}

void TDrawing::BindNotes(TNoteList& notes, TSheetInfo* sheetInfo) {
  std::set<const TEscherClientDataRecord*> bound;
  for (const TNoteList::TNoteAt& at : notes.All()) {
    TNoteRecord& note = *at.Note;
    TEscherClientDataRecord* rec = nullptr;
    if (!sheetInfo) {
      rec = DgContainer ? FindObjId(note.ObjId) : nullptr;
    } else if (note.Dwg) {
      rec = dynamic_cast<TEscherClientDataRecord*>(note.Dwg->CopiedTo(sheetInfo->CopiedGen()));
    }
    // A shape named by an earlier note stays that note's; a comment is not shared.
    if (rec && !bound.insert(rec).second) {
      TraceUnboundNote(note.ObjId, u"names a shape another note holds");
      rec = nullptr;
    } else if (!rec && !sheetInfo && DgContainer) {
      TraceUnboundNote(note.ObjId, u"names no shape");
    }
    note.Dwg = rec;
    if (rec) note.ObjId = rec->Get_ObjId();
  }
}

TRichString TDrawing::GetNoteText(const TNoteRecord& note, TExcelFile& workbook) const {
  const TEscherClientTextBoxRecord* box = GetClientTextBox(note);
  const TTXO* txo = box ? box->Txo() : nullptr;
  if (!txo) return {};
  std::vector<TRTFRun> runs;
  for (const TTXORun& run : txo->Runs)
    if (run.FirstChar < static_cast<int32_t>(txo->Text.size()))
      runs.push_back(TRTFRun::Create(run.FirstChar, workbook.GetFont(run.Font())));
  return TRichString(txo->Text, runs);
}

void TDrawing::SetNoteText(TNoteRecord& note, const TRichString& text, TExcelFile& workbook) {
  TEscherClientTextBoxRecord* box = GetClientTextBox(note);
  if (!box) return;
  std::vector<TTXORun> runs;
  for (const TRTFRun& run : text.GetRuns())
    if (run.FirstChar >= 0 && run.FirstChar < text.Get_Length())
      runs.push_back(TTXORun{run.FirstChar, workbook.AddFont(run.Font), 0});
  box->SetValue(text.Value());
  box->Txo()->Runs = std::move(runs);
}

std::unique_ptr<TCommentProperties> TDrawing::GetCommentProperties(const TNoteRecord& note, TExcelFile&) const {
  TEscherContainerRecord* shape = ShapeOf(NoteShape(note));
  auto* anchor = shape ? shape->FindRec<TEscherImageAnchorRecord>() : nullptr;
  auto result = std::make_unique<TCommentProperties>(anchor ? anchor->GetAnchor() : TClientAnchor(), u"");
  if (const auto* opt = shape ? shape->FindRec<TEscherOPTRecord>() : nullptr) {
    result->ShapeName = opt->Get_ShapeName();
    result->Hidden = opt->GetBool(static_cast<int32_t>(TShapeOption::fPrint), static_cast<uint16_t>(0x0002), false);
  }
  return result;
}

bool TDrawing::RemoveNote(TNoteList& notes, int32_t row, int32_t col) {
  TNoteRecord* note = notes.Find(row, col);
  if (!note) return false;
  if (TEscherContainerRecord* shape = ShapeOf(NoteShape(*note))) {
    auto* anchor = shape->FindRec<TEscherBaseClientAnchorRecord>();
    if (!anchor) XlsMessages::ThrowException(XlsErr{20});
    RemoveObject(anchor, &notes);
  }
  notes.Take(row, col);
  return true;
}

void TDrawing::AddNewComment(TNoteList&, int32_t, int32_t, const TRichString&, std::u16string_view,
                             const TCommentProperties*, TExcelFile&) {
  // New shapes come with the drawing's object adder.
  ThrowUnsupportedMember(u"new comments");
}

} // namespace sarvex
