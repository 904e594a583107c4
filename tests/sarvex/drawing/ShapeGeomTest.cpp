// DrawingML geometry: the guide operators and preset guides on a rectangle, the evaluation
// protocol (one value per pass, cycles and deep nesting end at 0, arithmetic without a finite
// result is 0 with a trace entry), name resolution, cloning with substituted adjust values, the
// reader of geometry XML, and the shared preset shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "ShellRun.h"
#include "TestPaths.h"
#include "../core/ErrorOf.h"
#include "../core/TraceMessages.h"
#include "CustomGeometry.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/ShapePresets.h"
#include "sarvex/drawing/XlsxShapeReader.h"
#include "sarvex/xlsx/OpenXmlReader.h"

using namespace sarvex;

namespace {

// The value of a formula text in a geometry on a W x H rectangle.
double Eval(const std::u16string& fmla, double w, double h, TShapeGeom* geom = nullptr) {
  // Without a geometry of the caller's, names can resolve to preset guides such as w or ss but to
  // no adjust values or guides.
  TShapeGeom empty(u"");
  TShapeGeom& g = geom ? *geom : empty;
  auto guide = std::make_shared<TShapeGuide>(u"g", TXlsxShapeReader::GetShapeFmla(fmla, g));
  // A new pass for each call, so no value cached by an earlier formula or rectangle is reused.
  TEvalId evalId(TDrawingRelativeRect::Create(0, 0, w, h));
  return guide->Value(0, evalId);
}

// Tests pass an empty name for constants and intermediate operands; such a guide is written out as
// its value.
IShapeGuidePtr Named(std::u16string name, std::unique_ptr<TShapeFormula> f) {
  return std::make_shared<TShapeGuide>(std::move(name), std::move(f));
}

} // namespace

TEST(ShapeGeomTest, OperatorsAndPresetGuides) {
  struct Case {
    const char16_t* Fmla;
    double Expected;
  };
  // On 300 x 100, ss is the shorter side, so ssd8 is 100 / 8 = 12.5, and 2w3 is 2 * 300 / 3 = 200.
  // Angles count 60000 to a degree: at2 1 1 is 45 degrees or 2700000, and 3cd4 is 3/4 of 21600000.
  // The ?: operator takes its second argument only when the first is above 0, so 0 selects the
  // third.
  const Case cases[] = {
      {u"*/ w 1 2", 150},       {u"+/ 1 2 2", 1.5},       {u"+- 5 3 10", -2},   {u"?: 0 7 9", 9},
      {u"?: -1 7 9", 9},        {u"?: 1 7 9", 7},         {u"pin 10 5 20", 10}, {u"pin 10 25 20", 20},
      {u"pin 10 15 20", 15},    {u"at2 1 1", 2700000},    {u"at2 0 0", 0},      {u"sin 100 5400000", 100},
      {u"mod 3 4 0", 5},        {u"max -1 -2", -1},       {u"min -1 -2", -2},   {u"abs -4", 4},
      {u"sqrt 16", 4},          {u"cat2 10 1 0", 10},     {u"sat2 10 0 1", 10}, {u"tan 5 0", 0},
      {u"val 25000", 25000},    {u"val wd2", 150},        {u"val ss", 100},     {u"val ssd8", 12.5},
      {u"val 3cd4", 16200000},  {u"val hc", 150},         {u"val vc", 50},      {u"val ls", 300},
      {u"val l", 0},            {u"val t", 0},            {u"val b", 100},      {u"val 2w3", 200},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Eval(c.Fmla, 300, 100), c.Expected, 1e-6) << morvaine::runtime::Utf16ToUtf8(c.Fmla);
  // The cosine of 90 degrees is not exactly 0 in floating point, so this needs a tolerance.
  EXPECT_NEAR(Eval(u"cos 100 5400000", 300, 100), 0, 1e-9);
  // Words past the operator's arguments are ignored, as the preset file writes them.
  EXPECT_EQ(Eval(u"+- 2 3 0 dxB 0", 300, 100), 5);
  // An unknown operator is kept, worth 0 and written back as read.
  TShapeGeom g(u"");
  // Parsing an unknown operator does not throw, unlike the malformed formulas below. The text
  // written back has a space in front of it.
  const auto undef = TXlsxShapeReader::GetShapeFmla(u"foo 1 2", g);
  EXPECT_EQ(Eval(u"foo 1 2", 300, 100), 0);
  EXPECT_EQ(undef->XlsxString(), u" foo 1 2");
  EXPECT_THROW((void)TXlsxShapeReader::GetShapeFmla(u"*/ w 1", g), ERangeError);
  // Here s is neither a number nor a name that the empty geometry can find; the formula before it
  // fails differently because an argument is missing.
  EXPECT_THROW((void)TXlsxShapeReader::GetShapeFmla(u"*/ w 1 s", g), EConvertError);
  EXPECT_THROW((void)TXlsxShapeReader::GetShapeFmla(u"", g), ERangeError);
}

