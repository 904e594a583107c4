// Shape-properties streams decoded on first query and applied to line and marker options; Escher
// option tables over GELFRAME chains; frame options from a FRAME's children.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChartBlock.h"
#include "ChartRecordSamples.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartShapeProps.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/styles/Fills.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

const std::string Dml = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// A SHAPEPROPSSTREAM body: the 24-byte header (context at 12, XML byte count at 20), then xml.
std::vector<uint8_t> StreamBody(int context, const std::string& xml, int countDelta = 0) {
  std::vector<uint8_t> body(24, 0);
  body[0] = 0xA4;
  body[1] = 0x08;
  body[12] = static_cast<uint8_t>(context);
  const int count = static_cast<int>(xml.size()) + countDelta;
  body[20] = static_cast<uint8_t>(count);
  body[21] = static_cast<uint8_t>(count >> 8);
  body.insert(body.end(), xml.begin(), xml.end());
  return body;
}

std::string SpPr(const std::string& inner) { return "<a:spPr " + Dml + ">" + inner + "</a:spPr>"; }

std::unique_ptr<TChartShapePropsStreamRecord> Stream(std::vector<uint8_t> body) {
  return std::make_unique<TChartShapePropsStreamRecord>(ChartIds::ShapePropsStream, std::move(body));
}

std::vector<uint8_t> Body(const std::vector<int>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

} // namespace

// Context, automatic flags and properties for the stream shapes files hold: header only, the XML
// count larger or smaller than the body, a body too short to hold the header.
TEST(ChartShapePropsStream, DecodesHeaderAndXmlOnFirstQuery) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Body;
    int Context;
    bool AutoColors;
    bool AutoMarker;
    bool HasProps;
  };
  const std::string xml = SpPr("<a:ln w=\"12700\"/>");
  std::vector<uint8_t> shortBody(14, 0);
  const Case cases[] = {
      {"header only, element", StreamBody(0, ""), 1, true, true, false},
      {"header only, marker", StreamBody(1, ""), 2, true, true, false},
      {"other context", StreamBody(7, xml), 0, true, false, true},
      {"count past the body", StreamBody(0, xml, 500), 1, true, false, true},
      {"count of zero", StreamBody(1, xml, -static_cast<int>(xml.size())), 2, true, false, false},
      {"shorter than 16 bytes", shortBody, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto record = Stream(c.Body);
    EXPECT_EQ(c.Context, record->ObjectContext());
    EXPECT_EQ(c.AutoColors, record->HasAutoFillColors());
    EXPECT_EQ(c.AutoColors, record->HasAutoLineColors());
    EXPECT_EQ(c.AutoMarker, record->HasAutoMarkerShape());
    EXPECT_EQ(c.HasProps, record->ObjProps() != nullptr);
  }
}

// The automatic colours are those the properties do not give: a fill element (no fill too) makes
// the fill explicit, a line with a fill the line.
TEST(ChartShapePropsStream, ColoursThePropertiesGiveAreNotAutomatic) {
  struct Case {
    const char* SpPr;
    bool AutoFill, AutoLine;
  } const cases[] = {
      {"<a:ln w=\"12700\"/>", true, true},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", false, true},
      {"<a:noFill/>", false, true},
      {"<a:ln><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln>", true, false},
      {"<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln><a:noFill/></a:ln>", false, false},
  };
  for (const Case& c : cases) {
    for (const int context : {0, 1}) {
      SCOPED_TRACE(std::string(c.SpPr) + " context " + std::to_string(context));
      auto record = Stream(StreamBody(context, SpPr(c.SpPr)));
      EXPECT_EQ(record->HasAutoFillColors(), c.AutoFill);
      EXPECT_EQ(record->HasAutoLineColors(), c.AutoLine);
    }
  }
}

