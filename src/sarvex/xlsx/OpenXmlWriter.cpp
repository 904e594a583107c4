/*
 * Builds an Office Open XML package one part at a time and offers typed helpers for the XML inside
 * the open part. Opening a part closes the previous one and first writes out the parts queued in
 * the meantime, so a part must be finished before the next is started. Part names are recorded as
 * they are created, and a repeated name throws. Elements pass through a stack of tags that can
 * wait unwritten until an attribute, text or non-deferred child needs them. Relationships are
 * added by URI, and whole trees of parts kept from another package can be copied with their links.
 * Close finishes the package.
 */
#include "sarvex/xlsx/OpenXmlWriter.h"

#include <algorithm>
#include <cmath>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/Uri.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxRichStringWriter.h"

namespace sarvex {

namespace {
// Passed as the first argument to the general number formatters below, so that the text of a
// number does not follow the user's locale.
constexpr int32_t OpenXmlWriterInvariantCulture = 0;

// Builds the text from the lowest four bits upwards, inserting at the front. The digits argument
// is a minimum width, not a limit: 0xAB with 6 gives 0000AB, while 0x1234567 with 6 keeps its
// seven digits.
std::u16string Hex(uint64_t value, int32_t digits) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string s;
  // The body runs once before the test, so zero yields "0" even when digits is 0.
  do {
    s.insert(s.begin(), Digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int32_t>(s.size()) < digits) s.insert(s.begin(), u'0');
  return s;
}

// Folds just the letters A to Z, by adding 32, so the result does not depend on a locale. Other
// letters must match exactly.
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}
} // namespace

// A null target leaves FPackage empty. Such a writer can still produce XML through the CreatePart
// overload that takes a stream, but creating a named part throws.
TOpenXmlWriter::TOpenXmlWriter(TStream* target, bool useRId, const TOpenXmlNamespaces& namespaces)
    : TOpenXmlManager(&namespaces), FRIdPrefix(useRId ? u"rId" : u"flId") {
  if (target) FPackage = std::make_unique<TPackageWriter>(*target);
}

// Errors from Close are swallowed here, because an exception leaving a destructor ends the
// program. After an explicit Close this call does nothing.
TOpenXmlWriter::~TOpenXmlWriter() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; a caller that cares calls Close.
  }
}

void TOpenXmlWriter::Close() {
  if (FClosed) return;
  // Set before the work starts, so if a step below throws, the later call from the destructor
  // returns at once instead of trying to finish a half-written package.
  FClosed = true;
  // Queued parts go out before the package is closed. When the queue is empty nothing here closes
  // the open part, which is why CloseCurrentPart follows.
  FlushPendingParts();
  CloseCurrentPart();
  if (FPackage) FPackage->Close();
}

// Throws unless an XML part is open. That is the case after CloseCurrentPart, and also after
// CreateBinPart, which opens a part without an XML writer.
TXmlWriter& TOpenXmlWriter::Xml() {
  if (!FXml) TVevMessages::ThrowException(VevErr::InternalError);
  return *FXml;
}

// Safe to call with nothing open, since each step accepts an empty state. Tags still on the stack
// are forgotten, not ended, so callers must balance their elements before the part closes.
void TOpenXmlWriter::CloseCurrentPart() {
  // The XML writer works on the stream obtained from FPart, so it is flushed and released while
  // that part still exists. Swapping the two resets would leave it with a stream whose owner is
  // gone.
  if (FXml) FXml->Flush();
  FXml.reset();
  FPart.reset();
  FTags.clear();
  FWrittenTags = 0;
}

void TOpenXmlWriter::CreatePart(std::u16string_view partName, std::u16string_view contentType) {
  // CreateBinPart does the closing, queue flushing and name check; this overload just puts an XML
  // writer on the resulting stream.
  TStream& stream = CreateBinPart(partName, contentType);
  FXml = std::make_unique<TXmlWriter>(stream, true);
}