TEST(ShapeGeomTest, PresetNamesSplitAroundTheirBase) {
  struct Case {
    const char16_t* Name;
    const char16_t* Base;
    int32_t Mult, Div;
  };
  // Leading digits are the multiplier and trailing digits the divisor, while the letters between
  // stay whole: wd2 has base wd, not w. Text without letters has an empty base and the neutral 1 /
  // 1.
  const Case cases[] = {{u"3cd4", u"cd", 3, 4}, {u"wd2", u"wd", 1, 2}, {u"ss", u"ss", 1, 1},
                        {u"-12", u"", 1, 1},    {u"123", u"", 1, 1},   {u"", u"", 1, 1}};
  for (const Case& c : cases) {
    std::u16string base;
    int32_t mult, div;
    TShapePresetGuides::CalcPresetMult(c.Name, base, mult, div);
    EXPECT_EQ(base, c.Base);
    EXPECT_EQ(mult, c.Mult);
    EXPECT_EQ(div, c.Div);
  }
  IShapeGuidePtr guide;
  // A name with no base, or one that is no preset, is reported by the return value and not by an
  // exception.
  EXPECT_FALSE(TShapePresetGuides::FindGuide(u"123", guide));
  EXPECT_FALSE(TShapePresetGuides::FindGuide(u"adj", guide));
  ASSERT_TRUE(TShapePresetGuides::FindGuide(u"w", guide));
  IShapeGuidePtr again;
  TShapePresetGuides::FindGuide(u"w", again);
  EXPECT_EQ(guide, again); // the shared base guide
  ASSERT_TRUE(TShapePresetGuides::FindGuide(u"wd2", guide));
  EXPECT_EQ(guide->Name(), u"wd2");
  // A scaled preset is a guide of its own under the full name, while the plain name w gives the
  // same shared object again.
  EXPECT_NE(guide, again);
  // A lone minus in front of the letters raises a conversion error, whereas 123 above is merely
  // not found.
  EXPECT_THROW(TShapePresetGuides::FindGuide(u"-w", guide), EConvertError);
  EXPECT_EQ(TShapePresetGuideTypeRTTI(TShapePresetGuideType::Pr_ssd), u"Pr_ssd");
  // A guide copying a preset ("val hd4") writes back as it was read.
  TShapeGeom g(u"");
  // The copy must remember the preset's name: writing the computed number instead would tie the
  // formula to one rectangle size.
  EXPECT_EQ(TXlsxShapeReader::GetShapeFmla(u"val hd4", g)->XlsxString(), u"val hd4");
  EXPECT_EQ(TXlsxShapeReader::GetShapeFmla(u"val 3cd4", g)->XlsxString(), u"val 3cd4");
  EXPECT_EQ(TXlsxShapeReader::GetShapeFmla(u"val w", g)->XlsxString(), u"val w");
}

TEST(ShapeGeomTest, EachGuideComputesOncePerPass) {
  // A guide that counts how often its formula runs.
  class TCounting : public TShapeVal {
  public:
    // The counter lives in the test and is reached by pointer, because the formula is moved into
    // its guide and InternalVal is const.
    explicit TCounting(int* runs) : TShapeVal(7), Runs(runs) {}
    double InternalVal(int32_t level, TEvalId& e) const override {
      // Reached only when the guide has no value yet for the pass, which is what makes the count a
      // measure of caching.
      ++*Runs;
      return TShapeVal::InternalVal(level, e);
    }
    int* Runs;
  };
  int runs = 0;
  auto counted = Named(u"c", std::make_unique<TCounting>(&runs));
  auto sum = std::make_unique<TShapeAddSub>();
  // The same guide fills all three operands, giving 7 + 7 - 7 = 7; without caching one evaluation
  // would run the formula three times.
  sum->X = counted;
  sum->Y = counted;
  sum->Z = counted;
  auto top = Named(u"t", std::move(sum));
  TEvalId pass(TDrawingRelativeRect::Create(0, 0, 10, 10));
  EXPECT_EQ(top->Value(0, pass), 7);
  EXPECT_EQ(top->Value(0, pass), 7);
  EXPECT_EQ(runs, 1);
  // Cached values belong to a pass and not to a rectangle, so a new TEvalId of the same size
  // computes again and the count becomes 2.
  TEvalId next(TDrawingRelativeRect::Create(0, 0, 10, 10));
  top->Value(0, next);
  EXPECT_EQ(runs, 2);
  // An imposed value stands for the pass.
  TEvalId imposed(TDrawingRelativeRect::Create(0, 0, 10, 10));
  // The value has to be imposed before the first evaluation in the pass. The sum then gives 1 + 1
  // - 1 = 1 and the counting formula does not run.
  counted->SetCachedValue(imposed, 1);
  EXPECT_EQ(top->Value(0, imposed), 1);
  EXPECT_EQ(runs, 2);
}

