/*
 * Keeps a chart element as a tree of records that can be read, adjusted, cloned and written again.
 * LoadRecord chooses the class of each child: formulas become parsed tokens, number and string
 * references pair a formula with its cached values, pictures become blips, and everything else
 * keeps its names, attributes and text. Loading and cloning both carry a TXChartLoadData that
 * gathers plain pointers to the formula records, and TXlsxChart keeps that list to apply sheet
 * edits without walking the tree. The tree owns those records, so one must not be removed while
 * the list still names it. Saving produces formula text from the tokens and, where possible, fresh
 * caches from the cells.
 */
#include "sarvex/drawingml/XlsxChartRecords.h"

#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"
#include "sarvex/formula/FormulaBounds.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/IFormulaCellList.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/OpenXmlWriter.h"

namespace sarvex {

namespace {

// Any culture selector but 1 picks the invariant settings.
constexpr int32_t InvariantCulture = 0;

const TOpenXmlNamespaces& Transitional() { return TOpenXmlNamespaces::GetNamespaces(false); }
const TOpenXmlNamespaces& Strict() { return TOpenXmlNamespaces::GetNamespaces(true); }

bool XlsxChartRecordsIsChartNamespace(const std::u16string& ns) {
  return ns == Transitional().ChartNamespace || ns == Strict().ChartNamespace;
}

bool IsDrawingMLNamespace(const std::u16string& ns) {
  return ns == Transitional().DrawingMLNamespace || ns == Strict().DrawingMLNamespace;
}

bool IsRelationshipsNamespace(const std::u16string& ns) {
  return ns == Transitional().RelationshipsNamespace || ns == Strict().RelationshipsNamespace;
}

// A namespace of the standard as the package being written names it: a chart read from a strict
// package goes into a transitional one (and the other way) with its elements in the right set.
const std::u16string& WrittenNamespace(const TOpenXmlWriter& writer, const std::u16string& ns) {
  if (XlsxChartRecordsIsChartNamespace(ns)) return writer.Namespaces().ChartNamespace;
  if (IsDrawingMLNamespace(ns)) return writer.Namespaces().DrawingMLNamespace;
  if (IsRelationshipsNamespace(ns)) return writer.Namespaces().RelationshipsNamespace;
  // Any other namespace goes through unchanged. The result may then be the argument itself, so the
  // argument has to outlive it.
  return ns;
}

bool IsHyperlinkRelType(const std::u16string& type) {
  return type == Transitional().HyperlinkRelType || type == Strict().HyperlinkRelType;
}

// Counts an empty text as blank. Only space, tab, carriage return and line feed are looked for, so
// a no-break space makes the text non-blank.
bool IsBlank(const std::u16string& text) {
  for (const char16_t c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

// Reads the element the reader stands on into records that interpret nothing inside it (a cache
// as read, an extension of a reference): kept as read, whatever it holds.
std::unique_ptr<TXlsxChartRecord> LoadKept(TOpenXmlReader& reader, TXChartLoadData& loadData);

// Overriding LoadRecord makes the whole subtree consist of this class, so an "f" inside a cache or
// extension is neither parsed nor put in the formula list. Clone is overridden too, so that copies
// keep the class. Attributes still pass through ReadLinks, as in any generic element.
class TXlsxChartKeptRecord : public TXlsxChartRecord {
public:
  std::unique_ptr<TXlsxChartRecord> LoadRecord(TOpenXmlReader& reader, TXChartLoadData& loadData) override {
    return LoadKept(reader, loadData);
  }
  std::unique_ptr<TXlsxChartRecord> Clone(TXChartLoadData& loadData, TSheetInfo* sheetInfo) const override {
    auto copy = std::make_unique<TXlsxChartKeptRecord>();
    CopyTo(*copy, loadData, sheetInfo);
    return copy;
  }
};

std::unique_ptr<TXlsxChartRecord> LoadKept(TOpenXmlReader& reader, TXChartLoadData& loadData) {
  auto record = std::make_unique<TXlsxChartKeptRecord>();
  record->LoadFromStream(reader, loadData);
  return record;
}

void WriteChartElement(TOpenXmlWriter& writer, std::u16string_view localName) {
  writer.WriteStartElement(localName, u"c", false, writer.Namespaces().ChartNamespace);
}

} // namespace

// Null when there is no formula context, so callers have to allow for a save without a workbook.
TExcelFile* TXChartSaveData::Workbook() const {
  return FormulaContext ? FormulaContext->Get_FormulaWorkbook() : nullptr;
}

// ---- generic element

TXlsxChartRecord::TXlsxChartRecord() = default;
TXlsxChartRecord::~TXlsxChartRecord() = default;

// Tests the namespace before the name: an "f" from an extension namespace stays a plain record. It
// is virtual, and LoadFromStream calls it for each child, so a subclass can change how its own
// children are read.
std::unique_ptr<TXlsxChartRecord> TXlsxChartRecord::LoadRecord(TOpenXmlReader& reader, TXChartLoadData& loadData) {
  const std::u16string ns = reader.RecordNamespace();
  const std::u16string& name = reader.RecordLocalName();
  std::unique_ptr<TXlsxChartRecord> record;
  if (XlsxChartRecordsIsChartNamespace(ns)) {
    if (name == u"f") {
      auto formula = std::make_unique<TXlsxChartFormulaRecord>();
      // The plain pointer stays valid when the unique_ptr is moved below, since only ownership
      // changes hands.
      loadData.FormulaList.push_back(formula.get());
      record = std::move(formula);
    } else if (name == u"numRef") {
      record = std::make_unique<TXlsxChartStrNumRefRecord>(true);
    } else if (name == u"strRef") {
      record = std::make_unique<TXlsxChartStrNumRefRecord>(false);
    }
  } else if (IsDrawingMLNamespace(ns) && name == u"blip") {
    record = std::make_unique<TXlsxChartBlipRecord>();
  }
  if (!record) record = std::make_unique<TXlsxChartRecord>();
  record->LoadFromStream(reader, loadData);
  return record;
}

void TXlsxChartRecord::LoadFromStream(TOpenXmlReader& reader, TXChartLoadData& loadData) {
  // Everything that identifies the element is copied while the reader is still on its start tag.
  // ReadLinks comes after, because it works on Attributes and uses LocalName in its message.
  LocalName = reader.RecordLocalName();
  Namespace = reader.RecordNamespace();
  Prefix = reader.RecordPrefix();
  Attributes = reader.GetAttributes();
  ReadLinks(reader);
  if (reader.IsSimpleTag()) {
    reader.NextTag();
    return;
  }
  const std::u16string raw = reader.RecordRawName();
  std::u16string text;
  reader.NextTagOrValue(text);
  // Text up to the end tag is the value; otherwise the reader stands on the first child.
  if (reader.AtEndElement(raw)) {
    Value = std::move(text);
    return;
  }
  // There is at least one child here, hence the test at the end. Text in front of the first child,
  // such as indentation, is dropped. A null from LoadRecord means that the override has stored the
  // element in a field of its own, as TXlsxChartStrNumRefRecord does.
  do {
    if (std::unique_ptr<TXlsxChartRecord> child = LoadRecord(reader, loadData)) Children.push_back(std::move(child));
  } while (!reader.AtEndElement(raw));
}

// Relationship ids mean nothing outside the package they came from, so a hyperlink keeps its
// target instead and an attribute naming any other part is removed. Without a current part no type
// can be looked up, and the attribute is removed as well.
void TXlsxChartRecord::ReadLinks(TOpenXmlReader& reader) {
  for (size_t i = 0; i < Attributes.size();) {
    if (!IsRelationshipsNamespace(Attributes[i].Namespace)) {
      ++i;
      continue;
    }
    const std::u16string& id = Attributes[i].Value;
    if (reader.CurrentPart() && IsHyperlinkRelType(reader.GetRelationshipType(id))) {
      // The stored index is final, because later removals happen only behind it. With a part id, a
      // plain attribute and a hyperlink id, the first is erased, the others slide down, and the
      // link is recorded at index 1.
      Links.push_back(TLink{i, reader.GetExternalLink(id)});
      ++i;
      continue;
    }
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::XlsxMissingPart, u"The relationship \"" + id + u"\" of the chart element \"" + LocalName +
                                            u"\" names a part that is not kept; it is left out."));
    // Here i is not advanced, since the next attribute has moved into this place. The erase also
    // ends the life of the text that id refers to, so the message has to be built first.
    Attributes.erase(Attributes.begin() + static_cast<ptrdiff_t>(i));
  }
}

// Links are in ascending order of attribute index, so one cursor moving along with the attributes
// finds them. The order of output is attributes, text, the extra content of a subclass, then the
// children.
void TXlsxChartRecord::SaveToStream(TOpenXmlWriter& writer, TXChartSaveData& saveData) const {
  writer.WriteStartElement(LocalName, Prefix, false, WrittenNamespace(writer, Namespace));
  size_t link = 0;
  for (size_t i = 0; i < Attributes.size(); ++i) {
    const TXlsxAttribute& attribute = Attributes[i];
    const std::u16string& ns = WrittenNamespace(writer, attribute.Namespace);
    if (link < Links.size() && Links[link].Attribute == i) {
      // Relationships are numbered by the drawing writer's counter, shared by the whole save.
      if (!saveData.DrawingWriter) XlsMessages::ThrowException(XlsErr::ErrInternal);
      const std::u16string& target = Links[link++].Target;
      // The counter is raised before use and shared with the drawing writer, so chart links and
      // drawing relationships do not receive the same number.
      const std::u16string id = writer.GetRId(++saveData.DrawingWriter->RelationshipCounter);
      // A target that begins with "#", such as "#Sheet2!A1", is a place inside the document and is
      // passed with 0, others with 1.
      writer.CreateRelationshipToUri(target, !target.empty() && target[0] == u'#' ? 0 : 1,
                                     writer.Namespaces().HyperlinkRelType, id);
      writer.WriteAtt(attribute.Prefix, attribute.LocalName, ns, id);
      continue;
    }
    writer.WriteAttRaw(attribute.Prefix, ns, attribute.LocalName, attribute.Value);
  }
  if (!Value.empty()) writer.WriteString(Value, false);
  // Comes before the children so that the formula and cache of a reference precede an extLst kept
  // in Children, the order the schema asks for.
  SaveExtra(writer, saveData);
  for (const auto& child : Children) child->SaveToStream(writer, saveData);
  writer.WriteEndElement();
}

void TXlsxChartRecord::SaveExtra(TOpenXmlWriter&, TXChartSaveData&) const {}

// Copies the generic part only; fields added by a subclass are the business of its own Clone.
// Children are copied through the virtual Clone, which keeps their classes and enters cloned
// formulas in loadData.
void TXlsxChartRecord::CopyTo(TXlsxChartRecord& copy, TXChartLoadData& loadData, TSheetInfo* sheetInfo) const {
  copy.LocalName = LocalName;
  copy.Value = Value;
  copy.Namespace = Namespace;
  copy.Prefix = Prefix;
  copy.Attributes = Attributes;
  copy.Links = Links;
  copy.Children.reserve(Children.size());
  for (const auto& child : Children) copy.Children.push_back(child->Clone(loadData, sheetInfo));
}

// A subclass without its own Clone would come out as a plain record and lose its extra fields.
std::unique_ptr<TXlsxChartRecord> TXlsxChartRecord::Clone(TXChartLoadData& loadData, TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TXlsxChartRecord>();
  CopyTo(*copy, loadData, sheetInfo);
  return copy;
}

// ---- formulas

TXlsxChartFormulaRecord::TXlsxChartFormulaRecord() = default;
TXlsxChartFormulaRecord::~TXlsxChartFormulaRecord() = default;

// Only the local name is kept, because SaveToStream writes a fixed "f" in the chart namespace of
// the target package.
void TXlsxChartFormulaRecord::LoadFromStream(TOpenXmlReader& reader, TXChartLoadData& loadData) {
  LocalName = reader.RecordLocalName();
  std::u16string text;
  if (reader.IsSimpleTag())
    reader.NextTag();
  else
    text = reader.ReadValueAsString();
  if (IsBlank(text)) {
    // A blank formula gets an empty token list and not a null one. FormulaText turns both into
    // empty text, so the element is written again without content.
    Tokens = std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
    return;
  }
  // The file stores formulas without an equals sign, so "Sheet1!$A$1:$A$5" is parsed as
  // "=Sheet1!$A$1:$A$5".
  TFormulaConvertTextToInternal parser(loadData.Workbook, loadData.SheetIndex, false, u"=" + text, true);
  // Has to come before Parse. StructRefs may be null, in which case structured references are not
  // collected for later completion.
  parser.SetReadingXlsx(loadData.StructRefs);
  parser.Parse();
  Tokens = parser.GetTokens();
  if (!Tokens) XlsMessages::ThrowException(XlsErr::ErrInternal);
}

std::u16string TXlsxChartFormulaRecord::FormulaText(const IFormulaGlobals* formulaContext) const {
  if (!Tokens || Tokens->Count() == 0) return {};
  return TFormulaConvertInternalToText::AsString(Tokens.get(), 0, 0, nullptr, formulaContext,
                                                 TVevConsts::Get_Max_FormulaStringConstant(), true, false, false,
                                                 true, nullptr);
}

void TXlsxChartFormulaRecord::SaveToStream(TOpenXmlWriter& writer, TXChartSaveData& saveData) const {
  // The text is made before the element is opened, so a failing conversion leaves no half-written
  // element behind.
  const std::u16string text = FormulaText(saveData.FormulaContext);
  WriteChartElement(writer, u"f");
  if (!text.empty()) writer.WriteString(text, false);
  writer.WriteEndElement();
}

std::unique_ptr<TXlsxChartRecord> TXlsxChartFormulaRecord::Clone(TXChartLoadData& loadData,
                                                                 TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TXlsxChartFormulaRecord>();
  copy->LocalName = LocalName;
  // A null sheetInfo counts as a copy within the same workbook. The function cache of the
  // destination is passed on only when the workbooks differ, and only if the destination globals
  // are known.
  const bool otherWorkbook = sheetInfo && sheetInfo->DiffWorkbook();
  TFunctionCache* functions =
      otherWorkbook && sheetInfo->DestGlobals ? sheetInfo->DestGlobals->FunctionCache.get() : nullptr;
  if (Tokens) copy->Tokens.reset(Tokens->Clone(otherWorkbook, functions));
  // Enters the copy in the list of the new chart, so that later edits there change its own tokens
  // and leave the source alone.
  loadData.FormulaList.push_back(copy.get());
  return copy;
}

// One non-zero offset is enough to treat the edit as a copy, and range and the counts are then
// ignored. ArrangeInsertRange passes 0 and 0 and so takes the insertion branch.
void TXlsxChartFormulaRecord::ArrangeTokensInsertRange(const TXlsCellRange& range, int32_t rowCount,
                                                       int32_t colCount, int32_t copyRowOffset,
                                                       int32_t copyColOffset, TSheetInfo& sheetInfo) {
  if (copyRowOffset != 0 || copyColOffset != 0)
    TChartFormulaEdits::CopyRange(Tokens.get(), Bounds, copyRowOffset, copyColOffset, sheetInfo);
  else
    TChartFormulaEdits::InsertRange(Tokens.get(), Bounds, range, rowCount, colCount, sheetInfo);
}

void TXlsxChartFormulaRecord::ArrangeTokensMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                                     TSheetInfo& sheetInfo) {
  TChartFormulaEdits::MoveRange(Tokens.get(), Bounds, range, newRow, newCol, sheetInfo);
}

void TXlsxChartFormulaRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                                 TSheetInfo& sheetInfo) {
  ArrangeTokensInsertRange(range, rowCount, colCount, 0, 0, sheetInfo);
}

void TXlsxChartFormulaRecord::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                               TSheetInfo& sheetInfo) {
  ArrangeTokensMoveRange(range, newRow, newCol, sheetInfo);
}

// Goes to CopyRange directly: through ArrangeTokensInsertRange, a copy with both offsets 0 would
// be taken for an insertion.
void TXlsxChartFormulaRecord::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  TChartFormulaEdits::CopyRange(Tokens.get(), Bounds, rowOffset, colOffset, sheetInfo);
}

void TXlsxChartFormulaRecord::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  TChartFormulaEdits::CopySheet(Tokens.get(), Bounds, sheetInfo);
}

void TXlsxChartFormulaRecord::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  TChartFormulaEdits::UpdateDeletedRanges(Tokens.get(), Bounds, deletedRanges);
}

bool TXlsxChartFormulaRecord::HasExternRefs() const { return TChartFormulaEdits::HasExternRefs(Tokens.get()); }

// ---- number and string references

TXlsxChartStrNumRefRecord::TXlsxChartStrNumRefRecord(bool isNumeric) : IsNumeric(isNumeric) {}
TXlsxChartStrNumRefRecord::~TXlsxChartStrNumRefRecord() = default;

