#include "sarvex/drawingml/XlsxWriterFactory.h"

#include <algorithm>

#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/ThemePackage.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/drawingml/XlsxFormControls.h"
#include "sarvex/drawingml/XlsxVmlWriter.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {
// A picture store of the workbook: the sheets' or the header and footer pictures'.
const TDrawingGroup* Group(const TWorkbook& workbook, bool headerImages) {
  const TWorkbookGlobals* globals = workbook.Globals.get();
  if (!globals) return nullptr;
  return dynamic_cast<const TDrawingGroup*>(headerImages ? globals->HeaderImageGroup.get() : globals->DrawingGroup.get());
}

// The theme, drawing and media parts through the drawing writer; a workbook without a THEME
// record gets the default theme.
class TThemeParts : public IXlsxDrawingParts {
public:
  TThemeParts(TOpenXmlWriter& writer, TExcelFile& xls, const TWorkbook& workbook, const TThemeRecord* theme,
              int32_t sheetCount)
      : FGlobals(*workbook.Globals), FWorkbook(workbook), FVml(writer, xls, *workbook.Globals) {
    if (!theme) {
      FDefault = std::make_unique<TThemeRecord>();
      theme = FDefault.get();
    }
    FWriter = std::make_unique<TXlsxDrawingWriter>(writer, *theme, sheetCount);
    FWriter->Xls = &xls;
    FWriter->RelationshipCounter = workbook.FullDrawingCount();
  }
  void WriteTheme() override { FWriter->WriteTheme(false); }
  std::vector<TXlsxFormControl> FormControls(TSheet& sheet) override { return XlsxFormControls::Get(sheet, FGlobals); }
  void WriteWebExtensions() override { FWriter->WritePendingWebExtensions(); }
  bool HasLegacyObjects(TSheet& sheet) override { return TXlsxVmlWriter::HasLegacyObjects(sheet); }
  bool HasHeaderImages(TSheet& sheet) override { return TXlsxVmlWriter::HasHeaderImages(sheet); }
  void WriteLegacyDrawingPart(bool headerFooter, TSheet& sheet, std::u16string_view sheetUri, int32_t relNumber,
                              int32_t vmlNumber) override {
    FVml.WriteLegacyDrawingPart(headerFooter, sheet, sheetUri, relNumber, vmlNumber);
  }
  int64_t NoteShapeId(TSheet& sheet, const TNoteRecord& note) override {
    return TXlsxVmlWriter::NoteShapeId(sheet, note);
  }
  std::map<int64_t, int64_t> KeptShapeIds(TSheet& sheet) override { return TXlsxVmlWriter::KeptShapeIds(sheet); }

  bool SheetNeedsDrawing(const TSheet& sheet) override {
    // A chart sheet's part always names a drawing, with or without objects.
    if (sheet.Get_SheetType() == TSheetType::Chart) return true;
    return TXlsxDrawingWriter::SheetNeedsDrawing(sheet.Get_SheetType(), dynamic_cast<const TDrawing*>(sheet.Drawing.get()),
                                                 FWriter->Xls->Get_StrictOpenXml());
  }

  void WriteSheetDrawing(TSheet& sheet, int32_t relationshipNumber, int32_t drawingNumber,
                         std::u16string_view sheetPartUri) override {
    const auto* drawing = dynamic_cast<const TDrawing*>(sheet.Drawing.get());
    if (!drawing && sheet.Get_SheetType() == TSheetType::Chart) {
      FWriter->WriteEmptyDrawing(relationshipNumber, drawingNumber, sheetPartUri);
      return;
    }
    if (!drawing) XlsMessages::ThrowException(XlsErr::ErrInternal);
    TExcelFile& xls = *FWriter->Xls;
    const RowColSize sizes(xls.Get_ScreenScaling(), xls.Get_HeightCorrection(), xls.Get_WidthCorrection(), &sheet);
    FWriter->InitImages();
    FWriter->CurrentSheet = TSheetAndId::Create(&sheet, drawingNumber);
    FWriter->WriteDrawing(relationshipNumber, sheet.Get_SheetType(), *drawing, sizes, drawingNumber, sheetPartUri,
                          sheet.Cells ? sheet.Cells->Get_FormulaGlobals() : &FGlobals);
  }

  void WriteCharts(TXlsxRecordWriter& records) override { FWriter->WritePendingCharts(&records); }