TEST(ShapeGeomTest, CyclesDeepNestingAndNonFiniteArithmeticGiveZero) {
  // "+- s s 0" named s, refering to itself: 0 at once, not an exponential walk.
  auto self = std::make_unique<TShapeAddSub>();
  // The raw pointer is kept because the operands can be set only after the guide that owns the
  // formula exists.
  TShapeAddSub* selfFormula = self.get();
  auto s = Named(u"s", std::move(self));
  selfFormula->X = s;
  selfFormula->Y = s;
  selfFormula->Z = Named(u"", std::make_unique<TShapeVal>(0));
  TEvalId pass(TDrawingRelativeRect::Create(0, 0, 10, 10));
  // Computing s asks for s in the same pass. Had each operand been followed again, two calls per
  // level would double the work at every depth.
  EXPECT_EQ(s->Value(0, pass), 0);
  selfFormula->X = nullptr; // break the cycle so that the guide can be freed
  selfFormula->Y = nullptr;

  // A chain of 2000 guides each adding 1 to the previous one: the nesting limit cuts it.
  IShapeGuidePtr previous = Named(u"", std::make_unique<TShapeVal>(0));
  std::vector<IShapeGuidePtr> chain;
  for (int i = 0; i < 2000; ++i) {
    auto add = std::make_unique<TShapeAddSub>();
    add->X = previous;
    add->Y = Named(u"", std::make_unique<TShapeVal>(1));
    add->Z = Named(u"", std::make_unique<TShapeVal>(0));
    // Each new guide holds the one before it as X, so asking for the last one descends through the
    // whole chain.
    previous = Named(u"", std::move(add));
    chain.push_back(previous);
  }
  TEvalId deep(TDrawingRelativeRect::Create(0, 0, 10, 10));
  // Only the last guide is asked, so the recursion starts at the deep end. Uncut, the result would
  // be 2000; the guides beyond the limit contribute nothing, which leaves a smaller sum.
  const double top = previous->Value(0, deep);
  EXPECT_GT(top, 400);
  EXPECT_LT(top, 2000);
  // The check asks only that the value is stable within a pass, even after an evaluation that was
  // cut short.
  EXPECT_EQ(chain[10]->Value(0, deep), chain[10]->Value(0, deep));

  sarvex::test::TTraceMessages trace;
  // The listener has to be in scope before the formulas run, as the trace entries are made during
  // evaluation.
  TSarvexTrace::TListenerScope scope(trace);
  for (const char16_t* fmla : {u"*/ 1 1 0", u"+/ 0 0 0", u"sqrt -1", u"*/ w 1 0"})
    EXPECT_EQ(Eval(fmla, 300, 100), 0) << morvaine::runtime::Utf16ToUtf8(fmla);
  // The trailing 0 is the divisor of the preset w, so this is a division by zero hidden in a name.
  // It adds the fifth trace entry to the four from the loop.
  EXPECT_EQ(Eval(u"val w0", 300, 100), 0);
  ASSERT_EQ(trace.Messages.size(), 5u);
  EXPECT_EQ(trace.Messages[0], u"The shape guide formula \"*/ 1 1 0\" has no finite value; 0 is used.");
}