// Writes XML to a stream owned by the caller, outside the package. FPart stays empty, so
// Get_CurrentUri and the relationship calls that rely on it throw while this stream is in use. The
// stream must stay alive until CloseCurrentPart has flushed to it.
void TOpenXmlWriter::CreatePart(TStream& stream, bool writeBOM) {
  CloseCurrentPart();
  FXml = std::make_unique<TXmlWriter>(stream, writeBOM);
}

// The returned stream belongs to FPart and is valid only until the part is closed, which the next
// part creation does. Callers should not hold on to it across such a call.
TStream& TOpenXmlWriter::CreateBinPart(std::u16string_view partName, std::u16string_view contentType) {
  CloseCurrentPart();
  // Queued parts are written here because no part is open at this point, and the new one must not
  // be interrupted by them once it has started.
  FlushPendingParts();
  if (!FPackage) TVevMessages::ThrowException(VevErr::InternalError);
  CheckUri(partName);
  FPart = FPackage->CreatePart(partName, contentType);
  return FPart->GetStream();
}

// Reserves the name as well as testing it: emplace reports false when the name is already in the
// set. Two parts with one name would make an invalid package, so this is treated as an internal
// error.
void TOpenXmlWriter::CheckUri(std::u16string_view partName) {
  if (!FUsedNames.emplace(partName).second) TVevMessages::ThrowException(VevErr::InternalError);
}

bool TOpenXmlWriter::IsUsedUri(const std::u16string& partName) const {
  // A part waiting to be written has its name already.
  return FUsedNames.count(partName) ||
         std::any_of(FPending.begin(), FPending.end(), [&](const TPendingPart& p) { return p.PartUri == partName; });
}

// Returns the name itself when free, otherwise counts up from the number at its end until a free
// one is found. With /xl/media/image1.png taken it tries image2.png, then image3.png; a taken
// styles.xml has no number, counts as 0 and becomes styles1.xml. The result is not reserved, so
// two calls without creating or queuing a part in between can return the same name.
std::u16string TOpenXmlWriter::CreateUniqueUri(std::u16string_view partName) const {
  if (!IsUsedUri(std::u16string(partName))) return std::u16string(partName);
  size_t dot = partName.rfind(u'.');
  // Without a dot the extension is empty and the number is looked for at the very end of the name.
  if (dot == std::u16string_view::npos) dot = partName.size();
  const std::u16string_view extension = partName.substr(dot);
  size_t digitsStart = dot;
  // Takes at most five trailing digits, which keeps the number small whatever the name holds. In
  // image1234567.png the stem is image12 and counting starts from 34567.
  while (digitsStart > 0 && dot - digitsStart < 5 && partName[digitsStart - 1] >= u'0' &&
         partName[digitsStart - 1] <= u'9')
    --digitsStart;
  // Leading zeros are not kept: image007.png gives number 7 and the next candidate is image8.png.
  int64_t number = 0;
  for (size_t i = digitsStart; i < dot; ++i) number = number * 10 + (partName[i] - u'0');
  const std::u16string_view stem = partName.substr(0, digitsStart);
  for (int64_t n = number + 1;; ++n) {
    std::u16string candidate(stem);
    candidate += Convert::ToString(n);
    candidate += extension;
    if (!IsUsedUri(candidate)) return candidate;
  }
}

// Queues a finished part while another is still being written. The queue owns the bytes, and the
// name counts as used for CreateUniqueUri from now on, but a duplicate name is detected by
// CheckUri only when the queue is flushed.
void TOpenXmlWriter::PushWritePart(std::u16string_view partName, std::u16string_view contentType,
                                   std::vector<uint8_t> data) {
  FPending.push_back(TPendingPart::Create(std::u16string(partName), std::u16string(contentType), std::move(data)));
}

void TOpenXmlWriter::FlushPendingParts() {
  std::vector<TPendingPart> pending;
  // The queue is emptied before writing starts, so the loop runs over a local list that nothing
  // else can change.
  pending.swap(FPending);
  for (const auto& p : pending) WritePart(p.PartUri, p.ContentType, p.Data);
}