// The first formula and the first matching cache go into fields of their own and are reported as
// null, so they do not land in Children and get written twice. Anything else, a second "f"
// included, is kept as read and is not adjusted by sheet edits.
std::unique_ptr<TXlsxChartRecord> TXlsxChartStrNumRefRecord::LoadRecord(TOpenXmlReader& reader,
                                                                         TXChartLoadData& loadData) {
  const std::u16string ns = reader.RecordNamespace();
  const std::u16string& name = reader.RecordLocalName();
  if (XlsxChartRecordsIsChartNamespace(ns) && name == u"f" && !Formula) {
    Formula = std::make_unique<TXlsxChartFormulaRecord>();
    Formula->LoadFromStream(reader, loadData);
    // This formula bypasses the base LoadRecord, which otherwise does the registering. Without
    // this line sheet edits would miss it.
    loadData.FormulaList.push_back(Formula.get());
    return nullptr;
  }
  if (XlsxChartRecordsIsChartNamespace(ns) && name == CacheName() && !KeptCache) {
    KeptCache = LoadKept(reader, loadData);
    return nullptr;
  }
  return LoadKept(reader, loadData);
}

// Returns false, leaving text alone, when the value gives no point. A cell holding "n/a" is a
// point of a string reference but not of a number reference, while a string reference takes a
// number as its text.
bool TXlsxChartStrNumRefRecord::DataPoint(const TCellValue& value, std::u16string& text) const {
  if (!IsNumeric) {
    if (value.IsEmpty()) return false;
    text = value.ToStringInvariant().Value();
    return true;
  }
  // Numbers, dates and booleans are numbers to a chart; a text or an error has no point.
  if (!value.IsNumber() && !value.IsDateTime() && !value.IsBoolean()) return false;
  // Invariant settings write 1.5 with a dot whatever the language of the machine.
  text = Convert::ToString(InvariantCulture, value.Value);
  return true;
}