TEST(ShapeGeomTest, FindingCloningAndComparing) {
  TShapeGeom both(u"");
  both.AvList().Add(Named(u"dup", std::make_unique<TShapeVal>(1)));
  both.GdList().Add(Named(u"dup", std::make_unique<TShapeVal>(2)));
  IShapeGuidePtr found;
  // The second argument says whether preset guides may answer as well; the wd2 lookups below show
  // both settings.
  ASSERT_TRUE(both.FindGuide(u"dup", false, found));
  EXPECT_EQ(static_cast<const TShapeVal*>(found->Fmla())->Val, 2); // guides before adjust values

  IShapeGeomPtr preset = TShapeGeom_Create(u"star");
  preset->AvList().Add(Named(u"adj", std::make_unique<TShapeVal>(25000)));
  // Names are bound to guide objects while the formula is parsed, so adj must already be in the
  // geometry at this point.
  preset->GdList().Add(Named(u"x1", TXlsxShapeReader::GetShapeFmla(u"*/ ss adj 100000", *preset)));
  EXPECT_FALSE(preset->FindGuide(u"wd2", false, found));
  EXPECT_TRUE(preset->FindGuide(u"wd2", true, found));

  TShapeGuideList two;
  two.Add(Named(u"a", std::make_unique<TShapeVal>(1)));
  two.Add(Named(u"a", std::make_unique<TShapeVal>(2)));
  EXPECT_EQ(two.Get_Count(), 2);
  // With a repeated name, the list's own Find returns the last one added, while the static
  // FindGuide below returns the first. Swapping one for the other changes which definition is
  // used.
  EXPECT_EQ(static_cast<const TShapeVal*>(two.Find(u"a")->Fmla())->Val, 2);
  ASSERT_TRUE(TShapeGeom::FindGuide(two, u"a", found));
  EXPECT_EQ(static_cast<const TShapeVal*>(found->Fmla())->Val, 1);

  TShapeGuideList subs;
  subs.Add(Named(u"adj", std::make_unique<TShapeVal>(50000)));
  // The preset has no adjust value of this name, so cloning drops it instead of adding it.
  subs.Add(Named(u"other", std::make_unique<TShapeVal>(3)));
  IShapeGeomPtr clone = preset->Clone(subs);
  EXPECT_EQ(clone->AvList().Get_Count(), 1);
  EXPECT_FALSE(clone->FindGuide(u"other", false, found));
  TEvalId pass(TDrawingRelativeRect::Create(0, 0, 300, 100));
  EXPECT_EQ(clone->AvList().Find(u"adj")->Value(0, pass), 50000);
  // The shorter side is 100, so the result is 100 * 50000 / 100000 = 50; a clone still bound to
  // the preset's adj would give 25.
  EXPECT_EQ(clone->GdList().Find(u"x1")->Value(0, pass), 50);
  const auto* mulDiv = static_cast<const TShapeMulDiv*>(clone->GdList().Find(u"x1")->Fmla());
  EXPECT_EQ(mulDiv->Y, clone->AvList().Find(u"adj")); // rebound to the clone's own adjust value
  // The operand for ss is also a separate object in the clone, so the two geometries do not share
  // it.
  EXPECT_NE(mulDiv->X, static_cast<const TShapeMulDiv*>(preset->GdList().Find(u"x1")->Fmla())->X);
  EXPECT_EQ(mulDiv->XlsxString(), u"*/ ss adj 100000");

  // Equality ignores the name and compares values; a plain clone is equal.
  IShapeGeomPtr plain = preset->Clone();
  EXPECT_TRUE(plain->Equals(preset.get()));
  // The clones have the same formulas and differ in the value of adj alone, 50000 against 25000.
  EXPECT_FALSE(clone->Equals(preset.get()));
  IShapeGeomPtr renamed = TShapeGeom_Create(u"other");
  EXPECT_TRUE(renamed->Equals(TShapeGeom_Create(u"x").get()));

  TShapeActionCubicBezierTo cubic({});
  TShapeActionQuadBezierTo quad({});
  EXPECT_TRUE(cubic.Equals(TShapeActionCubicBezierTo({}).Clone(*preset).get()));
  // Both actions hold no points, so only their kind can tell them apart.
  EXPECT_FALSE(cubic.Equals(&quad));
  TShapePath p1, p2;
  // Setting this one flag makes the paths unequal, so a path built in code starts without a
  // stroke. A path read from XML without the attribute has one, as the reader test shows.
  p2.Stroke = true;
  EXPECT_FALSE(p1.Equals(&p2));
  EXPECT_FALSE(TShapeMulDiv().Equals(std::make_unique<TShapeAddSub>().get()));

  // With no name to write, the value itself is used, and a whole number gets no decimal part.
  EXPECT_EQ(Named(u"", std::make_unique<TShapeVal>(100000))->NameOrValue(), u"100000");
  EXPECT_EQ(Named(u"", std::make_unique<TShapeVal>(0.5))->NameOrValue(), u"0.5");
}

TEST(ShapeGeomTest, ReaderBuildsEveryPart) {
  // The text covers each part of a geometry once and mixes in what the reader must tolerate:
  // spaces around a formula, unknown elements, an empty curve and a path without attributes.
  const IShapeGeomPtr geom = sarvex::test::ReadCustomGeometry(
      "<a:avLst><a:gd name=\"adj\" fmla=\"val 18750\"/></a:avLst>"
      "<a:gdLst><a:gd name=\"x1\" fmla=\" */ w adj 100000 \"/><a:gd name=\"x2\" fmla=\"val x1\"/>"
      "<a:gd name=\"h4\" fmla=\"val hd4\"/><a:other/></a:gdLst>"
      "<a:ahLst><a:ahXY gdRefX=\"adj\" minX=\"0\" maxX=\"100000\"><a:pos x=\"x1\" y=\"t\"/></a:ahXY>"
      "<a:ahPolar gdRefAng=\"adj\"><a:pos x=\"hc\" y=\"vc\"/></a:ahPolar></a:ahLst>"
      "<a:cxnLst><a:cxn ang=\"3cd4\"><a:pos x=\"hc\" y=\"t\"/></a:cxn></a:cxnLst>"
      "<a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/>"
      "<a:pathLst><a:path w=\"21600\" h=\"21600\" fill=\"darkenLess\" stroke=\"0\">"
      "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"x1\" y=\"b\"/></a:lnTo>"
      "<a:arcTo wR=\"wd2\" hR=\"hd2\" stAng=\"cd2\" swAng=\"cd4\"/>"
      "<a:cubicBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"3\" y=\"4\"/><a:pt x=\"5\" y=\"6\"/></a:cubicBezTo>"
      "<a:quadBezTo/><a:close/></a:path><a:path/></a:pathLst><a:unknown><a:x/></a:unknown>");
  EXPECT_EQ(geom->AvList().Get_Count(), 1);
  // The unknown element inside the list is skipped and takes no place in the count.
  EXPECT_EQ(geom->GdList().Get_Count(), 3);
  TEvalId pass(TDrawingRelativeRect::Create(0, 0, 300, 100));
  // 300 * 18750 / 100000 = 56.25; x2 copies it through its reference to x1, and h4 is 100 / 4.
  EXPECT_EQ(geom->GdList().Find(u"x1")->Value(0, pass), 56.25);
  EXPECT_EQ(geom->GdList().Find(u"x2")->Value(0, pass), 56.25);
  EXPECT_EQ(geom->GdList().Find(u"h4")->Value(0, pass), 25);
  ASSERT_EQ(geom->AhList().Get_Count(), 2);
  const auto& xy = dynamic_cast<const TShapeAdjustHandleXY&>(geom->AhList().Get_Item(0));
  // The handle points at the very guide in the adjust list, not at a copy, so the comparison is by
  // object.
  EXPECT_EQ(xy.GdRefX, geom->AvList().Find(u"adj"));
  // An attribute that is absent gives a null guide, so users of a handle must test for it.
  EXPECT_EQ(xy.GdRefY, nullptr);
  EXPECT_EQ(xy.Pos.X, geom->GdList().Find(u"x1"));
  EXPECT_EQ(geom->ConnList().Get_Count(), 1);
  EXPECT_EQ(geom->ConnList().Get_Item(0).Ang->Value(0, pass), 16200000);
  ASSERT_NE(geom->TextRect(), nullptr);
  EXPECT_EQ(geom->TextRect()->R->Value(0, pass), 300);
  ASSERT_EQ(geom->PathList().Get_Count(), 2);
  const TShapePath& path = geom->PathList().Get_Item(0);
  EXPECT_EQ(path.Width, 21600);
  EXPECT_EQ(path.Fill, TPathFillMode::DarkenLess);
  EXPECT_FALSE(path.Stroke);
  // The XML does not mention this attribute, so true is the reader's default.
  EXPECT_TRUE(path.ExtrusionOk);
  ASSERT_EQ(path.Actions.size(), 6u);
  EXPECT_EQ(path.Actions[2]->Kind, TShapeActionKind::ArcTo);
  EXPECT_EQ(static_cast<const TShapeActionBezierTo&>(*path.Actions[3]).Pts.size(), 3u);
  // A curve element may be empty, whereas moveTo and lnTo must have exactly one point, as the next
  // test checks.
  EXPECT_TRUE(static_cast<const TShapeActionBezierTo&>(*path.Actions[4]).Pts.empty());
  EXPECT_EQ(path.Actions[5]->Kind, TShapeActionKind::Close);
  const TShapePath& empty = geom->PathList().Get_Item(1);
  EXPECT_TRUE(empty.Stroke && empty.ExtrusionOk && empty.Width == 0 && empty.Fill == TPathFillMode::Norm);
  // Reading the same text again gives an equal geometry.
  EXPECT_TRUE(geom->Clone()->Equals(geom.get()));

  const IShapeGeomPtr none = sarvex::test::ReadCustomGeometry("");
  EXPECT_EQ(none->GdList().Get_Count(), 0);
  // A missing text rectangle is null and not a rectangle of zeros.
  EXPECT_EQ(none->TextRect(), nullptr);
}