// Writes a complete part in one go through a local handle, so FPart stays empty and no part is
// current afterwards. Any part that was open is closed first.
void TOpenXmlWriter::WritePart(std::u16string_view partName, std::u16string_view contentType,
                               std::span<const uint8_t> data, size_t offset) {
  CloseCurrentPart();
  if (!FPackage) TVevMessages::ThrowException(VevErr::InternalError);
  CheckUri(partName);
  auto part = FPackage->CreatePart(partName, contentType);
  // An offset at or past the end still creates the part, just with no content.
  if (offset < data.size())
    part->GetStream().Write(data.data() + offset, static_cast<int32_t>(data.size() - offset));
}

// Picks the folder, content type, tag name and relationship type for a sheet, and takes the next
// free number in that folder. Each call uses up a number, so call it once per sheet. The
// international flag matters only for type 3.
TSheetRelationship TOpenXmlWriter::GetSheetRelationship(int32_t sheetType, bool international) {
  const std::u16string officeBase(OpenXmlNs::OfficeRelationships2006);
  switch (sheetType) {
  case 0:
    return TSheetRelationship::Create(GetSheetFile(u"/xl/worksheets/sheet"),
                                      u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
                                      u"worksheet", Namespaces().WorksheetRelType);
  case 1:
    return TSheetRelationship::Create(GetSheetFile(u"/xl/chartsheets/sheet"),
                                      u"application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml",
                                      u"chartsheet", Namespaces().ChartSheetRelType);
  case 2:
    return TSheetRelationship::Create(GetSheetFile(u"/xl/dialogsheets/sheet"),
                                      u"application/vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml",
                                      u"dialogsheet", Namespaces().DialogSheetRelType);
  case 3:
    if (international)
      return TSheetRelationship::Create(GetSheetFile(u"/xl/macrosheets/intlsheet"),
                                        u"application/vnd.ms-excel.intlmacrosheet+xml", u"macrosheet",
                                        officeBase + u"/xlIntlMacrosheet");
    return TSheetRelationship::Create(GetSheetFile(u"/xl/macrosheets/sheet"), u"application/vnd.ms-excel.macrosheet+xml",
                                      u"macrosheet", officeBase + u"/xlMacrosheet");
  default: TVevMessages::ThrowException(VevErr::InternalError);
  }
}

std::u16string TOpenXmlWriter::GetSheetFile(std::u16string_view prefix) {
  int32_t& next = FFileNumbers[std::u16string(prefix)];
  ++next;
  return GetFileUri(prefix, next);
}

std::u16string TOpenXmlWriter::GetFileUri(std::u16string_view prefix, int32_t number) {
  std::u16string s(prefix);
  s += Convert::ToString(number);
  s += u".xml";
  return s;
}

// Needs an open package part, since the name is read from it. XML going to a caller's stream has
// no part name.
std::u16string TOpenXmlWriter::Get_CurrentUri() const {
  if (!FPart) TVevMessages::ThrowException(VevErr::InternalError);
  return FPart->PartName();
}

// The prefix is fixed in the constructor, so number 3 gives rId3 or flId3. WriteRelationship uses
// the same method, which keeps the id in the XML equal to the one in the relationship.
std::u16string TOpenXmlWriter::GetRId(int32_t number) const { return FRIdPrefix + Convert::ToString(number); }

void TOpenXmlWriter::CreateRelationshipFromUri(std::u16string_view sourceUri, std::u16string_view relType,
                                               int32_t number) {
  CreateRelationshipFromUri(sourceUri, relType, GetRId(number));
}

// Links sourceUri to the part now being written, so it must be called while that target part is
// open. CreateRelationshipToUri without a source works the other way round, with the open part as
// the source.
void TOpenXmlWriter::CreateRelationshipFromUri(std::u16string_view sourceUri, std::u16string_view relType,
                                               std::u16string_view id) {
  const std::u16string current = Get_CurrentUri();
  FPackage->CreateRelationship(sourceUri, MakeRelativeUri(sourceUri, current), 0, relType, id);
}