  // The header and footer pictures are written with their legacy drawings.
  void WriteMedia() override { FWriter->WriteMediaGroup(Group(FWorkbook, false), 0); }

private:
  const TWorkbookGlobals& FGlobals;
  const TWorkbook& FWorkbook;
  std::unique_ptr<TThemeRecord> FDefault;
  std::unique_ptr<TXlsxDrawingWriter> FWriter;
  TXlsxVmlWriter FVml;
};
} // namespace

void TXlsxWriterFactory::SaveAsXlsx(TXlsFile& file, TWorkbook& workbook, TFileProps& properties, TStream& target,
                                    bool macros, bool isTemplate) const {
  // Core and extended properties missing from the file properties come from the OLE property
  // sets the workbook keeps. A set that cannot be read gives none: the package is written without
  // its properties, and the set is reported as left out.
  std::vector<std::u16string> unreadable;
  const auto ole = [&file, &unreadable](int32_t id) -> std::u16string {
    try {
      return file.GetStandardOLEProperty(static_cast<TPropertyId>(id));
    } catch (const std::exception&) {
      const std::u16string set = id >= 65535 ? u"document summary information" : u"summary information";
      if (std::find(unreadable.begin(), unreadable.end(), set) == unreadable.end()) unreadable.push_back(set);
      return {};
    }
  };
  if (!properties.Core) properties.Core = TCoreFileProps::FromOle2(ole);
  if (!properties.Extended) {
    properties.Extended = TExtendedFileProps::FromOle2(ole);
    properties.Extended->HyperlinkBase = file.OleHyperlinkBase();
  }

  // A workbook the writer cannot save whole is refused before the package starts.
  std::vector<TMemberUse> leftOut = TXlsxRecordWriter::RefuseMembersNotWritten(file, workbook, macros);
  if (TSarvexTrace::Get_HasListeners())
    for (const std::u16string& set : unreadable)
      TSarvexTrace::Write(std::make_unique<TSaveMemberLeftOutError>(
          file.Get_ActiveFileName(), u"document properties (" + set + u")", u"", u"Sarvex can't read them"));
  TOpenXmlWriter writer(&target, file.Get_XlsxExtraCompatibility(),
                        TOpenXmlNamespaces::GetNamespaces(file.Get_StrictOpenXml()));
  {
    TXlsxRecordWriter records(
        writer, file, workbook, properties,
        std::make_unique<TThemeParts>(writer, file, workbook, workbook.Globals->Theme.get(), workbook.Globals->Get_SheetCount()));
    records.UtcNow = file.UtcNow;
    records.MembersLeftOut = std::move(leftOut);
    records.Save(macros, isTemplate);
  }
  writer.Close();
}