TEST(ShapeGeomTest, ReaderRefusesBadPointsAndFormulas) {
  // The cases are a missing point, one point too many, a connection without a position, an
  // operator without arguments, a guide naming itself, and a rectangle lacking a side. The self
  // reference fails because a guide's name is not yet known while its own formula is parsed, so
  // this kind of cycle cannot come from XML.
  const char* bad[] = {
      "<a:pathLst><a:path><a:moveTo/></a:path></a:pathLst>",
      "<a:pathLst><a:path><a:lnTo><a:pt x=\"0\" y=\"0\"/><a:pt x=\"0\" y=\"0\"/></a:lnTo></a:path></a:pathLst>",
      "<a:cxnLst><a:cxn ang=\"0\"/></a:cxnLst>",
      "<a:gdLst><a:gd name=\"a\" fmla=\"+-\"/></a:gdLst>",
      "<a:gdLst><a:gd name=\"s\" fmla=\"+- s s 0\"/></a:gdLst>",
      "<a:rect l=\"l\" t=\"t\" r=\"r\"/>",
  };
  for (const char* xml : bad) {
    // Any of the three exception types counts as a refusal; another type would escape the loop and
    // fail the test.
    bool failed = false;
    try {
      sarvex::test::ReadCustomGeometry(xml);
    } catch (const ESarvexException&) {
      failed = true;
    } catch (const ERangeError&) {
      failed = true;
    } catch (const EConvertError&) {
      failed = true;
    }
    EXPECT_TRUE(failed) << xml;
  }
}