void TOpenXmlWriter::CreateRelationshipToUri(std::u16string_view target, int32_t targetMode,
                                             std::u16string_view relType, std::u16string_view id) {
  FPackage->CreateRelationship(Get_CurrentUri(), target, targetMode, relType, id);
}

void TOpenXmlWriter::CreateRelationshipToUri(std::u16string_view source, std::u16string_view target,
                                             int32_t targetMode, std::u16string_view relType,
                                             std::u16string_view id) {
  FPackage->CreateRelationship(source, target, targetMode, relType, id);
}

// An empty base stands for the package root and is replaced by a slash before the URI is built.
std::u16string TOpenXmlWriter::MakeRelativeUri(std::u16string_view base, std::u16string_view target) {
  return TUri::MakeRelativeUri(TUri::Create(base.empty() ? u"/" : base, 1), TUri::Create(target, 1)).Text();
}

// Writes an r-prefixed attribute holding the id. Waiting tags are written first, so that the
// attribute lands on the innermost element and not on an outer one.
void TOpenXmlWriter::WriteRelationship(std::u16string_view localName, int32_t number) {
  WritePendingTags();
  Xml().WriteAttributeString(u"r", localName, Namespaces().RelationshipsNamespace, GetRId(number));
}

// Copies a part and, recursively, the parts it refers to. The original relationship ids are kept
// because the part bytes are copied unchanged and may mention them. Names may change on the way,
// so targets are recomputed from the names really used.
void TOpenXmlWriter::WriteAllParts(std::u16string_view id, std::u16string_view sourceUri,
                                   const TPartsAndRelationships& part) {
  // An outside target is a relationship only; a part the source package named but lacked has
  // nothing to write.
  if (part.Relationship.TargetMode == 1) {
    CreateRelationshipToUri(sourceUri, part.Relationship.Target, 1, part.Relationship.RelType, id);
    return;
  }
  if (!part.Data) return;
  // A part reached again (shared by two parts, or in a cycle) was read once and is written once.
  if (const auto written = FKeptPartNames.find(part.Data.get()); written != FKeptPartNames.end()) {
    CreateRelationshipToUri(sourceUri, MakeRelativeUri(sourceUri, written->second), 0, part.Relationship.RelType, id);
    return;
  }
  // The target is resolved against the source's new name, then renamed if it collides with a
  // written or queued part.
  const std::u16string target = CreateUniqueUri(ResolvePartUri(sourceUri, part.Relationship.Target));
  // Recorded before the children are visited. If a child leads back here, the lookup above finds
  // the name and adds just a relationship, which is what ends a cycle.
  FKeptPartNames.emplace(part.Data.get(), target);
  CreateRelationshipToUri(sourceUri, MakeRelativeUri(sourceUri, target), part.Relationship.TargetMode,
                          part.Relationship.RelType, id);
  TStream& stream = CreateBinPart(target, part.ContentType);
  if (part.Data && !part.Data->empty())
    stream.Write(part.Data->data(), static_cast<int32_t>(part.Data->size()));
  // Each child opens a part of its own, so this one is finished before the recursion.
  CloseCurrentPart();
  if (!part.Children) return;
  for (const auto& child : *part.Children)
    if (child) WriteAllParts(child->Relationship.Id, target, *child);
}

// ---- document and elements ----

void TOpenXmlWriter::WriteDeclaration(bool standalone) { Xml().WriteStartDocument(standalone, u"utf-8"); }

// The root element goes straight to the XML writer and is not on the FTags stack. WriteEndDocument
// closes it; WriteEndElement must not be used for it.
void TOpenXmlWriter::WriteStartDocument(std::u16string_view rootName, bool declareR) {
  WriteDeclaration(true);
  Xml().WriteStartElement(u"", rootName, Namespaces().MainNamespace);
  if (declareR) Xml().WriteAttributeString(u"xmlns", u"r", u"", Namespaces().RelationshipsNamespace);
}