// Writes the formula first and then one of three things: the cache as read when the values do not
// come from cells, nothing when the cells give a count of 0, or a cache built anew.
void TXlsxChartStrNumRefRecord::SaveExtra(TOpenXmlWriter& writer, TXChartSaveData& saveData) const {
  TChartStoredValues values;
  if (Formula) {
    Formula->SaveToStream(writer, saveData);
    values = TChartAIRecord::CalcStoredValues(Formula->Tokens.get(), saveData.Workbook(), saveData.SheetIndex);
  }
  if (!values.FromCells) {
    // Not computed from this workbook's cells: the cache as read stands for the values.
    if (KeptCache) KeptCache->SaveToStream(writer, saveData);
    return;
  }
  // The old cache is not used as a substitute here, since the cells themselves say that there is
  // nothing to show.
  if (values.Count == 0) return;
  const std::u16string& chartNs = writer.Namespaces().ChartNamespace;
  WriteChartElement(writer, CacheName());
  if (IsNumeric)
    writer.WriteElement(u"formatCode", values.FirstFormat.empty() ? u"General" : values.FirstFormat, false, u"c",
                        chartNs);
  WriteChartElement(writer, u"ptCount");
  // This is the full count, not reduced by points skipped below. With a count of 3 and a text at
  // index 1, a number reference writes ptCount 3 and the points 0 and 2, and the gap stays visible
  // to the reader of the file.
  writer.WriteAtt(u"val", values.Count);
  writer.WriteEndElement();
  std::u16string text;
  for (const auto& [index, value] : values.Points) {
    if (!DataPoint(value, text)) continue;
    WriteChartElement(writer, u"pt");
    writer.WriteAtt(u"idx", index);
    writer.WriteElement(u"v", text, false, u"c", chartNs);
    writer.WriteEndElement();
  }
  writer.WriteEndElement();
}