TEST(ShapeGeomTest, PresetShapesAreReadOnceAndShared) {
  const TShapePresets::TShapeList& list = TShapePresets::ShapeList();
  EXPECT_EQ(list.size(), 187u);
  // The same address on a second call shows that the list is built once and handed out by
  // reference.
  EXPECT_EQ(&TShapePresets::ShapeList(), &list);
  const auto& rect = *list.at(u"rect");
  EXPECT_EQ(rect.Get_Name(), u"rect");
  EXPECT_EQ(rect.PathList().Get_Count(), 1);
  // The circular arrow's "+- xH 0 dxB 0" reads (words past the arguments are ignored).
  EXPECT_GT(list.at(u"circularArrow")->GdList().Get_Count(), 10);

  // Every preset evaluates to finite values on three rectangles, from two threads at once.
  auto evaluateAll = [&list](double w, double h) {
    double sum = 0;
    for (const auto& [name, geom] : list) {
      // Each geometry gets its own pass, local to the call, so two threads share the geometries
      // but no cached values.
      TEvalId pass(TDrawingRelativeRect::Create(0, 0, w, h));
      // A single infinite or undefined value leaves the sum non-finite, so checking the sum covers
      // all the guides.
      for (int32_t i = 0; i < geom->GdList().Get_Count(); ++i) sum += geom->GdList().Get_Item(i)->Value(0, pass);
    }
    return sum;
  };
  const double expected = evaluateAll(914400, 457200);
  double other = 0;
  // The thread writes only other, which the test reads after the join, so neither result needs a
  // lock.
  std::thread t([&] {
    for (int i = 0; i < 3; ++i) other = evaluateAll(914400, 457200);
  });
  double mine = 0;
  for (int i = 0; i < 3; ++i) mine = evaluateAll(914400, 457200);
  t.join();
  // Exact equality is right here: all runs add the same values in the same order, so the rounding
  // is identical.
  EXPECT_EQ(mine, expected);
  EXPECT_EQ(other, expected);
  // An empty rectangle makes sides that formulas divide by zero, and those results have to become
  // 0.
  EXPECT_TRUE(std::isfinite(evaluateAll(0, 0)));
  EXPECT_TRUE(std::isfinite(evaluateAll(1, 1e7)));
}

TEST(ShapeGeomTest, AdjustValuesAndShapeTypes) {
  struct Case {
    const char16_t* Name;
    bool Found;
    int32_t Id;
  };
  // The number after adj is added to 326, so adj10 is 336, and plain adj counts as adj1. Numbers
  // outside 1 to 10 and other suffixes are not found.
  for (const Case& c : {Case{u"adj", true, 327}, Case{u"adj1", true, 327}, Case{u"adj10", true, 336},
                        Case{u"adj11", false, 0}, Case{u"adjx", false, 0}, Case{u"val", false, 0},
                        Case{u"adj0", false, 0}}) {
    // Starting at -1 shows that a failed lookup also writes the id, setting it to 0.
    int32_t id = -1;
    EXPECT_EQ(TShapePresets::GetBiff8Adjust(c.Name, id), c.Found);
    EXPECT_EQ(id, c.Id);
  }
  // The binary scale has 21600 where DrawingML has 100000: 10800 * 100000 / 21600 = 50000.
  EXPECT_EQ(TShapePresets::ConvertAdjustFromBiff8(10800), 50000);
  EXPECT_EQ(TShapePresets::ConvertAdjustFromBiff8(21600), 100000);
  int64_t def = 0;
  // The call returns the converted value and also sets def to the default for that shape and
  // property.
  EXPECT_EQ(TShapePresets::ConvertAdjustToBiff8(327, TShapeType::Rectangle, def, 50000), 10800);
  EXPECT_EQ(def, 10800);
  // On the plain scale 150000 becomes 32400, as property 328 gives on the next line; for 327 of an
  // arrow the result is 21600. The conversion thus depends on both shape and property.
  EXPECT_EQ(TShapePresets::ConvertAdjustToBiff8(327, TShapeType::Arrow, def, 150000), 21600);
  EXPECT_EQ(TShapePresets::ConvertAdjustToBiff8(328, TShapeType::Arrow, def, 150000), 32400);
  // An input of 0 does not give 0 for this shape, so the result cannot be had by scaling alone.
  EXPECT_EQ(TShapePresets::ConvertAdjustToBiff8(327, TShapeType::SmileyFace, def, 0), 16515);
  EXPECT_EQ(def, 17400);
  TShapePresets::ConvertAdjustToBiff8(327, TShapeType::RoundRectangle, def, 0);
  EXPECT_EQ(def, 3424);

  EXPECT_EQ(TDrawingPresetGeom::StringToShapeType(u"rightArrow"), TShapeType{1021});
  EXPECT_EQ(TDrawingPresetGeom::StringToShapeType(u"trapezoid"), TShapeType{1047});
  EXPECT_EQ(TDrawingPresetGeom::StringToShapeType(u"nothing"), std::nullopt);
  // Types 13 and 1021 both stand for rightArrow, but the name converts back to 1021, so a type
  // does not always survive the round trip.
  EXPECT_EQ(TDrawingPresetGeom::ShapeTypeToString(TShapeType{13}), u"rightArrow");
  EXPECT_EQ(TDrawingPresetGeom::ShapeTypeToString(TShapeType{8}), std::nullopt);
  // Every preset name of the table has a geometry.
  for (int32_t type = 0; type <= 4095; ++type)
    if (const auto name = TDrawingPresetGeom::ShapeTypeToString(TShapeType{type}))
      EXPECT_TRUE(TShapePresets::ShapeList().contains(std::u16string(*name))) << type;
}