namespace {
// The member an object of a sheet drawing is refused as; empty when it is written or belongs to
// another part.
std::u16string_view NotWrittenMember(TSheetType sheetType, const TEscherOPTRecord& opt, const RUrObj* obj,
                                    bool strict) {
  switch (obj->Get_ObjType()) {
  case TObjType::Comment: return {};
  // A chart read from an XLS file has no chart part: it is left out of the package (the save
  // check names it). One read from XLSX is written with the chart part it keeps.
  case TObjType::Chart:
    return obj->IsXlsxChart() && !TXlsxDrawingWriter::XlsxChartOf(*obj) ? u"charts" : std::u16string_view();
  // Form controls live in the legacy drawing, which worksheets and dialog sheets of transitional
  // packages have; a dialog sheet's frame lives there too. Elsewhere they are left out
  // (FormControlLeftOut).
  case TObjType::Button: case TObjType::CheckBox: case TObjType::OptionButton: case TObjType::Label:
  case TObjType::Spinner: case TObjType::ScrollBar: case TObjType::ListBox: case TObjType::GroupBox:
  case TObjType::ComboBox: case TObjType::Dialog:
    return {};
  // An edit box of a dialog sheet is a control of its legacy drawing; elsewhere it is drawn as a
  // shape.
  case TObjType::EditBox:
    if (sheetType == TSheetType::Dialog) return {};
    break;
  default: break;
  }
  // Objects the drawing writer passes over (a shape whose vertices it cannot follow among them)
  // are left out, named (AddLeftOut).
  return {};
}

// Why a form control of the sheet is left out: a package without legacy drawings (Strict Open
// XML), or a sheet whose legacy drawing the writer does not write controls to; empty when it is
// written.
std::u16string_view FormControlLeftOut(TSheetType sheetType, const RUrObj& obj, bool strict) {
  bool control = false;
  switch (obj.Get_ObjType()) {
  case TObjType::Button: case TObjType::CheckBox: case TObjType::OptionButton: case TObjType::Label:
  case TObjType::Spinner: case TObjType::ScrollBar: case TObjType::ListBox: case TObjType::GroupBox:
    control = true;
    break;
  case TObjType::ComboBox: control = !obj.Get_IsSpecialDropdown(); break;
  case TObjType::Dialog: control = true; break;
  case TObjType::EditBox: control = sheetType == TSheetType::Dialog; break;
  default: break;
  }
  if (!control) return {};
  if (strict) return u"Sarvex does not write it to Strict Open XML yet";
  const bool written = obj.Get_ObjType() == TObjType::Dialog
                           ? sheetType == TSheetType::Dialog
                           : sheetType == TSheetType::Worksheet || sheetType == TSheetType::Dialog;
  return written ? std::u16string_view() : u"Sarvex does not write it to XLSX yet";
}

// An object the drawing writer passes over: a picture that shows no picture of the file, or an
// object of a kind or on a kind of sheet the writer has no form for yet. Each is left out, named,
// with the reason.
void AddLeftOut(TSheetType sheetType, const TEscherOPTRecord& opt, const RUrObj& obj, bool strict, int32_t sheet,
                std::vector<TMemberUse>& leftOut) {
  switch (obj.Get_ObjType()) {
  // Notes, charts and form controls have parts and checks of their own (NotWrittenMember).
  case TObjType::Comment: case TObjType::Chart: case TObjType::Button: case TObjType::CheckBox:
  case TObjType::OptionButton: case TObjType::Label: case TObjType::Spinner: case TObjType::ScrollBar:
  case TObjType::ListBox: case TObjType::GroupBox: case TObjType::ComboBox: case TObjType::Dialog:
    return;
  case TObjType::EditBox:
    if (sheetType == TSheetType::Dialog) return;
    break;
  default: break;
  }
  if (TXlsxDrawingWriter::DrawingMustBeSaved(sheetType, &obj, &opt, strict)) return;
  const bool picture = obj.Get_ObjType() == TObjType::Picture && !obj.Get_IsActiveX() && !obj.Get_IsOleObject();
  const std::u16string kind = picture                                         ? u"picture"
                              : TXlsxDrawingWriter::IsUnfollowedFreeform(&opt) ? u"freeform shape"
                                                                              : u"drawing object";
  const std::u16string name = opt.Get_ShapeName();
  TMemberGuard::Add(leftOut, name.empty() ? kind : kind + u" \"" + name + u"\"", sheet, 1,
                    picture && !opt.HasBlip() ? u"the file holds no image for it"
                                              : u"Sarvex does not write it to XLSX yet");
}

// The object of a shape is looked up once: the lookup goes through the shape's records.
void AddNotWritten(TSheetType sheetType, const TEscherOPTRecord& opt, bool strict, int32_t sheet,
                   std::vector<TMemberUse>& refused, std::vector<TMemberUse>& leftOut) {
  const RUrObj* obj = opt.GetObj();
  if (!obj) return;
  // An ActiveX control of an XLS file keeps its state in the file's control stream and an OLE
  // object its data in a storage of the file; XLSX keeps them in parts of their own, to which
  // Sarvex does not convert them. Each is left out, and its picture, when it has one, is written as
  // a picture.
  const bool activeX = obj->Get_IsActiveX() || obj->Get_IsActiveXWithData();
  if ((activeX || obj->Get_IsOleObject()) && !TXlsxDrawingWriter::WritesAsControl(opt, *obj)) {
    const std::u16string kind = activeX ? u"ActiveX control" : u"OLE object";
    const std::u16string name = opt.Get_ShapeName();
    TMemberGuard::Add(leftOut, name.empty() ? kind : kind + u" \"" + name + u"\"", sheet, 1,
                      u"Sarvex does not convert " + kind + u"s between the formats" +
                          (TXlsxDrawingWriter::DrawingMustBeSaved(sheetType, obj, &opt, strict)
                               ? u": its picture is written"
                               : u""));
  } else if (const std::u16string_view reason = FormControlLeftOut(sheetType, *obj, strict); !reason.empty()) {
    const std::u16string name = opt.Get_ShapeName();
    // The drawing part may still show the control as a shape, as its writer does in a package of
    // either kind.
    const bool shape = TXlsxDrawingWriter::DrawingMustBeSaved(sheetType, obj, &opt, strict);
    TMemberGuard::Add(leftOut,
                      u"form control \"" + (name.empty() ? TXlsxDrawingWriter::DefaultObjectName(opt, *obj) : name) + u"\"",
                      sheet, 1, shape ? std::u16string(reason) + u": its shape is written" : std::u16string(reason));
  } else if (const std::u16string_view member = NotWrittenMember(sheetType, opt, obj, strict); !member.empty())
    TMemberGuard::Add(refused, member, sheet, 1);
  // An edit box is written as a legacy control, without the list box it is linked to.
  else if (obj->Get_ObjType() == TObjType::EditBox && sheetType == TSheetType::Dialog &&
           obj->GetEditBoxProps().ListBoxId != 0)
    TMemberGuard::Add(leftOut,
                      u"list-box link of edit box" + (opt.Get_ShapeName().empty() ? u"" : u" \"" + opt.Get_ShapeName() + u"\""),
                      sheet, 1, u"Sarvex does not write it to XLSX yet");
  else if (obj->Get_ObjType() != TObjType::Group)
    AddLeftOut(sheetType, opt, *obj, strict, sheet, leftOut);
  if (obj->Get_ObjType() != TObjType::Group) return;
  const auto* own = dynamic_cast<const TEscherSpContainerRecord*>(opt.Get_Parent());
  const auto* group = own ? dynamic_cast<const TEscherSpgrContainerRecord*>(own->Get_Parent()) : nullptr;
  // The members follow the group's own shape, which comes first; a shape that only says it is a
  // group (its OBJ record does) has no members of its own.
  if (!group || group->ContainedRecords->Get_Count() == 0 || group->ContainedRecords->Get_Item(0) != own) return;
  for (int32_t i = 1; i < group->ContainedRecords->Get_Count(); ++i) {
    const TEscherRecord* child = group->ContainedRecords->Get_Item(i);
    const auto* container = dynamic_cast<const TEscherContainerRecord*>(child);
    if (const auto* nested = dynamic_cast<const TEscherSpgrContainerRecord*>(child))
      container = nested->FindRec<TEscherSpContainerRecord>();
    if (const TEscherOPTRecord* childOpt = container ? container->FindRec<TEscherOPTRecord>() : nullptr)
      AddNotWritten(sheetType, *childOpt, strict, sheet, refused, leftOut);
  }
}
} // namespace