// Width in points, dash presets as chart line styles and the line colour; a stream without a
// line leaves the options as they were.
TEST(ChartShapePropsStream, FillLineAppliesWidthDashAndColour) {
  struct Case {
    const char* Dash;
    TChartLineStyle Style;
  };
  const Case cases[] = {{"solid", TChartLineStyle::Solid},       {"sysDash", TChartLineStyle::Dash},
                        {"sysDot", TChartLineStyle::Dot},        {"sysDashDot", TChartLineStyle::DashDot},
                        {"sysDashDotDot", TChartLineStyle::DashDotDot}, {"dot", TChartLineStyle::Dot},
                        {"dash", TChartLineStyle::Dash},         {"lgDash", TChartLineStyle::Dash},
                        {"dashDot", TChartLineStyle::DashDot},   {"lgDashDot", TChartLineStyle::DashDot},
                        {"lgDashDotDot", TChartLineStyle::DashDotDot}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dash);
    auto record = Stream(StreamBody(0, SpPr("<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                                            "<a:prstDash val=\"" + std::string(c.Dash) + "\"/></a:ln>")));
    TChartLineOptions line(TUIColor::FromArgb(0, 0, 255), TChartLineStyle::None, 0.25);
    record->FillLine(&line, nullptr);
    EXPECT_EQ(2.0, line.Weight);
    EXPECT_EQ(c.Style, line.Style);
    EXPECT_EQ(TUIColor::FromArgb(255, 0, 0), line.Color);
  }
  for (const std::vector<uint8_t>& body : {StreamBody(0, ""), StreamBody(0, SpPr("<a:solidFill><a:srgbClr "
                                                                                 "val=\"00FF00\"/></a:solidFill>"))}) {
    TChartLineOptions line(TUIColor::FromArgb(0, 0, 255), TChartLineStyle::None, 0.25);
    Stream(body)->FillLine(&line, nullptr);
    EXPECT_EQ(TUIColor::FromArgb(0, 0, 255), line.Color);
    EXPECT_EQ(TChartLineStyle::None, line.Style);
    EXPECT_EQ(0.25, line.Weight);
  }
  Stream(StreamBody(0, SpPr("<a:ln w=\"25400\"/>")))->FillLine(nullptr, nullptr);
}

// The streams of a real chart sheet: a theme colour of the line resolves against the workbook,
// the element's fill is read, and the bytes stay as read.
TEST(ChartShapePropsStream, CorpusStreamsResolveThemeColours) {
  const auto charts = SampleCharts("phpss-chartsheet.xls");
  ASSERT_EQ(1u, charts.size());
  auto tree = ChartTree(charts[0]);
  const auto streams = RecordsOf<TChartShapePropsStreamRecord>(*tree);
  ASSERT_EQ(4u, streams.size());
  TXlsFile xls;
  xls.NewFile(1);
  std::vector<int32_t> contexts;
  int32_t withLineWidth = 0;
  for (TChartShapePropsStreamRecord* s : streams) {
    const std::vector<uint8_t> before = s->Data;
    contexts.push_back(s->ObjectContext());
    TChartLineOptions line;
    s->FillLine(&line, &xls);
    if (line.Weight == 1.0) {
      ++withLineWidth;
      EXPECT_EQ(TChartLineStyle::Solid, line.Style);
      EXPECT_FALSE(line.Color.IsEmpty());
      ASSERT_TRUE(s->ObjProps()->Get_ShapeFill());
      const auto* fill = dynamic_cast<const TSolidFill*>(s->ObjProps()->Get_ShapeFill()->Get_FillStyle().get());
      ASSERT_NE(nullptr, fill);
      EXPECT_EQ(xls.GetColorTheme(TThemeColor::accent1).ToColor(&xls), fill->Get_Color().ToColor(&xls));
    }
    EXPECT_EQ(before, s->Data);
  }
  EXPECT_EQ(1, withLineWidth);
  EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 1}), contexts);
}

TEST(ChartShapePropsStream, MalformedXmlRaisesOnFirstQuery) {
  auto record = Stream(StreamBody(0, "<a:spPr " + Dml + "><a:ln w=\"1\"></a:spPr>"));
  EXPECT_ANY_THROW(record->ObjProps());
  // Asked again, it fails again rather than reporting a stream without properties.
  EXPECT_ANY_THROW(record->ObjectContext());
  TChartLineOptions line;
  EXPECT_ANY_THROW(record->FillLine(&line, nullptr));
}

