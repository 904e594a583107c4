// The comment shapes of a sheet's notes: binding each note to its shape, the comment's text and
// box, and taking a note out with its shape.
#include <set>
#include <string>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/OptionTemplates.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

namespace {

// "The index "{0}" of the property "{1}" is not in the range {2}-{3}"
constexpr XlsErr ErrPropertyIndex{31};
constexpr XlsErr ErrInvalidRow{37};
// Option groups of boolean flags: text (fit shape to text) and protection (lock aspect ratio).
constexpr int32_t TextBooleans = 0xBF;
constexpr int32_t ProtectionBooleans = 0x7F;
constexpr int32_t LineColorOption = 0x1C0;

// The box's line; without a colour of its own in the table the line names none either, so that
// the box set from it keeps the default colour rather than storing it.
IShapeLinePtr NoteLine(const TEscherOPTRecord& opt, TExcelFile& workbook) {
  IShapeLinePtr line = opt.GetLine(&workbook);
  const ILineStylePtr style = line ? line->Get_LineStyle() : nullptr;
  if (!style || opt.Has(LineColorOption)) return line;
  return TShapeLine_Create(line->Get_HasLine(),
                           TLineStyle_Create(nullptr, style->Get_Width(), style->Get_PenAlign(), style->Get_LineCap(),
                                             style->Get_CompoundLineType(), style->Get_Dashing(), style->Get_Join(),
                                             style->Get_HeadArrow(), style->Get_TailArrow()));
}
// Shape type of a text box, which a comment is.
constexpr int32_t TextBoxShape = 202;
// NOTE flag: the comment is shown, not only when pointed at.
constexpr int32_t NoteShown = 0x0002;

// The shape container of a client-data record, or null.
TEscherContainerRecord* ShapeOf(const TEscherClientDataRecord* rec) { return rec ? rec->Get_Parent() : nullptr; }

void TraceUnboundNote(int32_t objId, std::u16string_view why) {
  std::u16string id;
  for (char c : std::to_string(objId)) id.push_back(static_cast<char16_t>(c));
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidRecordProperty,
      u"The note for object id " + id + u" " + std::u16string(why) + u": its comment text is empty."));
}

// The comment shapes of the notes a load left out go with them, but for those a kept note holds.
void DropLeftOutComments(TDrawing& drawing, TNoteList& notes, const std::set<const TEscherClientDataRecord*>& bound) {
  const std::vector<int32_t> ids = std::move(notes.LeftOutObjIds);
  notes.LeftOutObjIds.clear();
  if (!drawing.DgContainer || !drawing.DwgCache->Patriarch) return;
  for (const int32_t id : ids) {
    // A comment shape that a kept note holds stays that note's.
    TEscherClientDataRecord* rec = drawing.FindObjId(id);
    const RUrObj* obj = rec ? RUrObj::OfShape(rec->Get_Parent()) : nullptr;
    if (!obj || obj->Get_ObjType() != TObjType::Comment || bound.count(rec)) continue;
    auto* anchor = rec->Get_Parent()->FindRec<TEscherBaseClientAnchorRecord>();
    const TEscherRecord* root = anchor ? anchor->FindRoot() : nullptr;
    if (root && root->Get_Parent() == drawing.DwgCache->Patriarch) drawing.RemoveObject(anchor, nullptr);
  }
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
  if (!sheetInfo) DropLeftOutComments(*this, notes, bound);
}

TRichString TNoteRecord::GetText(const TDrawing& drawing, TExcelFile& workbook) const {
  const TEscherClientTextBoxRecord* box = drawing.GetClientTextBox(*this);
  const TTXO* txo = box ? box->Txo() : nullptr;
  return txo ? TDrawing::GetTxoText(*txo, workbook) : TRichString();
}

TEscherOPTRecord* TNoteRecord::GetOpt(const TDrawing& drawing) const {
  TEscherContainerRecord* shape = ShapeOf(drawing.NoteShape(*this));
  return shape ? shape->FindRec<TEscherOPTRecord>() : nullptr;
}

TClientAnchor TNoteRecord::GetAnchor(const TDrawing& drawing) const {
  TEscherContainerRecord* shape = ShapeOf(drawing.NoteShape(*this));
  const auto* anchor = shape ? shape->FindRec<TEscherImageAnchorRecord>() : nullptr;
  return anchor ? anchor->GetAnchor() : TClientAnchor::Null();
}

TRichString TDrawing::GetNoteText(const TNoteRecord& note, TExcelFile& workbook) const {
  return note.GetText(*this, workbook);
}

void TDrawing::SetNoteText(TNoteRecord& note, const TRichString& text, TExcelFile& workbook) {
  TEscherClientTextBoxRecord* box = GetClientTextBox(note);
  if (!box) return;
  if (!box->Txo()) box->AssignClientData(std::make_unique<TTXO>(), false);
  SetTxoText(*box->Txo(), text, workbook);
}