TEST(ShapeGeomTest, HostileGeometryStaysBounded) {
  // A million path points, a 64 KB guide name, and a chain of 3000 guides each naming the one
  // before: all read, and evaluation stops at the nesting limit.
  std::string points = "<a:pathLst><a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:cubicBezTo>";
  for (int i = 0; i < 1000000; ++i) points += "<a:pt x=\"1\" y=\"2\"/>";
  points += "</a:cubicBezTo></a:path></a:pathLst>";
  const IShapeGeomPtr many = sarvex::test::ReadCustomGeometry(points);
  // Action 0 is the moveTo, so the curve is action 1. Its point count is not limited to the three
  // of a single cubic segment.
  EXPECT_EQ(static_cast<const TShapeActionBezierTo&>(*many->PathList().Get_Item(0).Actions[1]).Pts.size(), 1000000u);

  const std::string longName(65536, 'g');
  const IShapeGeomPtr named = sarvex::test::ReadCustomGeometry("<a:gdLst><a:gd name=\"" + longName + "\" fmla=\"val 5\"/><a:gd name=\"x\" fmla=\"+- " +
                                       longName + " 1 0\"/></a:gdLst>");
  TEvalId pass(TDrawingRelativeRect::Create(0, 0, 10, 10));
  // The long name resolves in full: 5 + 1 - 0 = 6.
  EXPECT_EQ(named->GdList().Find(u"x")->Value(0, pass), 6);

  std::string chain = "<a:gdLst><a:gd name=\"g0\" fmla=\"val 1\"/>";
  for (int i = 1; i < 3000; ++i)
    chain += "<a:gd name=\"g" + std::to_string(i) + "\" fmla=\"+- g" + std::to_string(i - 1) + " 1 0\"/>";
  chain += "</a:gdLst>";
  const IShapeGeomPtr deep = sarvex::test::ReadCustomGeometry(chain);
  TEvalId deepPass(TDrawingRelativeRect::Create(0, 0, 10, 10));
  // Asked for directly, the last guide needs all 2999 before it. The bounds pin the nesting limit
  // to roughly a thousand levels, so changing that limit means changing them too.
  const double last = deep->GdList().Get_Item(2999)->Value(0, deepPass);
  EXPECT_GE(last, 1000);
  EXPECT_LT(last, 1100);
  // Evaluated in order, each guide finds the one before computed already.
  TEvalId inOrder(TDrawingRelativeRect::Create(0, 0, 10, 10));
  // All guides use one pass, so each finds its operand cached and the nesting stays shallow. From
  // g0 = 1, adding 1 for each of the other 2999 guides gives 3000.
  for (int32_t i = 0; i < 3000; ++i) deep->GdList().Get_Item(i)->Value(0, inOrder);
  EXPECT_EQ(deep->GdList().Get_Item(2999)->Value(0, inOrder), 3000);
}

TEST(ShapeGeomTest, ShapeGeometryTool) {
  const std::string tool = morvaine::test::ToolsDir() + "/shape-geometry";
  const morvaine::test::TRun presets = morvaine::test::Shell(tool + " --presets");
  ASSERT_EQ(presets.Status, 0);
  // The tool prints one line per preset, so the count matches the size of the shape list.
  EXPECT_EQ(std::count(presets.Out.begin(), presets.Out.end(), '\n'), 187);
  EXPECT_NE(presets.Out.find("{\"kind\":\"preset\",\"name\":\"rightArrow\",\"type\":1021}"), std::string::npos);
  EXPECT_NE(presets.Out.find("{\"kind\":\"preset\",\"name\":\"trapezoid\",\"type\":1047}"), std::string::npos);

  const morvaine::test::TRun plus = morvaine::test::Shell(tool + " --preset plus 300 100 adj=50000 other=3");
  ASSERT_EQ(plus.Status, 0);
  // The given adj replaces the preset's value and is printed first; the unknown name other does
  // not make the run fail.
  EXPECT_EQ(plus.Out.substr(0, plus.Out.find('\n')), "{\"kind\":\"guide\",\"name\":\"adj\",\"value\":50000}");
  EXPECT_NE(plus.Out.find("{\"kind\":\"path\",\"index\":0,\"cmd\":\"moveTo\",\"args\":[0,50]}"), std::string::npos);

  const std::string file = ::testing::TempDir() + "/shape-geometry-test.xml";
  {
    // The inner block closes the stream, so the file is fully written before the tool opens it.
    std::ofstream out(file);
    out << "<a:custGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:gdLst>"
           "<a:gd name=\"half\" fmla=\"*/ w 1 2\"/></a:gdLst><a:pathLst><a:path w=\"2\" h=\"2\">"
           "<a:moveTo><a:pt x=\"1\" y=\"2\"/></a:moveTo><a:arcTo wR=\"1\" hR=\"1\" stAng=\"0\" swAng=\"cd4\"/>"
           "<a:close/></a:path></a:pathLst></a:custGeom>";
  }
  const morvaine::test::TRun xml = morvaine::test::Shell(tool + " --xml " + file + " 300 100");
  ASSERT_EQ(xml.Status, 0);
  // The path's own 2 x 2 space is scaled to 300 x 100: point 1,2 becomes 150,100 and the radii 1,1
  // become 150,50. Angles are not scaled, and the guide uses the real width, 300 * 1 / 2.
  EXPECT_EQ(xml.Out, "{\"kind\":\"guide\",\"name\":\"half\",\"value\":150}\n"
                     "{\"kind\":\"path\",\"index\":0,\"cmd\":\"moveTo\",\"args\":[150,100]}\n"
                     "{\"kind\":\"path\",\"index\":0,\"cmd\":\"arcTo\",\"args\":[150,50,0,5400000]}\n"
                     "{\"kind\":\"path\",\"index\":0,\"cmd\":\"close\",\"args\":[]}\n");

  for (const auto& [font, width] : {std::pair{"'DejaVu Sans' 10", 8}, std::pair{"'Liberation Sans' 10", 7},
                                    std::pair{"Carlito 11", 7}, std::pair{"Arial 10", 7}}) {
    const morvaine::test::TRun run = morvaine::test::Shell(tool + " --font " + font);
    // The closing brace in the searched text pins the whole number, so 7 does not match a width
    // such as 70.
    EXPECT_NE(run.Out.find("\"digit-width\":" + std::to_string(width) + "}"), std::string::npos) << run.Out;
  }
  // The exit status tells an unknown shape, 1, from an unknown option, 2.
  EXPECT_EQ(morvaine::test::Shell(tool + " --preset noSuchShape 1 1").Status, 1);
  EXPECT_EQ(morvaine::test::Shell(tool + " --bogus").Status, 2);
}