// A marker takes the stream's border and fill; a picture marker keeps its picture when the
// stream's fill is a picture too. A copy shares what its source parsed.
TEST(ChartShapePropsStream, FillMarkerAndClone) {
  auto record = Stream(StreamBody(1, SpPr("<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
                                          "<a:ln w=\"38100\"><a:prstDash val=\"dot\"/></a:ln>")));
  TChartSeriesMarkerOptions marker(std::make_unique<TChartLineOptions>(), nullptr, TChartMarkerType::Square, true,
                                   true, false, false, 100, TUISize());
  record->FillMarker(&marker, nullptr);
  EXPECT_EQ(3.0, marker.LineOptions->Weight);
  EXPECT_EQ(TChartLineStyle::Dot, marker.LineOptions->Style);
  const auto* solid = dynamic_cast<const TSolidFill*>(marker.Fill.get());
  ASSERT_NE(nullptr, solid);
  EXPECT_EQ(TUIColor::FromArgb(0, 255, 0), solid->Get_Color().ToColor(nullptr));

  const auto copy = record->MemberwiseClone();
  EXPECT_EQ(record->ObjProps(), static_cast<TChartShapePropsStreamRecord&>(*copy).ObjProps());

  const IBlipPtr picture = TBlip_Create(TBlipCompression::NoCompression, {1, 2, 3}, u"a.png", u"image/png", {}, -1);
  TChartSeriesMarkerOptions pictureMarker(nullptr, std::make_shared<TBlipFill>(96, false, picture, Nullable<TDrawingRelativeRect>(), nullptr),
                                          TChartMarkerType::Picture, false, false, false, false, 100, TUISize());
  Stream(StreamBody(1, SpPr("<a:blipFill dpi=\"200\" rotWithShape=\"1\"><a:blip/><a:stretch><a:fillRect/></a:stretch>"
                            "</a:blipFill>")))
      ->FillMarker(&pictureMarker, nullptr);
  const auto* blip = dynamic_cast<const TBlipFill*>(pictureMarker.Fill.get());
  ASSERT_NE(nullptr, blip);
  EXPECT_EQ(200, blip->Get_Dpi());
  EXPECT_TRUE(blip->Get_RotateWithShape());
  ASSERT_NE(nullptr, blip->Get_Blip());
  EXPECT_EQ(picture->Get_PictureData(), blip->Get_Blip()->Get_PictureData());
  EXPECT_NE(nullptr, blip->Get_FillMode());
}

// ---- GELFRAME

namespace {

// The records of a list, each GELFRAME given by its body.
std::unique_ptr<TChartRecordList> GelList(const std::vector<std::vector<uint8_t>>& bodies, int32_t otherAt = -1) {
  auto list = std::make_unique<TChartRecordList>();
  for (size_t i = 0; i < bodies.size(); ++i) {
    if (static_cast<int32_t>(i) == otherAt) list->Add(ChartRecordOf(ChartIds::Frame, {0, 0, 0, 0}));
    list->Add(ChartRecordOf(ChartIds::GelFrame, bodies[i]));
  }
  return list;
}

std::vector<std::vector<uint8_t>> Split(const std::vector<uint8_t>& body, std::vector<size_t> cuts) {
  std::vector<std::vector<uint8_t>> parts;
  size_t from = 0;
  cuts.push_back(body.size());
  for (size_t cut : cuts) {
    parts.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(from), body.begin() + static_cast<std::ptrdiff_t>(cut));
    from = cut;
  }
  return parts;
}

// Same options with the same numbers and bytes.
void ExpectSameOptions(const TShapeOptionList& expected, const TShapeOptionList& got) {
  ASSERT_EQ(expected.Get_Keys(), got.Get_Keys());
  for (TShapeOption id : expected.Get_Keys()) {
    SCOPED_TRACE(static_cast<int>(id));
    EXPECT_EQ(expected.AsLong(id, -1), got.AsLong(id, -1));
    EXPECT_EQ(expected.AsByteArray(id), got.AsByteArray(id));
  }
}

} // namespace

