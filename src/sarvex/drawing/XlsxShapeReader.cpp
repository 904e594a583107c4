/*
 * Walks the XML of a shape geometry with a forward-only reader and builds the matching object
 * tree. ReadShapeDef hands each child list to its own method, and these turn attribute text into
 * guides through GetGuide and formulas through GetShapeFmla. All of them share the one reader, so
 * attributes have to be read before its position moves, and every branch of a loop has to consume
 * its element. Guides are looked up in the geometry while it is being filled, which makes the
 * order of the elements matter.
 */
#include "sarvex/drawing/XlsxShapeReader.h"

#include <array>
#include <functional>

#include "runtime/StrUtils.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/xlsx/OpenXmlReader.h"

namespace sarvex {

namespace {

[[noreturn]] void Internal() { TVevMessages::ThrowException(VevErr::InternalError); }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The words are views into the given text and are valid only as long as it lives. Runs of blanks
// count as one separator and give no empty words, so " +-  w 0 x" yields four words.
std::vector<std::u16string_view> SplitWords(std::u16string_view text) {
  std::vector<std::u16string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Args decides both how many words a formula needs and which base class the result is cast to, so
// it has to agree with the class that Make creates.
struct TOperator {
  std::u16string_view Name;
  int32_t Args;
  std::unique_ptr<T1ArgShapeFormula> (*Make)();
};

// Gives every formula class a creator with the same signature, so that the table can hold plain
// function pointers.
template <class T>
std::unique_ptr<T1ArgShapeFormula> Make() {
  return std::make_unique<T>();
}

// A three-argument entry must name a class derived from T3ArgShapeFormula and a two-argument one a
// class derived from T2ArgShapeFormula; GetShapeFmla casts without a check.
constexpr std::array<TOperator, 16> Operators{{
    {u"*/", 3, Make<TShapeMulDiv>},     {u"+-", 3, Make<TShapeAddSub>},   {u"+/", 3, Make<TShapeAddDiv>},
    {u"?:", 3, Make<TShapeIfElse>},     {u"abs", 1, Make<TShapeAbs>},     {u"at2", 2, Make<TShapeArcTan>},
    {u"cat2", 3, Make<TShapeCosArcTan>}, {u"cos", 2, Make<TShapeCos>},     {u"max", 2, Make<TShapeMax>},
    {u"min", 2, Make<TShapeMin>},       {u"mod", 3, Make<TShapeMod>},     {u"pin", 3, Make<TShapePin>},
    {u"sat2", 3, Make<TShapeSinArcTan>}, {u"sin", 2, Make<TShapeSin>},     {u"sqrt", 1, Make<TShapeSqrt>},
    {u"tan", 2, Make<TShapeTan>},
}};

[[noreturn]] void TooFewWords(std::u16string_view text) {
  throw ERangeError(u"The shape formula \"" + std::u16string(text) + u"\" lacks arguments");
}

// Restores the reader's default namespace however the reading ends.
class TDefaultNamespaceScope {
public:
  // The old namespace is saved in the initializer list, before the body replaces it.
  TDefaultNamespaceScope(TOpenXmlReader& reader, std::u16string ns)
      : FReader(reader), FPrevious(reader.DefaultNamespace()) {
    FReader.SetDefaultNamespace(std::move(ns));
  }
  ~TDefaultNamespaceScope() { FReader.SetDefaultNamespace(std::move(FPrevious)); }
  // A copy would restore the namespace a second time, so copying is ruled out.
  TDefaultNamespaceScope(const TDefaultNamespaceScope&) = delete;
  TDefaultNamespaceScope& operator=(const TDefaultNamespaceScope&) = delete;

private:
  TOpenXmlReader& FReader;
  std::u16string FPrevious;
};

} // namespace

// A known name wins over a number. With no guide called "21600", that text becomes a new unnamed
// guide with the constant 21600.
IShapeGuidePtr TXlsxShapeReader::GetGuide(std::u16string_view text, TShapeGeom& geom) {
  IShapeGuidePtr guide;
  if (geom.FindGuide(text, true, guide)) return guide;
  return std::make_shared<TShapeGuide>(u"", std::make_unique<TShapeVal>(Convert::ToInt32(text)));
}

std::unique_ptr<TShapeFormula> TXlsxShapeReader::GetShapeFmla(std::u16string_view text, TShapeGeom& geom) {
  const std::vector<std::u16string_view> words = SplitWords(text);
  if (words.empty()) TooFewWords(text);
  const std::u16string_view op = words[0];
  // "val" is handled apart from the table because its result is either a constant or a copy of
  // another guide's formula.
  if (op == u"val") {
    if (words.size() < 2) TooFewWords(text);
    IShapeGuidePtr guide;
    // The formula is cloned because the result has an owner of its own, while the guide found
    // keeps its formula.
    if (geom.FindGuide(words[1], true, guide) && guide->Fmla()) return guide->Fmla()->Clone(geom);
    return std::make_unique<TShapeVal>(Convert::ToInt32(words[1]));
  }
  for (const TOperator& o : Operators) {
    if (o.Name != op) continue;
    // The operator itself is a word too, so three arguments need four words. Words beyond that are
    // ignored.
    if (words.size() < static_cast<size_t>(o.Args) + 1) TooFewWords(text);
    std::unique_ptr<T1ArgShapeFormula> result = o.Make();
    result->X = GetGuide(words[1], geom);
    // Args above 1 or 2 is what vouches for these casts, by way of the operator table.
    if (o.Args > 1) static_cast<T2ArgShapeFormula&>(*result).Y = GetGuide(words[2], geom);
    if (o.Args > 2) static_cast<T3ArgShapeFormula&>(*result).Z = GetGuide(words[3], geom);
    return result;
  }
  return std::make_unique<TShapeUndefFormula>(std::u16string(text));
}

// Moves from an element to its first child. For an element without content it steps past it and
// returns false, so the caller just returns; otherwise rawName is the name the caller's loop waits
// for as its end. The element's attributes are out of reach afterwards and must be read first.
bool TXlsxShapeReader::EnterChildren(std::u16string& rawName) {
  if (FReader.IsSimpleTag()) {
    FReader.NextTag();
    return false;
  }
  rawName = FReader.RecordRawName();
  FReader.NextTag();
  return true;
}

void TXlsxShapeReader::ReadShapeDef(std::u16string name, IShapeGeomPtr& geom) {
  // The geometry exists before any child is read, because the formulas look up their guides in it.
  geom = TShapeGeom_Create(std::move(name));
  // Child names are compared without a prefix under this default namespace; the scope puts the old
  // one back on the early return and on exceptions as well.
  TDefaultNamespaceScope scope(FReader, FReader.Namespaces().DrawingMLNamespace);
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FReader.AtEndElement(raw)) {
    const std::u16string child = FReader.RecordName();
    if (child == u"avLst") ReadGdLst(geom->AvList(), *geom);
    else if (child == u"gdLst") ReadGdLst(geom->GdList(), *geom);
    else if (child == u"ahLst") ReadAhLst(*geom);
    else if (child == u"cxnLst") ReadCxnLst(*geom);
    else if (child == u"rect") ReadRect(*geom);
    else if (child == u"pathLst") ReadPathLst(*geom);
    else FReader.FinishTag();
  }
}

void TXlsxShapeReader::ReadGdLst(TShapeGuideList& list, TShapeGeom& geom) {
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FReader.AtEndElement(raw)) {
    if (FReader.RecordName() != u"gd") {
      FReader.FinishTag();
      continue;
    }
    const std::u16string fmla = morvaine::runtime::Trim(FReader.GetAttribute(u"fmla"));
    std::u16string name = FReader.GetAttribute(u"name");
    // The formula is built before its guide is added, so it can refer to guides already in the
    // geometry but not to the one being defined.
    list.Add(std::make_shared<TShapeGuide>(std::move(name), GetShapeFmla(fmla, geom)));
    FReader.FinishTag();
  }
}