void TXlsxWriterFactory::AddDrawingsNotWritten(const TWorkbook& workbook, bool strict, std::vector<TMemberUse>& refused,
                                               std::vector<TMemberUse>& leftOut) const {
  for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
    const TSheet& sheet = *workbook.Sheets->Get_Item(s);
    const auto* drawing = dynamic_cast<const TDrawing*>(sheet.Drawing.get());
    if (!drawing || sheet.Get_SheetType() == TSheetType::Other) continue;
    for (const TEscherOPTRecord* opt : TXlsxDrawingWriter::TopLevelObjects(*drawing))
      AddNotWritten(sheet.Get_SheetType(), *opt, strict, s, refused, leftOut);
  }
}

bool TXlsxWriterFactory::WritesChart(const TSheet& sheet, int32_t objectIndex) const {
  const auto* drawing = dynamic_cast<const TDrawing*>(sheet.Drawing.get());
  if (!drawing || drawing->IsEmpty() || objectIndex < 0 || objectIndex >= drawing->ObjectCount()) return false;
  const TEscherOPTRecord* opt = drawing->FindOpt(objectIndex, u"");
  const RUrObj* obj = opt ? opt->GetObj() : nullptr;
  return obj && obj->Get_ObjType() == TObjType::Chart && obj->IsXlsxChart() && TXlsxDrawingWriter::XlsxChartOf(*obj);
}

namespace {
// The writer with the theme package reader and writer of this layer.
class TBuiltInXlsxWriter final : public TXlsxWriterFactory {
public:
  IThemePackageIO* ThemePackages() const override {
    // Keeps no state between calls.
    static TThemePackageIO io;
    return &io;
  }
};
} // namespace

const IXlsxWriterFactory& BuiltInXlsxWriter() {
  static const TBuiltInXlsxWriter writer;
  return writer;
}

} // namespace sarvex
