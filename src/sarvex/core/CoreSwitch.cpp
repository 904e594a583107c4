/*
 * Looks up fixed words for several parsers: spreadsheet booleans, table reference items, HTML
 * tags, attributes and colours, cell information types and built-in names. Every switch here pairs
 * a constexpr table, sorted by hash, with a one-line function that passes it to FindWord, so no
 * table is built at run time and no state changes between calls. The pairs are independent of each
 * other; a word known to one table still gives 0 in another that lacks it.
 */
#include "sarvex/core/CoreSwitch.h"

namespace sarvex::CoreSwitch {


// The result is a case number, not the meaning of the word: "0" returns Case_0, which is 1, and
// "1" returns 2, while a result of 0 means the word is none of the six. Matching is exact, so
// "TRUE" gives 0 and a caller that accepts any casing must lower-case the word first.
constexpr auto HashToXlsxBooleanTable = Sorted(std::to_array<TSwitchEntry>({
    Entry(u"0", Case_0),
    Entry(u"1", Case_1),
    Entry(u"on", Case_on),
    Entry(u"false", Case_false),
    Entry(u"off", Case_off),
    Entry(u"true", Case_true),
}));
// DistinctHashes compares neighbours only, which is enough because Sorted has put equal hashes
// side by side. FindWord looks at just the first entry with a given hash, so a second word sharing
// it would never be found; the assertion turns that, or a word listed twice, into a build error.
static_assert(DistinctHashes(HashToXlsxBooleanTable));

int32_t HashToXlsxBoolean(std::u16string_view word) { return FindWord(HashToXlsxBooleanTable, word); }

// The leading # belongs to the word, and "#this row" holds a single space; the same text without
// the # gives 0.
constexpr auto HashAnalyzeRefTable = Sorted(std::to_array<TSwitchEntry>({
    Entry(u"#all", Case_all),
    Entry(u"#data", Case_data),
    Entry(u"#headers", Case_headers),
    Entry(u"#this row", Case_this_row),
    Entry(u"#totals", Case_totals),
}));
static_assert(DistinctHashes(HashAnalyzeRefTable));

int32_t HashAnalyzeRef(std::u16string_view word) { return FindWord(HashAnalyzeRefTable, word); }

constexpr auto HashDoFontTable = Sorted(std::to_array<TSwitchEntry>({
    Entry(u"color", Case_color),
    Entry(u"face", Case_face),
    Entry(u"point-size", Case_point_size),
    Entry(u"size", Case_size),
}));
static_assert(DistinctHashes(HashDoFontTable));

int32_t HashDoFont(std::u16string_view word) { return FindWord(HashDoFontTable, word); }

// The slash is part of a closing tag's word but the angle brackets are not: "b" gives 45 and "/b"
// gives 4. Each opening tag has its closing partner here, so a new tag needs two entries and two
// case numbers.
constexpr auto HashGetFontIndexTable = Sorted(std::to_array<TSwitchEntry>({
    Entry(u"b", Case_b),
    Entry(u"big", Case_big),
    Entry(u"em", Case_em),
    Entry(u"font", Case_font),
    Entry(u"h1", Case_h1),
    Entry(u"h2", Case_h2),
    Entry(u"h3", Case_h3),
    Entry(u"h4", Case_h4),
    Entry(u"h5", Case_h5),
    Entry(u"h6", Case_h6),
    Entry(u"i", Case_i),
    Entry(u"s", Case_s),
    Entry(u"small", Case_small),
    Entry(u"strike", Case_strike),
    Entry(u"strong", Case_strong),
    Entry(u"sub", Case_sub),
    Entry(u"sup", Case_sup),
    Entry(u"tt", Case_tt),
    Entry(u"u", Case_u),
    Entry(u"/b", Case_close_b),
    Entry(u"/big", Case_close_big),
    Entry(u"/em", Case_close_em),
    Entry(u"/font", Case_close_font),
    Entry(u"/h1", Case_close_h1),
    Entry(u"/h2", Case_close_h2),
    Entry(u"/h3", Case_close_h3),
    Entry(u"/h4", Case_close_h4),
    Entry(u"/h5", Case_close_h5),
    Entry(u"/h6", Case_close_h6),
    Entry(u"/i", Case_close_i),
    Entry(u"/s", Case_close_s),
    Entry(u"/small", Case_close_small),
    Entry(u"/strike", Case_close_strike),
    Entry(u"/strong", Case_close_strong),
    Entry(u"/sub", Case_close_sub),
    Entry(u"/sup", Case_close_sup),
    Entry(u"/tt", Case_close_tt),
    Entry(u"/u", Case_close_u),
}));
static_assert(DistinctHashes(HashGetFontIndexTable));

int32_t HashGetFontIndex(std::u16string_view word) { return FindWord(HashGetFontIndexTable, word); }

constexpr auto HashGetColorTable = Sorted(std::to_array<TSwitchEntry>({
    Entry(u"aqua", Case_aqua),
    Entry(u"black", Case_black),
    Entry(u"blue", Case_blue),
    Entry(u"fuchsia", Case_fuchsia),
    Entry(u"gray", Case_gray),
    Entry(u"green", Case_green),
    Entry(u"lime", Case_lime),
    Entry(u"maroon", Case_maroon),
    Entry(u"navy", Case_navy),
    Entry(u"olive", Case_olive),
    Entry(u"purple", Case_purple),
    Entry(u"red", Case_red),
    Entry(u"silver", Case_silver),
    Entry(u"teal", Case_teal),
    Entry(u"white", Case_white),
    Entry(u"yellow", Case_yellow),
}));
static_assert(DistinctHashes(HashGetColorTable));

int32_t HashGetColor(std::u16string_view word) { return FindWord(HashGetColorTable, word); }

// "color" gives 0 here although HashDoFont knows it as case 50.
constexpr auto HashEvaluateTable = Sorted(std::to_array<TSwitchEntry>({
    Entry(u"type", Case_type),
    Entry(u"address", Case_address),
    Entry(u"col", Case_col),
    Entry(u"contents", Case_contents),
    Entry(u"prefix", Case_prefix),
    Entry(u"protect", Case_protect),
    Entry(u"row", Case_row),
    Entry(u"width", Case_width),
}));
static_assert(DistinctHashes(HashEvaluateTable));

int32_t HashEvaluate(std::u16string_view word) { return FindWord(HashEvaluateTable, word); }

// Unlike the other tables this one holds mixed-case words, and the prefix counts:
// "_xlnm.Print_Area" gives 39, while "Print_Area" or an all-lower-case spelling gives 0.
constexpr auto HashGetInternalTable = Sorted(std::to_array<TSwitchEntry>({
    Entry(u"_xlnm._FilterDatabase", Case_xlnm__FilterDatabase),
    Entry(u"_xlnm.Auto_Activate", Case_xlnm_Auto_Activate),
    Entry(u"_xlnm.Auto_Close", Case_xlnm_Auto_Close),
    Entry(u"_xlnm.Auto_Deactivate", Case_xlnm_Auto_Deactivate),
    Entry(u"_xlnm.Auto_Open", Case_xlnm_Auto_Open),
    Entry(u"_xlnm.Consolidate_Area", Case_xlnm_Consolidate_Area),
    Entry(u"_xlnm.Criteria", Case_xlnm_Criteria),
    Entry(u"_xlnm.Data_Form", Case_xlnm_Data_Form),
    Entry(u"_xlnm.Database", Case_xlnm_Database),
    Entry(u"_xlnm.Extract", Case_xlnm_Extract),
    Entry(u"_xlnm.Print_Area", Case_xlnm_Print_Area),
    Entry(u"_xlnm.Print_Titles", Case_xlnm_Print_Titles),
    Entry(u"_xlnm.Recorder", Case_xlnm_Recorder),
    Entry(u"_xlnm.Sheet_Title", Case_xlnm_Sheet_Title),
}));
static_assert(DistinctHashes(HashGetInternalTable));

int32_t HashGetInternal(std::u16string_view word) { return FindWord(HashGetInternalTable, word); }

} // namespace sarvex::CoreSwitch