std::unique_ptr<TXlsxChartRecord> TXlsxChartStrNumRefRecord::Clone(TXChartLoadData& loadData,
                                                                   TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TXlsxChartStrNumRefRecord>(IsNumeric);
  CopyTo(*copy, loadData, sheetInfo);
  if (Formula) {
    std::unique_ptr<TXlsxChartRecord> formula = Formula->Clone(loadData, sheetInfo);
    // The downcast holds because the formula record's Clone creates exactly this type. Releasing
    // first hands ownership over without a second owner.
    copy->Formula.reset(static_cast<TXlsxChartFormulaRecord*>(formula.release()));
  }
  if (KeptCache) copy->KeptCache = KeptCache->Clone(loadData, sheetInfo);
  return copy;
}

// ---- pictures

TXlsxChartBlipRecord::TXlsxChartBlipRecord() = default;
TXlsxChartBlipRecord::~TXlsxChartBlipRecord() = default;

// Does not call the generic loader, whose ReadLinks would remove the relationship that names the
// picture. ReadBlip reads the element instead.
void TXlsxChartBlipRecord::LoadFromStream(TOpenXmlReader& reader, TXChartLoadData& loadData) {
  LocalName = reader.RecordLocalName();
  Namespace = reader.RecordNamespace();
  Prefix = reader.RecordPrefix();
  Blip = TXlsxDrawingLoader(reader, loadData.Workbook).ReadBlip();
}

