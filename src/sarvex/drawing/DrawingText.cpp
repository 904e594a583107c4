// The texts of drawing objects: the TXO of a shape's text box, which XLS files keep, and the
// DrawingML text of its option table, which XLSX files keep. A new text goes into both, so that
// either save shows it; formatting the other side held survives where the new text has none.
#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"

namespace sarvex {

namespace {

// TXO alignment codes of the cell-format alignments: 1 left or top, 2 centre, 3 right or bottom,
// 4 justify, 7 distributed.
int32_t HAlignCode(int32_t alignment) {
  // Alignments without a case, left among them, become 1. GetObjectTextProps turns 1 back into
  // Left, so such an alignment does not come back as it was.
  switch (static_cast<THVevAlignment>(alignment)) {
  case THVevAlignment::Center: return 2;
  case THVevAlignment::Right: return 3;
  case THVevAlignment::Justify: return 4;
  case THVevAlignment::Distributed: return 7;
  default: return 1;
  }
}

// The vertical twin of HAlignCode: here the fallback 1 stands for top, and GetObjectTextProps
// reads it back as Top.
int32_t VAlignCode(int32_t alignment) {
  switch (static_cast<TVVevAlignment>(alignment)) {
  case TVVevAlignment::Center: return 2;
  case TVVevAlignment::Bottom: return 3;
  case TVVevAlignment::Justify: return 4;
  case TVVevAlignment::Distributed: return 7;
  default: return 1;
  }
}

// Gives null if the container is null, has no text box, or has a box without a TXO, so callers
// need a single test.
TTXO* TxoOf(const TEscherContainerRecord* container) {
  auto* box = container ? container->FindRec<TEscherClientTextBoxRecord>() : nullptr;
  return box ? box->Txo() : nullptr;
}

// Option ids of the text options of a shape.
constexpr int32_t FirstTextOption = 0x80;
// The range takes in the text flow (0x88) and the text booleans (0xBF) that SetExtendedProps
// writes, so removing a text drops those too.
constexpr int32_t LastTextOption = 0xFF;

} // namespace

// Replaces text and runs of a TXO together, registering fonts with the workbook to get their
// indexes. Runs that start outside the text are dropped: with "Total", runs at 0 and 3 stay and
// one at 5 goes.
void TDrawing::SetTxoText(TTXO& txo, const TRichString& text, TExcelFile& workbook) {
  std::vector<TTXORun> runs;
  runs.reserve(text.GetRuns().size());
  for (const TRTFRun& run : text.GetRuns())
    if (run.FirstChar >= 0 && run.FirstChar < text.Get_Length())
      runs.push_back(TTXORun{run.FirstChar, workbook.AddFont(run.Font), 0});
  txo.Text = text.Value();
  txo.Runs = std::move(runs);
}

// The way back from SetTxoText: font indexes become fonts again. Runs starting at or after the end
// of the text are left out.
TRichString TDrawing::GetTxoText(const TTXO& txo, TExcelFile& workbook) {
  std::vector<TRTFRun> runs;
  for (const TTXORun& run : txo.Runs)
    if (run.FirstChar < static_cast<int32_t>(txo.Text.size()))
      runs.push_back(TRTFRun::Create(run.FirstChar, workbook.GetFont(run.Font())));
  return TRichString(txo.Text, runs);
}

// Without properties the alignment is left.
TDrawingAlignment TDrawing::GetAlign(const TObjectTextProperties* props) {
  return TDrawingRichString::DrawingHAlignFromAlign(props ? static_cast<THVevAlignment>(props->HAlignment)
                                                          : THVevAlignment::Left);
}

// Null properties leave the box's lock, alignment and rotation alone; callers that change just the
// text rely on this.
void TDrawing::SetObjectTextProps(TEscherClientTextBoxRecord& box, const TObjectTextProperties* props) {
  if (!props) return;
  box.Set_LockText(props->LockText);
  box.Set_HAlign(HAlignCode(props->HAlignment));
  box.Set_VAlign(VAlignCode(props->VAlignment));
  box.Set_TextRotation(props->TextRotation);
}

// Gives check boxes, option buttons and group boxes a starting font if their text has none. Other
// objects, and texts with a run at character 0, come back unchanged.
TRichString TDrawing::CheckObjectFont(const TEscherClientDataRecord* clientData, const TRichString& text) {
  const auto* obj = clientData ? dynamic_cast<const RUrObj*>(clientData->ClientData.get()) : nullptr;
  if (!obj) return text;
  const int32_t type = obj->Get_ObjType();
  if (type != TObjType::CheckBox && type != TObjType::OptionButton && type != TObjType::GroupBox) return text;
  const std::span<const TRTFRun> runs = text.GetRuns();
  if (!runs.empty() && runs.front().FirstChar == 0) return text;
  TVevFont font;
  font.Name = u"Tahoma";
  font.Size20 = 160;
  // The new run goes in front so that the runs stay in order of position: a text with one run at 4
  // ends up with runs at 0 and 4.
  std::vector<TRTFRun> withFont{TRTFRun::Create(0, font)};
  withFont.insert(withFont.end(), runs.begin(), runs.end());
  return TRichString(text.Value(), withFont);
}

// Returns the drawing text as it is unless the rich text has a different number of runs than
// runCount and starts with a run at 0; then the drawing text is built anew from it. A null drawing
// text stays null.
TDrawingRichString TDrawing::GetFinalText(TExcelFile& workbook, const TDrawingRichString& drawingText,
                                          const TRichString& richText, int32_t runCount, TDrawingAlignment alignment) {
  const std::span<const TRTFRun> runs = richText.GetRuns();
  if (richText.Get_Length() == 0 || drawingText.IsNull() || static_cast<int32_t>(runs.size()) == runCount ||
      runs.empty() || runs.front().FirstChar != 0)
    return drawingText;
  return TDrawingRichString::FromRichString(richText, &workbook, alignment);
}

// Writes a text into the TXO of a container, adding or deleting the text box as needed. It clears
// the DrawingML text of an option table it passes, so callers set that text afterwards.
void TDrawing::SetObjectText(TEscherContainerRecord& container, const TRichString& text,
                             const TObjectTextProperties* props, TExcelFile& workbook) {
  TRichString value = text;
  TEscherOPTRecord* opt = nullptr;
  // The loop relies on record order: options and client data must stand before the text box,
  // because it ends there and uses the table and font found on the way. AddNewObject adds them in
  // that order.
  for (int32_t i = 0; i < container.ContainedRecords->Get_Count(); ++i) {
    TEscherRecord* child = container.ContainedRecords->Get_Item(i);
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(child)) {
      if (value.Get_Length() == 0) {
        // No text, no text box: the text options go with it.
        if (opt) opt->RemoveProperties(FirstTextOption, LastTextOption);
        // The return right after the deletion matters, as the index no longer fits the shortened
        // list.
        container.ContainedRecords->Delete(i);
        return;
      }
      if (!box->Txo()) box->AssignClientData(std::make_unique<TTXO>(), false);
      SetTxoText(*box->Txo(), value, workbook);
      SetObjectTextProps(*box, props);
      return;
    }
    if (auto* data = dynamic_cast<TEscherClientDataRecord*>(child)) {
      // For the three control types the text may gain a first font here, before it reaches the
      // box.
      value = CheckObjectFont(data, value);
    } else if (auto* table = dynamic_cast<TEscherOPTRecord*>(child)) {
      opt = table;
      table->SetTextExt(nullptr);
    }
  }
  // No text box was found. An empty text needs none, and a container that is no shape container,
  // such as a group's, does not get one.
  if (value.Get_Length() == 0 || !dynamic_cast<TEscherSpContainerRecord*>(&container)) return;
  auto box = std::make_unique<TEscherClientTextBoxRecord>(TEscherRecordHeader(0x0000, 0xF00D, 0),
                                                          container.DwgGroupCache, container.DwgCache, &container);
  box->AssignClientData(std::make_unique<TTXO>(), false);
  SetTxoText(*box->Txo(), value, workbook);
  SetObjectTextProps(*box, props);
  // Added at the end, after options and client data, which keeps the order the loop above depends
  // on.
  container.ContainedRecords->Add(std::move(box));
}