void TOpenXmlWriter::WriteStartDocument(std::u16string_view localName, std::u16string_view prefix,
                                        std::u16string_view ns) {
  WriteDeclaration(true);
  Xml().WriteStartElement(prefix, localName, ns);
}

// Ends the root directly, so elements begun with WriteStartElement must have been ended before.
// The part stays open, which still allows relationships to be made from its name.
void TOpenXmlWriter::WriteEndDocument() {
  Xml().WriteEndElement();
  Xml().WriteEndDocument();
  Xml().Flush();
}

// With deferred set the tag only joins the stack. It reaches the output when something is written
// inside it, and vanishes if it is ended first, which lets a caller open a container before
// knowing whether it will have content.
void TOpenXmlWriter::WriteStartElement(std::u16string_view localName, std::u16string_view prefix, bool deferred,
                                       std::u16string_view ns) {
  FTags.emplace_back(prefix, localName, ns);
  if (!deferred) WritePendingTags();
}

void TOpenXmlWriter::WritePendingTags() {
  // Writing writes every waiting tag, so the written ones are always the first FWrittenTags.
  for (; FWrittenTags < FTags.size(); ++FWrittenTags) {
    const TTagDef& tag = FTags[FWrittenTags];
    if (tag.Prefix.empty() && tag.Namespace.empty())
      Xml().WriteStartElement(tag.LocalName);
    else
      Xml().WriteStartElement(tag.Prefix, tag.LocalName, tag.Namespace);
  }
}

// A tag that is still waiting is dropped without output. With three tags on the stack and one
// written, the first two calls only shorten the stack and the third writes an end tag.
void TOpenXmlWriter::WriteEndElement() {
  if (FTags.empty()) TVevMessages::ThrowException(VevErr::InternalError);
  const bool written = FTags.size() <= FWrittenTags;
  FTags.pop_back();
  if (written) {
    // Keeps FWrittenTags from exceeding the stack size. A stale higher count would make the next
    // tag look written and its start would be skipped.
    FWrittenTags = FTags.size();
    Xml().WriteEndElement();
  }
}

void TOpenXmlWriter::WriteElement(std::u16string_view localName, std::u16string_view text, bool allowPreserve) {
  WriteElement(localName, text, allowPreserve, DefaultNamespacePrefix, u"");
}

void TOpenXmlWriter::WriteElement(std::u16string_view localName, std::u16string_view text, bool allowPreserve,
                                  std::u16string_view prefix, std::u16string_view ns) {
  WriteStartElement(localName, prefix, false, ns);
  Xml().WriteString(text, allowPreserve);
  WriteEndElement();
}

void TOpenXmlWriter::WriteElement(std::u16string_view localName, int32_t value) {
  WriteElement(localName, Convert::ToString(value));
}

void TOpenXmlWriter::WriteElement(std::u16string_view localName, uint32_t value) {
  // Widened to 64 bits so that values above 2147483647 are not printed as negative.
  WriteElement(localName, Convert::ToString(static_cast<int64_t>(value)));
}

void TOpenXmlWriter::WriteElement(std::u16string_view localName, bool value) {
  WriteElement(localName, value ? u"1" : u"0");
}

// Whole numbers inside the 32-bit range are printed as integers, so 5.0 gives 5 and negative zero
// gives 0. The range test comes before the cast, which would be undefined for larger values; NaN
// fails the comparisons and goes to the round-trip formatter.
void TOpenXmlWriter::WriteElement(std::u16string_view localName, double value) {
  if (value > -2147483648.0 && value < 2147483647.0 && value == std::trunc(value))
    WriteElement(localName, Convert::ToString(static_cast<int32_t>(value)));
  else
    WriteElement(localName, Convert::ToStringRoundtrip(OpenXmlWriterInvariantCulture, value));
}

void TOpenXmlWriter::WriteString(std::u16string_view text, bool allowPreserve) {
  WritePendingTags();
  Xml().WriteString(text, allowPreserve);
}

// The text goes out without escaping, so it must already be well-formed XML that fits at this
// position.
void TOpenXmlWriter::WriteRaw(std::u16string_view text) {
  WritePendingTags();
  Xml().WriteRaw(text);
}