// Every GELFRAME of the corpus charts reads; a table split over three records reads as the whole
// one does; a missing or foreign continuation raises message 20.
TEST(ChartGelFrame, OptionTablesOverContinuations) {
  const auto charts = SampleCharts("gnumeric-chart-tests-excel.xls");
  std::vector<std::vector<uint8_t>> bodies;
  for (const auto& chart : charts)
    for (const TRawChartRecord& r : chart)
      if (r.Id == ChartIds::GelFrame) bodies.push_back(r.Body);
  ASSERT_EQ(6u, bodies.size());
  std::vector<int64_t> fillTypes;
  for (const auto& body : bodies) {
    auto list = GelList({body});
    auto& gel = static_cast<TChartGelFrameRecord&>(*list->Get_Item(0));
    const auto options = gel.ShapeProperties(*list, 1, nullptr);
    ASSERT_NE(nullptr, options);
    fillTypes.push_back(options->AsLong(TShapeOption::fillType, -1));
  }
  EXPECT_EQ((std::vector<int64_t>{7, 7, 7, 1, 2, 7}), fillTypes);

  const std::vector<uint8_t>& whole = bodies[0];
  auto single = GelList({whole});
  const auto expected = static_cast<TChartGelFrameRecord&>(*single->Get_Item(0)).ShapeProperties(*single, 1, nullptr);
  auto split = GelList(Split(whole, {60, 120}));
  const auto got = static_cast<TChartGelFrameRecord&>(*split->Get_Item(0)).ShapeProperties(*split, 1, nullptr);
  ExpectSameOptions(*expected, *got);
  // Cut right after the header, with an empty record in the chain: the same table.
  auto headerFirst = GelList(Split(whole, {8, 8, 120}));
  ExpectSameOptions(*expected, *static_cast<TChartGelFrameRecord&>(*headerFirst->Get_Item(0))
                                    .ShapeProperties(*headerFirst, 1, nullptr));

  // The table of this record runs 188 bytes: cut at 60 and 120, its third record is needed.
  auto missing = GelList(Split(whole, {60, 120}));
  missing->Delete(2);
  EXPECT_EQ(XlsErr{20}, XlsErrorOf([&] {
              static_cast<TChartGelFrameRecord&>(*missing->Get_Item(0)).ShapeProperties(*missing, 1, nullptr);
            }));
  auto foreign = GelList(Split(whole, {60, 120}), 2);
  EXPECT_EQ(XlsErr{20}, XlsErrorOf([&] {
              static_cast<TChartGelFrameRecord&>(*foreign->Get_Item(0)).ShapeProperties(*foreign, 1, nullptr);
            }));
  auto tooShort = GelList({Body({0xE3, 0x01, 0x0B})});
  EXPECT_EQ(XlsErr{20}, XlsErrorOf([&] {
              static_cast<TChartGelFrameRecord&>(*tooShort->Get_Item(0)).ShapeProperties(*tooShort, 1, nullptr);
            }));
}

// ---- FRAME