// Writes one drawing text to both sides. A null text becomes an empty rich text, which removes the
// box and leaves the table without DrawingML text.
void TDrawing::SetObjectTextExt(TEscherOPTRecord& opt, const TObjectTextProperties* props,
                                const TDrawingRichString& text, TExcelFile& workbook) {
  TEscherContainerRecord* container = opt.Get_Parent();
  if (!container) return;
  const TRichString rich = text.IsNull() ? TRichString() : text.ToRichString(&workbook, opt.GetRawShapeFont().get());
  // Must precede SetTextExt, because this call clears the table's text on its way through the
  // records.
  SetObjectText(*container, rich, props, workbook);
  const TDrawingRichString final = GetFinalText(workbook, text, rich, rich.Get_RTFRunCount(), GetAlign(props));
  opt.SetTextExt(final.IsNull() ? nullptr : std::make_shared<const TDrawingRichString>(final));
}

// The shared path for changing a text. The kind selects the source: 0 takes the bare characters of
// drawingText, 1 takes richText, and other values convert drawingText with its formatting.
void TDrawing::SetObjectText(TExcelFile& workbook, TEscherOPTRecord* opt, int32_t objectIndex,
                             std::u16string_view path, const TDrawingRichString& drawingText,
                             const TRichString& richText, int32_t textKind) {
  if (!opt) opt = FindOpt(objectIndex, path);
  TEscherContainerRecord* container = opt ? opt->Get_Parent() : nullptr;
  if (!container) return;
  const IShapeFont* themeFont = opt->GetRawShapeFont().get();

  TRichString biff8;
  if (textKind == 0)
    biff8 = TRichString(drawingText.IsNull() ? std::u16string() : drawingText.Get_Value());
  else if (textKind == 1)
    biff8 = richText;
  else if (!drawingText.IsNull())
    biff8 = drawingText.ToRichString(&workbook, themeFont);

  // A text without runs keeps the font the old one started with, from either side.
  const std::shared_ptr<const TDrawingRichString> current = textKind <= 1 ? opt->GetRawTextExt() : nullptr;
  // Kind 0 is left without a font run. For kind 1 the first run of the old DrawingML text is
  // tried, then the first run of the old TXO; for higher kinds current is null, so just the TXO is
  // asked.
  if (textKind >= 1 && biff8.Get_RTFRunCount() == 0) {
    bool rebuilt = false;
    if (current && current->Get_ParagraphCount() > 0) {
      const TRTFRun first = current->FirstRun(&workbook, themeFont);
      if (first.FirstChar == 0) {
        biff8 = TRichString(biff8.Value(), std::span<const TRTFRun>(&first, 1));
        rebuilt = true;
      }
    }
    // The old TXO has to be read here, before SetObjectText below overwrites it or deletes its
    // box.
    const TTXO* txo = rebuilt ? nullptr : TxoOf(container);
    if (txo && !txo->Text.empty() && !txo->Runs.empty() && txo->Runs.front().FirstChar == 0) {
      const TRTFRun first = TRTFRun::Create(0, workbook.GetFont(txo->Runs.front().Font()));
      biff8 = TRichString(biff8.Value(), std::span<const TRTFRun>(&first, 1));
    }
  }
  TDrawingRichString kept = current ? *current : TDrawingRichString();
  // Puts the new characters into the old DrawingML text so that its formatting carries over.
  // Without an old one, kept stays null and the table gets no DrawingML text.
  if (current && textKind <= 1) kept = current->ReplaceText(biff8, &workbook);

  // Null properties keep an existing box's alignment and rotation. The table's own text is cleared
  // in here, which is why kept was made beforehand.
  SetObjectText(*container, biff8, nullptr, workbook);
  const TDrawingRichString final = GetFinalText(workbook, kept, biff8, biff8.Get_RTFRunCount(), GetAlign(nullptr));
  opt->SetTextExt(final.IsNull() || biff8.Get_Length() == 0 ? nullptr
                                                             : std::make_shared<const TDrawingRichString>(final));
}