void TOpenXmlWriter::WriteRawUtf8(std::string_view text) {
  WritePendingTags();
  Xml().WriteRawUtf8(text);
}

void TOpenXmlWriter::WriteRichText(TExcelFile& xls, const TRichString& text) {
  TXlsxRichStringWriter::WriteRichOrPlainText(*this, xls, text);
}

void TOpenXmlWriter::WriteRichText(TExcelFile& xls, const TExcelString& text) {
  TXlsxRichStringWriter::WriteRichOrPlainText(*this, xls, text);
}

// Writes nothing when both flags are false. A true value is expressed by the bare element with no
// val attribute, whatever apply says.
void TOpenXmlWriter::WriteOptionalElement(std::u16string_view localName, bool apply, bool value) {
  if (!apply && !value) return;
  WriteStartElement(localName, false);
  if (apply && !value) WriteAtt(u"val", u"0");
  WriteEndElement();
}

// With omitTrue a true value is shown by the element's presence alone; false is still written out.
void TOpenXmlWriter::WriteVal(std::u16string_view localName, bool value, bool omitTrue) {
  WriteStartElement(localName);
  if (!(omitTrue && value)) WriteAtt(u"val", value);
  WriteEndElement();
}

// Writes stored extension records back as raw XML. With onlyName set, the first matching record
// that is not excluded is written and the loop stops; otherwise every record outside the
// exclusions is written.
void TOpenXmlWriter::WriteFutureStorage(const TFutureStorage* storage, std::u16string_view onlyName,
                                        std::span<const std::u16string> exclusions) {
  if (!storage) return;
  // The records go directly to the XML writer, bypassing the tag stack, so the enclosing tags must
  // be out first. This happens even if no record turns out to match.
  WritePendingTags();
  for (int32_t i = 0; i < storage->Count(); ++i) {
    const TFutureStorageRecord& item = storage->Item(i);
    const std::u16string ext = item.ExtUri();
    if (!onlyName.empty() && !EqualsIgnoreCase(ext, onlyName)) continue;
    bool excluded = false;
    for (const auto& x : exclusions) excluded = excluded || EqualsIgnoreCase(ext, x);
    if (excluded) continue;
    const TParentTag parent = item.ParentTag();
    // A record can carry the tag it was wrapped in. That wrapper is rebuilt around the raw XML
    // with its own attributes, and is closed directly below because it is not on the stack either.
    if (!parent.IsEmpty()) {
      Xml().WriteStartElement(parent.Prefix, parent.LocalName, parent.Namespace);
      for (const auto& a : parent.Attributes) WriteAttRaw(a.Prefix, a.Namespace, a.LocalName, a.Value);
    }
    Xml().WriteRaw(item.Xml());
    if (!parent.IsEmpty()) Xml().WriteEndElement();
    if (!onlyName.empty()) break;
  }
}

void TOpenXmlWriter::WriteStartAlternateContent() {
  WriteStartElement(u"AlternateContent", u"mc", false, OpenXmlNs::MarkupCompatibility);
}

// Opens a branch inside AlternateContent: version 2 gives a Choice, versions 0 and 1 the Fallback,
// and others throw. The caller fills the branch and ends it with WriteEndElement.
void TOpenXmlWriter::WriteChoice(int32_t excelVersion, bool drawing) {
  switch (excelVersion) {
  case 2:
    WriteStartElement(u"Choice", u"mc", false, OpenXmlNs::MarkupCompatibility);
    if (drawing) {
      WriteAtt(u"xmlns", u"a14", u"", OpenXmlNs::DrawingML2010);
      WriteAtt(u"Requires", u"a14");
    } else {
      WriteAtt(u"xmlns", u"x14", u"", OpenXmlNs::SpreadsheetML2009);
      WriteAtt(u"Requires", u"x14");
    }
    break;
  case 0:
  case 1: WriteStartElement(u"Fallback", u"mc", false, OpenXmlNs::MarkupCompatibility); break;
  default: XlsMessages::ThrowException(XlsErr::ErrInternal);
  }
}