// The later LINEFORMAT wins and a shape-properties stream after it refines it; AREAFORMAT gives
// the fill and rounded corners; the first GELFRAME chain gives the fill effect.
TEST(ChartFrame, FrameOptionsFromChildren) {
  const auto charts = SampleCharts("gnumeric-chart-tests-excel.xls");
  std::vector<uint8_t> gelBody;
  for (const TRawChartRecord& r : charts[18])
    if (r.Id == ChartIds::GelFrame) gelBody = r.Body;
  ASSERT_FALSE(gelBody.empty());
  const std::vector<TRawChartRecord> records = {
      {ChartIds::Frame, Body({0, 0, 3, 0})},
      {ChartIds::Begin, {}},
      {ChartIds::LineFormat, Body({0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 8, 0})},
      {ChartIds::LineFormat, Body({0, 0x80, 0, 0, 1, 0, 1, 0, 0, 0, 8, 0})},
      {ChartIds::ShapePropsStream, StreamBody(0, SpPr("<a:ln><a:prstDash val=\"sysDot\"/></a:ln>"))},
      {ChartIds::AreaFormat, Body({0xC0, 0xC0, 0xC0, 0, 0, 0, 0xFF, 0, 1, 0, 2, 0, 0x16, 0, 0x4F, 0})},
      {ChartIds::GelFrame, gelBody},
      {ChartIds::GelFrame, Body({0xE3, 0x01, 0x0B, 0xF0, 0, 0, 0, 0})},
      {ChartIds::End, {}},
  };
  auto tree = ChartTree(records);
  const auto& frame = static_cast<const TChartFrameRecord&>(*tree->Get_Item(0));
  const IChartFrameOptionsPtr options = frame.GetFrameOptions(nullptr);
  ASSERT_NE(nullptr, options->Get_LineOptions());
  EXPECT_EQ(TUIColor::FromArgb(0, 0x80, 0), options->Get_LineOptions()->Color);
  EXPECT_EQ(TChartLineStyle::Dot, options->Get_LineOptions()->Style);
  EXPECT_EQ(2.0, options->Get_LineOptions()->Weight);
  ASSERT_NE(nullptr, options->Get_FillOptions());
  EXPECT_EQ(TUIColor::FromArgb(0xC0, 0xC0, 0xC0), options->Get_FillOptions()->FgColor);
  EXPECT_EQ(TUIColor::FromArgb(0, 0, 0xFF), options->Get_FillOptions()->BgColor);
  EXPECT_EQ(TChartPatternStyle::Solid, options->Get_FillOptions()->Pattern);
  EXPECT_TRUE(options->Get_RoundedCorners());
  ASSERT_NE(nullptr, options->Get_ExtraOptions());
  EXPECT_EQ(7, options->Get_ExtraOptions()->AsLong(TShapeOption::fillType, -1));

  const IChartFrameOptionsPtr empty = TChartFrameRecord::GetFrameOptions(static_cast<const TChartBaseRecordList*>(nullptr), nullptr);
  EXPECT_EQ(nullptr, empty->Get_LineOptions());
  EXPECT_EQ(nullptr, empty->Get_FillOptions());
  EXPECT_EQ(nullptr, empty->Get_ExtraOptions());
}

// The plot-area frame of a real chart and a drop bar's frame over its own children.
TEST(ChartFrame, CorpusFramesAndDropBars) {
  const auto charts = SampleCharts("poi-SimpleChart.xls");
  ASSERT_EQ(1u, charts.size());
  auto tree = ChartTree(charts[0]);
  const auto frames = RecordsOf<TChartFrameRecord>(*tree);
  ASSERT_EQ(2u, frames.size());
  const IChartFrameOptionsPtr plot = frames[1]->GetFrameOptions(nullptr);
  EXPECT_EQ(TUIColor::FromArgb(0x80, 0x80, 0x80), plot->Get_LineOptions()->Color);
  EXPECT_EQ(TUIColor::FromArgb(0xC0, 0xC0, 0xC0), plot->Get_FillOptions()->FgColor);
  EXPECT_FALSE(plot->Get_RoundedCorners());

  auto bars = ChartTree({{ChartIds::DropBar, Body({150, 0})},
                         {ChartIds::Begin, {}},
                         {ChartIds::LineFormat, Body({0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 8, 0})},
                         {ChartIds::AreaFormat, Body({0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0x4E, 0})},
                         {ChartIds::End, {}}});
  const auto& dropBar = static_cast<const TChartDropBarRecord&>(*bars->Get_Item(0));
  EXPECT_EQ(150, dropBar.Get_GapWidth());
  const IChartFrameOptionsPtr frame = dropBar.GetFrame(nullptr);
  EXPECT_EQ(0.25, frame->Get_LineOptions()->Weight);
  EXPECT_EQ(TUIColor::FromArgb(0xFF, 0xFF, 0xFF), frame->Get_FillOptions()->FgColor);
}
