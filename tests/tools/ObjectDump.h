/*
 * Prints the shapes of the sheet drawings and then the cell notes, in two passes over the sheets,
 * so the drawing lines of the whole workbook precede the first note line. ShapeLines walks a
 * drawing's record tree and hands each shape container to ShapeLine, which gathers anchor, OBJ
 * data and options from the records inside it. NoteLine joins a note to its comment text through
 * the sheet's drawing. An absent anchor, name or blip becomes null, while a note without a text
 * object gets empty text and runs.
 */
#pragma once
// The object lines of xls-dump: per shape container of each sheet drawing, in drawing order,
//   {"kind":"drawing","sheet":i,"shape":spid|null,"obj":id|null,"type":"picture"|"comment"|
//    "check-box"|"combo-box"|…|"shape","anchor":"B2:D5"|null,"offsets":[dx1,dy1,dx2,dy2]|null,
//    "placement":"move-size"|"move"|"fixed"|null,"anchor-kind":"two-cell"|"one-cell"|"absolute"|null,
//    "name":s|null,"blip":k|null}
// (offsets as read: Dx capped at 1024, Dy at 255; anchor-kind: the anchor element an XLSX drawing
// part gives the object; blip: the 0-based blip-store entry), then per
// note of the sheet, row by row in column order, with the TXO of the comment it is bound to,
//   {"kind":"note","sheet":i,"cell":"B3","author":s,"text":s,"visible":bool,"obj":id,
//    "runs":[[offset,font],…]}
// (the runs without the closing one).
#include <cstdint>
#include <string>
#include <vector>

#include "JsonLine.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace morvaine::test {

inline std::string ObjTypeName(int32_t type) {
  switch (type) {
  case 0: return "group";
  case 1: return "line";
  case 2: return "rectangle";
  case 3: return "oval";
  case 4: return "arc";
  case 5: return "chart";
  case 6: return "text";
  case 7: return "button";
  case 8: return "picture";
  case 9: return "polygon";
  case 11: return "check-box";
  case 12: return "option-button";
  case 13: return "edit-box";
  case 14: return "label";
  case 15: return "dialog";
  case 16: return "spinner";
  case 17: return "scroll-bar";
  case 18: return "list-box";
  case 19: return "group-box";
  case 20: return "combo-box";
  case 25: return "comment";
  // Reached for numbers without a case, such as 10 or 21 to 24. ShapeLine also prints shape when
  // there is no OBJ data; a null obj field tells the two apart.
  default: return "shape";
  }
}

// A1 text of a 0-based cell.
inline std::string CellText(int32_t row, int32_t col) {
  // EncodeColumn counts from 1, so row 2, column 1 gives B3.
  return morvaine::runtime::Utf16ToUtf8(sarvex::TCellAddress::EncodeColumn(col + 1)) + std::to_string(row + 1);
}

inline std::string ShapeLine(int32_t sheet, const sarvex::TEscherSpContainerRecord& shape) {
  using namespace sarvex;
  const auto* anchor = shape.FindRec<TEscherImageAnchorRecord>();
  // The OBJ client data (the text box's client data is a TXO).
  const RUrObj* obj = nullptr;
  // Client data of another class casts to null and the search goes on, ending at the first RUrObj.
  for (int32_t i = 0; !obj && i < shape.ContainedRecords->Get_Count(); ++i)
    if (const auto* rec = dynamic_cast<const TEscherClientDataRecord*>(shape.ContainedRecords->Get_Item(i)))
      obj = dynamic_cast<const RUrObj*>(rec->ClientData.get());
  const auto* opt = shape.FindRec<TEscherOPTRecord>();
  std::string line = "{\"kind\":\"drawing\",\"sheet\":" + std::to_string(sheet) + ",\"shape\":" +
                     (shape.Sp ? std::to_string(shape.Sp->Get_ShapeId()) : "null") +
                     ",\"obj\":" + (obj ? std::to_string(obj->GetId()) : "null") + ",\"type\":\"" +
                     (obj ? ObjTypeName(obj->Get_ObjType()) : "shape") + "\",\"anchor\":";
  if (anchor) {
    // The low two bits of Flags pick the placement, and the mask keeps the index within the four
    // entries; 0 and 1 both give move-size. Flags of 6 gives 6 & 3 = 2, so move.
    static const char* const Placements[] = {"move-size", "move-size", "move", "fixed"};
    static const char* const AnchorKinds[] = {"absolute", "one-cell", "two-cell"};
    line += "\"" + CellText(anchor->Row1, anchor->Col1) + ":" + CellText(anchor->Row2, anchor->Col2) +
            "\",\"offsets\":[" + std::to_string(anchor->Dx1) + "," + std::to_string(anchor->Dy1) + "," +
            std::to_string(anchor->Dx2) + "," + std::to_string(anchor->Dy2) + "],\"placement\":\"" +
            Placements[anchor->Flags & 3] + "\",\"anchor-kind\":\"" + AnchorKinds[static_cast<int32_t>(anchor->CellAnchorType) % 3] +
            "\"";
  } else {
    line += "null,\"offsets\":null,\"placement\":null,\"anchor-kind\":null";
  }
  // A shape without an option record and one with an empty name both print null.
  const std::u16string name = opt ? opt->GetString(0x380) : std::u16string();
  line += ",\"name\":" + (name.empty() ? std::string("null") : JsonString(name)) + ",\"blip\":";
  const TEscherSubRecordValue* blip = opt ? opt->Get(0x104) : nullptr;
  // The entry finds its store through its own group cache. A missing option, a value that is no
  // BSE, or an absent cache or store prints null; otherwise the number is the entry's position in
  // that store.
  const TEscherBStoreRecord* store =
      blip && blip->Get_IsBSE() && blip->BSE->DwgGroupCache ? blip->BSE->DwgGroupCache->BStore : nullptr;
  line += store ? std::to_string(store->ContainedRecords->IndexOf(blip->BSE)) : "null";
  return line + "}\n";
}