// Requires names a namespace prefix, not a URI, so the prefix has to be declared on the same
// element or further out. It is declared here.
void TOpenXmlWriter::WriteChoice(std::u16string_view prefix, std::u16string_view ns) {
  WriteStartElement(u"Choice", u"mc", false, OpenXmlNs::MarkupCompatibility);
  WriteAtt(u"xmlns", prefix, u"", ns);
  WriteAtt(u"Requires", prefix);
}

// ---- attributes ----

void TOpenXmlWriter::WriteAtt(std::u16string_view name, bool value) {
  WritePendingTags();
  Xml().WriteAttributeString(name, value ? u"1" : u"0");
}
// Leaves out an attribute equal to its default, so the default passed must be the one a reader
// assumes when the attribute is absent.
void TOpenXmlWriter::WriteAtt(std::u16string_view name, bool value, bool defaultValue) {
  if (value != defaultValue) WriteAtt(name, value);
}
void TOpenXmlWriter::WriteAtt(std::u16string_view name, bool value, bool defaultValue, bool force) {
  if (value != defaultValue || force) WriteAtt(name, value);
}
void TOpenXmlWriter::WriteAtt(std::u16string_view name, int32_t value) {
  WritePendingTags();
  Xml().WriteAttributeString(name, Convert::ToString(value));
}
void TOpenXmlWriter::WriteAtt(std::u16string_view name, int32_t value, int32_t defaultValue) {
  if (value != defaultValue) WriteAtt(name, value);
}
void TOpenXmlWriter::WriteAtt(std::u16string_view name, uint32_t value) {
  WriteAtt(name, static_cast<int64_t>(value));
}
void TOpenXmlWriter::WriteAtt(std::u16string_view name, int64_t value) {
  WritePendingTags();
  Xml().WriteAttributeString(name, Convert::ToString(value));
}
void TOpenXmlWriter::WriteAtt(std::u16string_view name, int64_t value, int64_t defaultValue) {
  if (value != defaultValue) WriteAtt(name, value);
}
void TOpenXmlWriter::WriteAtt(std::u16string_view name, double value) {
  WritePendingTags();
  // Most numbers have a short text equal to the general form, which needs no format settings
  // (building those loads the locale's collation data); the rest, and negative zero, go through
  // the general formatter.
  std::u16string text;
  if ((value != 0 || !std::signbit(value)) && TXlsxCellOutput::AppendNumber(text, value))
    Xml().WriteAttributeString(name, text);
  else
    Xml().WriteAttributeString(name, Convert::ToString(OpenXmlWriterInvariantCulture, value));
}
// Drops an empty value altogether. Use the overload with omitEmpty set to false when an empty
// attribute has to appear.
void TOpenXmlWriter::WriteAtt(std::u16string_view name, std::u16string_view value) {
  if (value.empty()) return;
  WritePendingTags();
  Xml().WriteAttributeString(name, value);
}
void TOpenXmlWriter::WriteAtt(std::u16string_view name, std::u16string_view value, bool omitEmpty) {
  if (value.empty() && omitEmpty) return;
  WritePendingTags();
  Xml().WriteAttributeString(name, value);
}
void TOpenXmlWriter::WriteEmptyAtt(std::u16string_view name) { WriteAtt(name, u"", false); }
void TOpenXmlWriter::WriteAttNs(std::u16string_view name, std::u16string_view ns, std::u16string_view value) {
  if (value.empty()) return;
  WritePendingTags();
  Xml().WriteAttributeString(name, ns, value);
}
void TOpenXmlWriter::WriteAtt(std::u16string_view prefix, std::u16string_view localName, std::u16string_view ns,
                              std::u16string_view value) {
  if (value.empty()) return;
  WritePendingTags();
  Xml().WriteAttributeString(prefix, localName, ns, value);
}
void TOpenXmlWriter::WriteAttRaw(std::u16string_view prefix, std::u16string_view ns, std::u16string_view localName,
                                 std::u16string_view value) {
  WritePendingTags();
  // The value is stored escaped; the XML writer escapes again, so it gets the decoded text.
  std::u16string decoded;
  TXmlReader::DecodeText(value, decoded, false);
  Xml().WriteAttributeString(prefix, localName, ns, decoded);
}
// Negative values are reinterpreted as unsigned 64-bit numbers, so -1 prints as sixteen F digits
// whatever digits says.
void TOpenXmlWriter::WriteAttHex(std::u16string_view name, int32_t digits, int64_t value) {
  WritePendingTags();
  Xml().WriteAttributeString(name, Hex(static_cast<uint64_t>(value), digits));
}
// With alpha, a text of six digits gets FF in front, so 0xFF0000 becomes FFFF0000. Longer values
// carry their own alpha and are padded to eight: 0x1FF0000 becomes 01FF0000.
void TOpenXmlWriter::WriteAttHexColor(std::u16string_view name, bool withAlpha, int64_t value) {
  std::u16string text = Hex(static_cast<uint64_t>(value), 6);
  if (withAlpha) {
    if (text.size() == 6)
      text = u"FF" + text;
    else
      while (text.size() < 8) text.insert(text.begin(), u'0');
  }
  WritePendingTags();
  Xml().WriteAttributeString(name, text);
}
// The value is a fraction stored in units of 1/100000: 0.5 is written as 50000. Rounding rather
// than truncating absorbs small floating-point errors.
void TOpenXmlWriter::WriteAttPercent(std::u16string_view name, double value) {
  WriteAtt(name, static_cast<int64_t>(std::round(value * 100000)));
}
// Degrees are stored in units of 1/60000, so 45 is written as 2700000.
void TOpenXmlWriter::WriteAttAsAngle(std::u16string_view name, double value) {
  WriteAtt(name, static_cast<int64_t>(std::round(value * 60000)));
}
void TOpenXmlWriter::WriteAttAsAngle(std::u16string_view name, double value, double defaultValue) {
  if (value != defaultValue) WriteAttAsAngle(name, value);
}
void TOpenXmlWriter::WriteAttAsAddress(std::u16string_view name, const TCellAddress& address) {
  if (address.IsNull()) return;
  WriteAtt(name, std::u16string_view(address.Get_CellRef()));
}