IShapeGuidePtr TXlsxShapeReader::GetGuideFromAtt(std::u16string_view name, TShapeGeom& geom) {
  return GetGuide(morvaine::runtime::Trim(FReader.GetAttribute(name)), geom);
}

// An empty attribute gives a null guide here, which marks an optional limit or reference as not
// set, where GetGuideFromAtt would try to resolve the text.
IShapeGuidePtr TXlsxShapeReader::GetGuideFromAttAllowNull(std::u16string_view name, TShapeGeom& geom) {
  const std::u16string value = FReader.GetAttribute(name);
  return value.empty() ? nullptr : GetGuide(morvaine::runtime::Trim(value), geom);
}

TShapePoint TXlsxShapeReader::ReadPoint(TShapeGeom& geom) {
  // Both coordinates are read while the reader is still on the element; FinishTag then moves past
  // it.
  TShapePoint result = TShapePoint::Create(GetGuideFromAtt(u"x", geom), GetGuideFromAtt(u"y", geom));
  FReader.FinishTag();
  return result;
}

// Enforces exactly one matching child: a second one throws as soon as it is met, and none, which
// includes an element without content, throws at the end. Other children are skipped and not
// counted.
TShapePoint TXlsxShapeReader::ReadPt(std::u16string_view childName, TShapeGeom& geom) {
  std::u16string raw;
  TShapePoint result;
  int32_t count = 0;
  if (EnterChildren(raw)) {
    while (!FReader.AtEndElement(raw)) {
      if (FReader.RecordName() == childName) {
        if (++count > 1) Internal();
        result = ReadPoint(geom);
      } else {
        FReader.FinishTag();
      }
    }
  }
  if (count != 1) Internal();
  return result;
}