std::unique_ptr<TCommentProperties> TDrawing::GetCommentProperties(const TNoteRecord& note, TExcelFile& workbook) const {
  const TClientAnchor anchor = note.GetAnchor(*this);
  // The workbook API counts rows and columns from 1.
  auto result = std::make_unique<TCommentProperties>(anchor.IsNull() ? TClientAnchor() : anchor.Inc(), u"");
  TEscherOPTRecord* opt = note.GetOpt(*this);
  if (!opt) return result;
  result->ShapeName = opt->Get_ShapeName();
  result->AutoSize = opt->GetBool(TextBooleans, uint32_t{0x00020002});
  result->LockAspectRatio = opt->GetBool(ProtectionBooleans, uint32_t{0x00800080});
  // The box's own fill and line, on the tool-tip colour when the table names none.
  result->Set_ShapeFill(opt->GetFillColor(&workbook, opt->HasFill(false)));
  result->Set_ShapeBorder(NoteLine(*opt, workbook));
  result->Hidden = opt->GetBool(static_cast<int32_t>(TShapeOption::fPrint), static_cast<uint16_t>(0x0002), false);
  if (const std::unique_ptr<TObjectTextProperties> text = GetObjectTextProps(opt->GetTXO()))
    result->Set_TextProperties(*text);
  if (const RUrObj* obj = note.Dwg ? dynamic_cast<const RUrObj*>(note.Dwg->ClientData.get()) : nullptr) {
    result->Lock = obj->Get_IsLocked();
    result->Print = obj->Get_IsPrintable();
    result->Published = obj->Get_IsPublished();
    result->Disabled = obj->Get_IsDisabled();
    result->DefaultSize = obj->Get_IsDefaultSize();
    result->AutoFill = obj->Get_IsAutoFill();
    result->AutoLine = obj->Get_IsAutoLine();
    result->AutoPic = obj->Get_IsAutoPic();
  }
  result->Title = opt->GetTitle(&workbook);
  result->AltText = opt->Get_AltText();
  // The option bag, so that the box set again from these properties keeps every option it had.
  auto shape = std::make_shared<TShapeProperties>();
  shape->ShapeOptions = opt->ShapeOptions();
  if (const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(opt->Get_Parent());
      container && container->Sp) {
    shape->FlipH = (container->Sp->Get_Flags() & TSpFlags::FlipH) != 0;
    shape->FlipV = (container->Sp->Get_Flags() & TSpFlags::FlipV) != 0;
  }
  result->ShapeProperties = std::move(shape);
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

std::unique_ptr<TNoteRecord> TDrawing::AddNewComment(int32_t row, int32_t col, const TRichString& text,
                                                     std::u16string_view author, const TCommentProperties* properties,
                                                     TExcelFile& workbook) {
  // Everything is checked before the drawing changes.
  const int32_t lastCol = TVevConsts::Get_Max_Columns();
  if (col < 0 || col > lastCol) XlsMessages::ThrowException(ErrPropertyIndex, {col, u"Column", 0, lastCol});
  if (row < 0 || row > TVevConsts::Get_Max_Rows()) XlsMessages::ThrowException(ErrInvalidRow, {row + 1});
  if (!DrawingGroup || Get_HeaderImage()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Without a box (or one without a place) the comment takes the standard box of its cell,
  // hidden until pointed at as comments are by default.
  std::unique_ptr<TCommentProperties> own;
  if (!properties || properties->Anchor.IsNull()) {
    own = TCommentProperties_CreateStandard(row + 1, col + 1, workbook);
    if (properties) {
      TClientAnchor standard = own->Anchor;
      own = properties->Clone();
      own->Anchor = standard;
    } else {
      own->Hidden = true;
    }
    properties = own.get();
  }
  const TClientAnchor anchor = properties->Anchor.Dec();

  DrawingGroup->EnsureDwgGroup();
  if (!DgContainer || !DwgCache->Anchor) CreateBasicDrawingInfo();
  CheckPatriarch();
  TEscherDwgGroupCache* group = Get_DwgGroupCache();
  auto container = std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader(0x000F, 0xF004, 0), group,
                                                              DwgCache.get(), DwgCache->Patriarch);
  std::unique_ptr<TEscherOPTRecord> optRecord = TOptionTemplates::CreateFromDataNote(group, DwgCache.get(), container.get());
  TEscherOPTRecord* opt = optRecord.get();
  TEscherSpContainerRecord* shape = container.get();
  // The client record comes back from the adding, rather than being looked for in the shape.
  TEscherClientDataRecord* client =
      AddNewObject(nullptr, nullptr, std::move(container), TextBoxShape, anchor, std::move(optRecord),
                   RUrObj::CreateEmptyNote(DwgCache->MaxObjId, properties, false), {}, {}, false);
  if (!client) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // The box's name, visibility, fill (tool-tip colour by default) and line.
  SetShapeProps(properties->ShapeProperties.get(), *opt, *shape);
  SetExtendedProps(&workbook, properties, true, TSystemColor::infoBk, TSystemColor::None, *opt);

  // The text box holds the text; its alignment follows the box's text properties.
  auto box = std::make_unique<TEscherClientTextBoxRecord>(TEscherRecordHeader(0x0000, 0xF00D, 0), group,
                                                          DwgCache.get(), shape);
  box->AssignClientData(std::make_unique<TTXO>(), false);
  SetObjectTextProps(*box, &properties->Get_TextProperties());
  TTXO& txo = *box->Txo();
  shape->ContainedRecords->Add(std::move(box));

  // The text goes straight to the box made above rather than finding it again through the note.
  SetTxoText(txo, text, workbook);
  // The NOTE record shows its comment as the shape does.
  auto note = std::make_unique<TNoteRecord>(opt->Get_Visible() ? NoteShown : 0, client->Get_ObjId(),
                                            std::u16string(author));
  note->Dwg = client;
  return note;
}

} // namespace sarvex