namespace {
// TCellAddress takes one-based rows and columns, so zero-based ranges are shifted by one: top 0,
// left 0, bottom 4, right 2 become rows 1 to 5 and columns 1 to 3. A range of one cell is written
// as a single reference without the colon.
std::u16string RangeText(const TXlsCellRange& range, bool alreadyOneBased) {
  const int32_t add = alreadyOneBased ? 0 : 1;
  std::u16string s = TCellAddress(range.Top + add, range.Left + add).Get_CellRef();
  if (range.Top != range.Bottom || range.Left != range.Right) {
    s += u':';
    s += TCellAddress(range.Bottom + add, range.Right + add).Get_CellRef();
  }
  return s;
}
} // namespace

void TOpenXmlWriter::WriteAttAsRange(std::u16string_view name, const TXlsCellRange& range, bool alreadyOneBased) {
  if (range.IsNull()) return;
  WriteAtt(name, std::u16string_view(RangeText(range, alreadyOneBased)));
}
// Joins the ranges with single spaces and skips null ones. If none are left the text is empty and
// WriteAtt writes no attribute.
void TOpenXmlWriter::WriteAttAsSeriesOfRanges(std::u16string_view name, std::span<const TXlsCellRange> ranges,
                                              bool alreadyOneBased) {
  std::u16string text;
  for (const auto& r : ranges) {
    if (r.IsNull()) continue;
    if (!text.empty()) text += u' ';
    text += RangeText(r, alreadyOneBased);
  }
  WriteAtt(name, std::u16string_view(text));
}
std::u16string TOpenXmlWriter::ConvertFromDrawingCoord(int64_t emus) { return Convert::ToString(emus); }

} // namespace sarvex