// Unlike ReadPt this checks no count: the points come back in document order, and an element
// without content gives an empty list.
std::vector<TShapePoint> TXlsxShapeReader::ReadPts(TShapeGeom& geom) {
  std::vector<TShapePoint> result;
  std::u16string raw;
  if (!EnterChildren(raw)) return result;
  while (!FReader.AtEndElement(raw)) {
    if (FReader.RecordName() == u"pt") result.push_back(ReadPoint(geom));
    else FReader.FinishTag();
  }
  return result;
}

// The pairs point at fields of the handle, so one loop serves both handle classes. The attributes
// have to come first, since ReadPt enters the children.
void TXlsxShapeReader::ReadHandle(
    TShapeAdjustHandle& handle, std::initializer_list<std::pair<std::u16string_view, IShapeGuidePtr*>> attributes,
    TShapeGeom& geom) {
  for (const auto& [name, guide] : attributes) *guide = GetGuideFromAttAllowNull(name, geom);
  handle.Pos = ReadPt(u"pos", geom);
}

void TXlsxShapeReader::ReadAhLst(TShapeGeom& geom) {
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FReader.AtEndElement(raw)) {
    const std::u16string child = FReader.RecordName();
    if (child == u"ahXY") {
      auto handle = std::make_unique<TShapeAdjustHandleXY>();
      ReadHandle(*handle, {{u"gdRefX", &handle->GdRefX}, {u"minX", &handle->MinX}, {u"maxX", &handle->MaxX},
                           {u"gdRefY", &handle->GdRefY}, {u"minY", &handle->MinY}, {u"maxY", &handle->MaxY}},
                 geom);
      // The handle is added only once it is complete; an error while reading its position leaves
      // the list without it.
      geom.AhList().Add(std::move(handle));
    } else if (child == u"ahPolar") {
      auto handle = std::make_unique<TShapeAdjustHandlePolar>();
      ReadHandle(*handle, {{u"gdRefR", &handle->GdRefR}, {u"minR", &handle->MinR}, {u"maxR", &handle->MaxR},
                           {u"gdRefAng", &handle->GdRefAng}, {u"minAng", &handle->MinAng}, {u"maxAng", &handle->MaxAng}},
                 geom);
      geom.AhList().Add(std::move(handle));
    } else {
      FReader.FinishTag();
    }
  }
}

void TXlsxShapeReader::ReadCxnLst(TShapeGeom& geom) {
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FReader.AtEndElement(raw)) {
    if (FReader.RecordName() != u"cxn") {
      FReader.FinishTag();
      continue;
    }
    auto cxn = std::make_unique<TShapeConnection>();
    // The angle is an attribute of the site itself, so it is read before ReadPt moves on to the
    // children.
    cxn->Ang = GetGuideFromAtt(u"ang", geom);
    cxn->Pos = ReadPt(u"pos", geom);
    geom.ConnList().Add(std::move(cxn));
  }
}