// A record without a picture writes no element at all. Otherwise a drawing writer is required, and
// its absence is an internal error.
void TXlsxChartBlipRecord::SaveToStream(TOpenXmlWriter& writer, TXChartSaveData& saveData) const {
  if (!Blip) return;
  if (!saveData.DrawingWriter) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Stays in force until the method returns, so it covers the whole of WriteBlip.
  TDefaultPrefixScope prefix(writer, u"a");
  saveData.DrawingWriter->WriteBlip(*Blip);
}

// The picture is cloned, not shared, and loadData goes unused because a blip holds no formulas.
std::unique_ptr<TXlsxChartRecord> TXlsxChartBlipRecord::Clone(TXChartLoadData&, TSheetInfo*) const {
  auto copy = std::make_unique<TXlsxChartBlipRecord>();
  copy->LocalName = LocalName;
  copy->Namespace = Namespace;
  copy->Prefix = Prefix;
  if (Blip) copy->Blip = Blip->Clone();
  return copy;
}

// ---- the chart element

TXlsxChart::TXlsxChart() = default;
TXlsxChart::~TXlsxChart() = default;

void TXlsxChart::LoadFromStream(TOpenXmlReader& reader, TExcelFile* workbook, int32_t sheetIndex,
                                std::vector<TPendingStructRef>* structRefs) {
  TXChartLoadData loadData;
  loadData.Workbook = workbook;
  loadData.SheetIndex = sheetIndex;
  loadData.StructRefs = structRefs;
  // The root is created directly as a plain record, so its own name is not examined; only its
  // descendants go through LoadRecord.
  auto root = std::make_unique<TXlsxChartRecord>();
  root->LoadFromStream(reader, loadData);
  // Tree and list are replaced together after loading has succeeded. If reading throws, the
  // previous pair remains and still matches.
  Root = std::move(root);
  Formulas = std::move(loadData.FormulaList);
}

void TXlsxChart::SaveToStream(TOpenXmlWriter& writer, const IFormulaGlobals* formulaContext,
                              TXlsxDrawingWriter* drawingWriter, int32_t sheetIndex) const {
  if (!Root) return;
  TXChartSaveData saveData;
  saveData.FormulaContext = formulaContext;
  saveData.DrawingWriter = drawingWriter;
  saveData.SheetIndex = sheetIndex;
  Root->SaveToStream(writer, saveData);
}

// A chart without a root gives an empty chart, not null. Workbook and SheetIndex stay unset in
// loadData because cloning copies tokens and parses nothing; only the formula list is needed.
std::unique_ptr<TXlsxChart> TXlsxChart::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TXlsxChart>();
  if (!Root) return copy;
  TXChartLoadData loadData;
  copy->Root = Root->Clone(loadData, sheetInfo);
  copy->Formulas = std::move(loadData.FormulaList);
  return copy;
}

// Formulas covers those inside number and string references as well as free-standing ones, but not
// text inside kept records.
void TXlsxChart::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  for (TXlsxChartFormulaRecord* formula : Formulas) formula->ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
}

void TXlsxChart::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  for (TXlsxChartFormulaRecord* formula : Formulas) formula->ArrangeCopySheet(sheetInfo);
}

void TXlsxChart::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                    TSheetInfo& sheetInfo) {
  for (TXlsxChartFormulaRecord* formula : Formulas) formula->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
}

void TXlsxChart::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                  TSheetInfo& sheetInfo) {
  for (TXlsxChartFormulaRecord* formula : Formulas) formula->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

// The same deletedRanges object is handed to each formula in turn, so it gathers or applies its
// information across the whole chart.
void TXlsxChart::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  for (TXlsxChartFormulaRecord* formula : Formulas) formula->UpdateDeletedRanges(deletedRanges);
}

// Stops at the first formula with an external reference; a chart without formulas gives false.
bool TXlsxChart::HasExternRefs() const {
  for (const TXlsxChartFormulaRecord* formula : Formulas)
    if (formula->HasExternRefs()) return true;
  return false;
}

} // namespace sarvex