// Kind 1 with a null table: the object is looked up by index and path, and one that is not found
// is left without an error.
void TDrawing::SetObjectText(int32_t objectIndex, std::u16string_view path, const TRichString& text,
                             TExcelFile& workbook) {
  SetObjectText(workbook, nullptr, objectIndex, path, TDrawingRichString(), text, 1);
}

void TDrawing::SetObjectText(int32_t objectIndex, std::u16string_view path, const TDrawingRichString& text,
                             TExcelFile& workbook) {
  // An object that is not found ends the call with nothing changed.
  TEscherOPTRecord* opt = FindOpt(objectIndex, path);
  if (!opt) return;
  // The text box keeps its alignment and rotation.
  const std::unique_ptr<TObjectTextProperties> props = GetObjectTextProps(TxoOf(opt->Get_Parent()));
  SetObjectTextExt(*opt, props.get(), text, workbook);
}

// Reads lock, rotation and alignments of a TXO into object properties, undoing HAlignCode and
// VAlignCode: code 3 becomes Right across and Bottom down. Unknown codes become Left and Top, and
// a null TXO gives null.
std::unique_ptr<TObjectTextProperties> TDrawing::GetObjectTextProps(const TTXO* txo) {
  if (!txo) return nullptr;
  auto props = std::make_unique<TObjectTextProperties>();
  props->LockText = txo->Get_LockText();
  props->TextRotation = txo->Get_TextRotation();
  const int32_t h = txo->GetHAlignCode(), v = txo->GetVAlignCode();
  props->HAlignment = static_cast<int32_t>(h == 2   ? THVevAlignment::Center
                                           : h == 3 ? THVevAlignment::Right
                                           : h == 4 ? THVevAlignment::Justify
                                           : h == 7 ? THVevAlignment::Distributed
                                                    : THVevAlignment::Left);
  props->VAlignment = static_cast<int32_t>(v == 2   ? TVVevAlignment::Center
                                           : v == 3 ? TVVevAlignment::Bottom
                                           : v == 4 ? TVVevAlignment::Justify
                                           : v == 7 ? TVVevAlignment::Distributed
                                                    : TVVevAlignment::Top);
  return props;
}

// Sets a colour option of one object. If index and path lead to no option table, nothing happens.
void TDrawing::SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId,
                                 const TDrawingColor& value, TExcelFile& workbook) {
  if (TEscherOPTRecord* opt = FindOpt(objectIndex, path))
    opt->SetBiff8Fill(&workbook, optionId, TSystemColor::windowText, value);
}

} // namespace sarvex