inline void ShapeLines(int32_t sheet, const sarvex::TEscherRecord& rec, std::string& out) {
  using namespace sarvex;
  // A shape's own line comes before those of shapes nested in it, and the descent goes on below a
  // shape container just as below other containers.
  if (const auto* shape = dynamic_cast<const TEscherSpContainerRecord*>(&rec)) out += ShapeLine(sheet, *shape);
  if (const auto* container = dynamic_cast<const TEscherContainerRecord*>(&rec))
    for (int32_t i = 0; i < container->ContainedRecords->Get_Count(); ++i)
      ShapeLines(sheet, *container->ContainedRecords->Get_Item(i), out);
}

// The text object of the note's comment, as the drawing binds it.
inline const sarvex::TTXO* CommentText(const sarvex::TDrawing* drawing, const sarvex::TNoteRecord& note) {
  const sarvex::TEscherClientTextBoxRecord* box = drawing ? drawing->GetClientTextBox(note) : nullptr;
  return box ? box->Txo() : nullptr;
}

inline std::string NoteLine(int32_t sheet, const sarvex::TNoteList::TNoteAt& at, const sarvex::TDrawing* drawing) {
  using namespace sarvex;
  const TNoteRecord& note = *at.Note;
  const TTXO* txo = CommentText(drawing, note);
  // The string starts with its bracket, so a length above 1 means a run is already there and a
  // comma is due.
  std::string runs = "[";
  if (txo) {
    // Runs starting at or past the end of the text cover no character and are dropped: with 5
    // characters, runs at 0, 3 and 5 print as the first two.
    const int32_t n = static_cast<int32_t>(txo->Text.size());
    for (const TTXORun& run : txo->Runs)
      if (run.FirstChar < n)
        runs += (runs.size() > 1 ? "," : "") + std::string("[") + std::to_string(run.FirstChar) + "," +
                std::to_string(run.Font()) + "]";
  }
  return "{\"kind\":\"note\",\"sheet\":" + std::to_string(sheet) + ",\"cell\":\"" + CellText(at.Row, at.Col) +
         "\",\"author\":" + JsonString(note.Author) + ",\"text\":" + JsonString(txo ? txo->Text : std::u16string()) +
         ",\"visible\":" + ((note.Flags & 0x2) ? "true" : "false") + ",\"obj\":" + std::to_string(note.ObjId) +
         ",\"runs\":" + runs + "]}\n";
}

inline void DumpObjects(const sarvex::TWorkbook& workbook, std::string& out) {
  using namespace sarvex;
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const TSheet* sheet = workbook.Sheets->Get_Item(i);
    const auto* drawing = dynamic_cast<const TDrawing*>(sheet->Drawing.get());
    if (drawing && drawing->DgContainer) ShapeLines(i, *drawing->DgContainer, out);
  }
  for (int32_t i = 0; i < workbook.Get_SheetCount(); ++i) {
    const TSheet* sheet = workbook.Sheets->Get_Item(i);
    // This may be null and the notes are still printed: CommentText then returns null, leaving
    // text and runs empty.
    const auto* drawing = dynamic_cast<const TDrawing*>(sheet->Drawing.get());
    if (!sheet->Notes) continue;
    for (const TNoteList::TNoteAt& note : sheet->Notes->All()) out += NoteLine(i, note, drawing);
  }
}

} // namespace morvaine::test