// All four sides are attributes, so no children are entered and FinishTag moves past the element.
void TXlsxShapeReader::ReadRect(TShapeGeom& geom) {
  auto rect = std::make_unique<TShapeTextRect>();
  rect->L = GetGuideFromAtt(u"l", geom);
  rect->R = GetGuideFromAtt(u"r", geom);
  rect->T = GetGuideFromAtt(u"t", geom);
  rect->B = GetGuideFromAtt(u"b", geom);
  geom.SetTextRect(std::move(rect));
  FReader.FinishTag();
}

void TXlsxShapeReader::ReadPathLst(TShapeGeom& geom) {
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FReader.AtEndElement(raw)) {
    if (FReader.RecordName() == u"path") ReadPath(geom);
    else FReader.FinishTag();
  }
}

namespace {
// Any other text, an empty one included, gives the normal fill.
TPathFillMode GetPathFill(std::u16string_view text) {
  if (text == u"none") return TPathFillMode::None;
  if (text == u"lighten") return TPathFillMode::Lighten;
  if (text == u"lightenLess") return TPathFillMode::LightenLess;
  if (text == u"darken") return TPathFillMode::Darken;
  if (text == u"darkenLess") return TPathFillMode::DarkenLess;
  return TPathFillMode::Norm;
}
} // namespace

void TXlsxShapeReader::ReadPath(TShapeGeom& geom) {
  auto path = std::make_unique<TShapePath>();
  path->Stroke = true;
  path->ExtrusionOk = true;
  std::u16string raw;
  // A path without content is still added, with no actions, so it keeps its place among the paths.
  if (FReader.IsSimpleTag()) {
    geom.PathList().Add(std::move(path));
    FReader.NextTag();
    return;
  }
  // These attributes have to be read before EnterChildren moves the reader off the path element.
  path->Width = FReader.GetAttributeAsInt(u"w", 0);
  path->Height = FReader.GetAttributeAsInt(u"h", 0);
  path->Fill = GetPathFill(FReader.GetAttribute(u"fill"));
  path->Stroke = FReader.GetAttributeAsBool(u"stroke", true);
  path->ExtrusionOk = FReader.GetAttributeAsBool(u"extrusionOk", true);
  // The result can be ignored because the case without content has returned above.
  EnterChildren(raw);
  while (!FReader.AtEndElement(raw)) {
    // Actions are appended in document order, which is the order the outline is drawn in: a line
    // or curve starts where the action before it ended.
    const std::u16string child = FReader.RecordName();
    if (child == u"close") {
      path->Actions.push_back(std::make_unique<TShapeActionClose>());
      FReader.FinishTag();
    } else if (child == u"moveTo") {
      path->Actions.push_back(std::make_unique<TShapeActionMoveTo>(ReadPt(u"pt", geom)));
    } else if (child == u"lnTo") {
      path->Actions.push_back(std::make_unique<TShapeActionLineTo>(ReadPt(u"pt", geom)));
    } else if (child == u"arcTo") {
      // An arc has no points of its own, only radii and angles in attributes, so its tag is
      // finished here; for the point-based actions ReadPt and ReadPts have already moved past the
      // element.
      auto arc = std::make_unique<TShapeActionArcTo>();
      arc->WR = GetGuideFromAtt(u"wR", geom);
      arc->HR = GetGuideFromAtt(u"hR", geom);
      arc->StAng = GetGuideFromAtt(u"stAng", geom);
      arc->SwAng = GetGuideFromAtt(u"swAng", geom);
      path->Actions.push_back(std::move(arc));
      FReader.FinishTag();
    } else if (child == u"quadBezTo") {
      path->Actions.push_back(std::make_unique<TShapeActionQuadBezierTo>(ReadPts(geom)));
    } else if (child == u"cubicBezTo") {
      path->Actions.push_back(std::make_unique<TShapeActionCubicBezierTo>(ReadPts(geom)));
    } else {
      FReader.FinishTag();
    }
  }
  // The path joins the geometry only after its last action, so a read that throws adds no partial
  // path.
  geom.PathList().Add(std::move(path));
}

} // namespace sarvex