// Guides are evaluated in document order, and a name defined again replaces the earlier definition
// for everything after it. The presets that define a name twice keep that in a clone (the form a
// shape uses): every guide, text-rectangle side and path point of the clone has the preset's value.
TEST(ShapeGeomTest, GuidesDefinedTwiceReplaceTheEarlierDefinition) {
  const TShapePresets::TShapeList& list = TShapePresets::ShapeList();
  const double w = 300000, h = 100000;
  // A null guide counts as 0, so that optional parts keep their place in the list of values.
  const auto value = [](const IShapeGuidePtr& g, TEvalId& pass) { return g ? g->Value(0, pass) : 0.0; };
  // The values of a geometry's guides, text rectangle and path points, in order.
  const auto values = [&](const TShapeGeom& geom) {
    // One pass serves the guides, the rectangle and the points, so the later parts read what the
    // guides in document order have already computed.
    TEvalId pass(TDrawingRelativeRect::Create(0, 0, w, h));
    std::vector<double> out;
    for (int32_t i = 0; i < geom.GdList().Get_Count(); ++i) out.push_back(value(geom.GdList().Get_Item(i), pass));
    if (const TShapeTextRect* r = geom.TextRect())
      for (const IShapeGuidePtr* g : {&r->L, &r->T, &r->R, &r->B}) out.push_back(value(*g, pass));
    for (int32_t i = 0; i < geom.PathList().Get_Count(); ++i)
      for (const auto& action : geom.PathList().Get_Item(i).Actions) {
        // The action types have no common access to their points, so each is tried in turn; an
        // action matching none of them, such as close, adds no values.
        if (const auto* to = dynamic_cast<const TShapeActionPointTo*>(action.get())) {
          out.push_back(value(to->Pt.X, pass));
          out.push_back(value(to->Pt.Y, pass));
        } else if (const auto* bezier = dynamic_cast<const TShapeActionBezierTo*>(action.get())) {
          for (const TShapePoint& p : bezier->Pts) {
            out.push_back(value(p.X, pass));
            out.push_back(value(p.Y, pass));
          }
        } else if (const auto* arc = dynamic_cast<const TShapeActionArcTo*>(action.get())) {
          for (const IShapeGuidePtr* g : {&arc->HR, &arc->WR, &arc->StAng, &arc->SwAng}) out.push_back(value(*g, pass));
        }
      }
    return out;
  };
  for (const char16_t* name : {u"parallelogram", u"ellipseRibbon", u"ellipseRibbon2", u"gear6", u"gear9",
                               u"circularArrow", u"leftCircularArrow", u"leftRightCircularArrow"}) {
    SCOPED_TRACE(morvaine::runtime::Utf16ToUtf8(name));
    const TShapeGeom& preset = *list.at(name);
    // The clone has to bind each operand to the definition in force where it was read. Binding by
    // name to the first or the last one would change some values, and since both sides do the same
    // arithmetic they can be compared exactly.
    EXPECT_EQ(values(*preset.Clone()), values(preset));
  }

  // The parallelogram's text rectangle: il is first wd2 * a / maxAdj, then q2 * w, and ir = r - il
  // takes the second. With adj 25000 on 300000 x 100000: maxAdj 300000, q1 = 5 * 25000 / 300000,
  // q2 = (1 + q1) / 12.
  const IShapeGeomPtr parallelogram = list.at(u"parallelogram")->Clone();
  TEvalId pass(TDrawingRelativeRect::Create(0, 0, w, h));
  // q2 is (1 + 0.41667) / 12 = 0.11806, so the left side is about 35416.7 and the right about
  // 264583.3. Using the first il instead would put the left side at 150000 * 25000 / 300000 =
  // 12500.
  const double q2 = (1 + 5 * 25000.0 / 300000) / 12;
  ASSERT_NE(parallelogram->TextRect(), nullptr);
  EXPECT_DOUBLE_EQ(parallelogram->TextRect()->L->Value(0, pass), q2 * w);
  EXPECT_DOUBLE_EQ(parallelogram->TextRect()->R->Value(0, pass), w - q2 * w);
}
