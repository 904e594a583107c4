/*
 * Supplies the fixed word lists that turn DrawingML text into enum values and back, plus two
 * lookups for colour names that have more than one spelling. Position carries the meaning:
 * ThemeColorFromName and PresetColorFromName cast the index they find straight to an enum, so
 * inserting, removing or sorting entries changes what a stored name reads as. The array sizes are
 * part of the types declared in the header, so a new entry means changing both places together
 * with the enum. The views point at string literals, so a name taken from a table stays valid for
 * the whole run.
 */
#include "sarvex/drawingml/DrawingMLNames.h"

#include <string>

namespace sarvex::DrawingMLNames {

using V = TTransformValue;
// The second member tells how the number of a transform is to be understood. The hue family is
// mixed: hue and hueOff are angles, while hueMod scales and is therefore a percentage. Entries
// marked None carry no number.
const std::array<TTransformName, 28> ColorTransforms = {{
    {u"tint", V::Percent},     {u"shade", V::Percent},    {u"comp", V::None},        {u"inv", V::None},
    {u"gray", V::None},        {u"alpha", V::Percent},    {u"alphaOff", V::Percent}, {u"alphaMod", V::Percent},
    {u"hue", V::Angle},        {u"hueOff", V::Angle},     {u"hueMod", V::Percent},   {u"sat", V::Percent},
    {u"satOff", V::Percent},   {u"satMod", V::Percent},   {u"lum", V::Percent},      {u"lumOff", V::Percent},
    {u"lumMod", V::Percent},   {u"red", V::Percent},      {u"redOff", V::Percent},   {u"redMod", V::Percent},
    {u"green", V::Percent},    {u"greenOff", V::Percent}, {u"greenMod", V::Percent}, {u"blue", V::Percent},
    {u"blueOff", V::Percent},  {u"blueMod", V::Percent},  {u"gamma", V::None},       {u"invGamma", V::None},
}};

// Light comes before dark in each pair, so lt1 is 0 and dk1 is 1, while accent1 is 4 and folHlink
// is 11. The aliases such as bg1 are left out because ThemeColorFromName resolves them before it
// searches here.
const std::array<std::u16string_view, 12> ThemeColors = {u"lt1",     u"dk1",     u"lt2",     u"dk2",
                                                         u"accent1", u"accent2", u"accent3", u"accent4",
                                                         u"accent5", u"accent6", u"hlink",   u"folHlink"};

// Find refuses an empty name, so a search cannot yield position 0. Name, by contrast, returns the
// empty text for 0 and not the caller's fallback, since 0 lies inside the table.
const std::array<std::u16string_view, 31> SystemColors = {
    u"",          u"3dDkShadow",   u"3dLight",       u"activeBorder",         u"activeCaption",
    u"appWorkspace", u"background", u"btnFace",     u"btnHighlight",         u"btnShadow",
    u"btnText",   u"captionText",  u"gradientActiveCaption", u"gradientInactiveCaption", u"grayText",
    u"highlight", u"highlightText", u"hotLight",    u"inactiveBorder",       u"inactiveCaption",
    u"inactiveCaptionText", u"infoBk", u"infoText", u"menu",                 u"menuBar",
    u"menuHighlight", u"menuText", u"scrollBar",    u"window",               u"windowFrame",
    u"windowText"};

// Only the short spellings dk, lt and med and the spelling "gray" are listed. A plain Find for
// "darkBlue" therefore gives -1, and text from a document has to go through PresetColorFromName.
const std::array<std::u16string_view, 141> PresetColors = {
    u"", u"aliceBlue", u"antiqueWhite", u"aqua", u"aquamarine", u"azure", u"beige", u"bisque", u"black",
    u"blanchedAlmond", u"blue", u"blueViolet", u"brown", u"burlyWood", u"cadetBlue", u"chartreuse", u"chocolate",
    u"coral", u"cornflowerBlue", u"cornsilk", u"crimson", u"cyan", u"deepPink", u"deepSkyBlue", u"dimGray",
    u"dkBlue", u"dkCyan", u"dkGoldenrod", u"dkGray", u"dkGreen", u"dkKhaki", u"dkMagenta", u"dkOliveGreen",
    u"dkOrange", u"dkOrchid", u"dkRed", u"dkSalmon", u"dkSeaGreen", u"dkSlateBlue", u"dkSlateGray", u"dkTurquoise",
    u"dkViolet", u"dodgerBlue", u"firebrick", u"floralWhite", u"forestGreen", u"fuchsia", u"gainsboro", u"ghostWhite",
    u"gold", u"goldenrod", u"gray", u"green", u"greenYellow", u"honeydew", u"hotPink", u"indianRed",
    u"indigo", u"ivory", u"khaki", u"lavender", u"lavenderBlush", u"lawnGreen", u"lemonChiffon", u"lime",
    u"limeGreen", u"linen", u"ltBlue", u"ltCoral", u"ltCyan", u"ltGoldenrodYellow", u"ltGray", u"ltGreen",
    u"ltPink", u"ltSalmon", u"ltSeaGreen", u"ltSkyBlue", u"ltSlateGray", u"ltSteelBlue", u"ltYellow", u"magenta",
    u"maroon", u"medAquamarine", u"medBlue", u"medOrchid", u"medPurple", u"medSeaGreen", u"medSlateBlue",
    u"medSpringGreen", u"medTurquoise", u"medVioletRed", u"midnightBlue", u"mintCream", u"mistyRose", u"moccasin",
    u"navajoWhite", u"navy", u"oldLace", u"olive", u"oliveDrab", u"orange", u"orangeRed", u"orchid",
    u"paleGoldenrod", u"paleGreen", u"paleTurquoise", u"paleVioletRed", u"papayaWhip", u"peachPuff", u"peru",
    u"pink", u"plum", u"powderBlue", u"purple", u"red", u"rosyBrown", u"royalBlue", u"saddleBrown", u"salmon",
    u"sandyBrown", u"seaGreen", u"seaShell", u"sienna", u"silver", u"skyBlue", u"slateBlue", u"slateGray", u"snow",
    u"springGreen", u"steelBlue", u"tan", u"teal", u"thistle", u"tomato", u"turquoise", u"violet", u"wheat",
    u"white", u"whiteSmoke", u"yellow", u"yellowGreen"};

// There is no empty entry in front here: pct5 is position 0, so a caller has to tell "not found"
// (-1) from the first pattern.
const std::array<std::u16string_view, 54> Patterns = {
    u"pct5", u"pct10", u"pct20", u"pct25", u"pct30", u"pct40", u"pct50", u"pct60", u"pct70", u"pct75", u"pct80",
    u"pct90", u"horz", u"vert", u"ltHorz", u"ltVert", u"dkHorz", u"dkVert", u"narHorz", u"narVert", u"dashHorz",
    u"dashVert", u"cross", u"dnDiag", u"upDiag", u"ltDnDiag", u"ltUpDiag", u"dkDnDiag", u"dkUpDiag", u"wdDnDiag",
    u"wdUpDiag", u"dashDnDiag", u"dashUpDiag", u"diagCross", u"smCheck", u"lgCheck", u"smGrid", u"lgGrid",
    u"dotGrid", u"smConfetti", u"lgConfetti", u"horzBrick", u"diagBrick", u"solidDmnd", u"openDmnd", u"dotDmnd",
    u"plaid", u"sphere", u"weave", u"divot", u"shingle", u"wave", u"trellis", u"zigZag"};
const std::array<std::u16string_view, 4> FlipModes = {u"none", u"x", u"y", u"xy"};
// The nine positions run row by row, so index / 3 is the row and index % 3 the column: ctr is 4,
// the middle of both.
const std::array<std::u16string_view, 9> RectAligns = {u"tl", u"t", u"tr", u"l", u"ctr", u"r", u"bl", u"b", u"br"};
const std::array<std::u16string_view, 3> PathShadeTypes = {u"shape", u"circle", u"rect"};
const std::array<std::u16string_view, 2> PenAlignments = {u"ctr", u"in"};
const std::array<std::u16string_view, 3> LineCaps = {u"rnd", u"sq", u"flat"};
const std::array<std::u16string_view, 5> CompoundLineTypes = {u"sng", u"dbl", u"thickThin", u"thinThick", u"tri"};
const std::array<std::u16string_view, 3> LineJoins = {u"bevel", u"miter", u"round"};
const std::array<std::u16string_view, 11> LineDashings = {u"solid", u"sysDash", u"sysDot", u"sysDashDot",
                                                          u"sysDashDotDot", u"dot", u"dash", u"lgDash",
                                                          u"dashDot", u"lgDashDot", u"lgDashDotDot"};
const std::array<std::u16string_view, 6> ArrowStyles = {u"none", u"triangle", u"stealth", u"diamond", u"oval", u"arrow"};
const std::array<std::u16string_view, 3> ArrowSizes = {u"sm", u"med", u"lg"};

// The four aliases have a fixed meaning here, for example bg1 gives lt1. An unknown or empty name
// yields -1 cast to the enum, so check the result before using it as a table index.
TThemeColor ThemeColorFromName(std::u16string_view name) {
  if (name == u"bg1") return TThemeColor::lt1;
  if (name == u"tx1") return TThemeColor::dk1;
  if (name == u"bg2") return TThemeColor::lt2;
  if (name == u"tx2") return TThemeColor::dk2;
  return static_cast<TThemeColor>(Find(ThemeColors, name));
}

// Normalises the spelling step by step and then searches once: "darkSlateGrey" becomes
// "dkSlateGrey", then "dkSlateGray". The comparison is case-sensitive throughout.
TPresetColor PresetColorFromName(std::u16string_view name) {
  std::u16string n(name);
  // Long forms read as their short ones, "Grey" as "Gray".
  static constexpr std::pair<std::u16string_view, std::u16string_view> prefixes[] = {
      {u"dark", u"dk"}, {u"light", u"lt"}, {u"medium", u"med"}};
  // The size test leaves a bare "dark" alone. The loop needs no break, because a shortened name
  // starts with dk, lt or med and so matches none of the later long forms.
  for (const auto& [longForm, shortForm] : prefixes)
    if (n.starts_with(longForm) && n.size() > longForm.size()) n = std::u16string(shortForm) + n.substr(longForm.size());
  // The lower-case whole word needs its own test, since the search below looks for a capital G
  // inside a longer name.
  if (n == u"grey") n = u"gray";
  else if (const auto p = n.find(u"Grey"); p != std::u16string::npos) n.replace(p, 4, u"Gray");
  // Unlike the theme lookup, a failed search ends at 0, the empty name, so the result is usable as
  // an index.
  const int32_t i = Find(PresetColors, n);
  return static_cast<TPresetColor>(i < 0 ? 0 : i);
}

} // namespace sarvex::DrawingMLNames
