/*
 * Holds the library's fixed texts and turns codes into messages, exceptions, formula tokens and
 * error literals. Each text table is indexed directly by the numeric value of its enum, so the
 * order of entries is part of the contract with those enums. Error codes run through GetString,
 * which picks the text and fills in the arguments, and then ThrowException, which wraps the result
 * in an exception. The other tables are read through Lookup, which answers an unknown value with
 * an empty view. Everything is constant data, so there is no state to set up and no order of calls
 * to keep.
 */
#include "sarvex/core/VevMessages.h"

#include <array>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/TableText.h"

namespace sarvex {

namespace {

// The catalogue, indexed by code. Code 53 is reserved and has no text.
constexpr auto VevErrTexts = MakeTextList<[] {
  // The position of a text is its code, so a new text goes at the place its enum value demands,
  // and the empty text at 53 must stay or the later ones slip by one. The array takes its size
  // from VevErrCount: surplus texts do not compile, but too few leave empty views at the end
  // without any complaint from the array. The numbers in braces refer to the arguments by
  // position, so the range text expects name, value, lower and upper limit in just the order in
  // which RaiseDate in VevDateTime.cpp passes them.
  return std::array<std::u16string_view, VevErrCount>{
      u"Sarvex: Internal Error.",
      u"Invalid cell value: \"{0}\"",
      u"There is no open file.",
      u"Invalid row index: \"{0}\"",
      u"Invalid column index: \"{0}\"",
      u"Invalid value for parameter \"{0}\": {1} is not on the range {2} - {3}",
      u"Invalid value for parameter \"{0}\": {1} There are no elements in the list.",
      u"Invalid value for parameter \"{0}\": {1} is not a valid value.",
      u"The named range \"{1}\" on the Excel template refers to DataTable \"{0}\" which is not defined. Verify that you added the dataset with SarvexReport.AddTable method.",
      u"Sheet does not exist: \"{0}\"",
      u"Formula too long: \"{0}\"'",
      u"String expected on formula: \"{0}\"",
      u"Unterminated string on formula: \"{0}\"",
      u"Unexpected Identifier: \"{0}\" on formula \"{1}\"",
      u"Unexpected character \"{0}\" at pos {1} on formula: \"{2}\"",
      u"Table \"{0}\" doesn't exist at pos {1} on formula: \"{2}\"",
      u"Table \"{0}\" doesn't exist.\"",
      u"Missing closing parentheses on formula: \"{0}\"",
      u"Missing closing square bracket on formula: \"{0}\"",
      u"Invalid number of parameters to function \"{0}\": Expected between {1} and {2} parameters and found {3}",
      u"Unexpected end of formula: \"{0}\"",
      u"Formula must start with \"=\" or \"{{=\": \"{0}\"'",
      u"Formula can't be evaluated: \"{0}\"",
      u"Filter can't be evaluated: \"{0}\"{1}",
      u"Function not found: \"{0}\" on formula \"{1}\"",
      u"The formula in cell \"{0}\" has a circular reference to itself.",
      u"Invalid Cell: \"{0}\"",
      u"Invalid Cell: \"{0}\". If you are trying to set a named range linked to other file, make sure to create a workspace including all the files first.",
      u"Invalid range: \"{0}\". A valid range is for example A1:A2",
      u"The name defining band \"{0}\" has a negative number of rows or columns. Verify it has absolute references ($A$1:$B$2) instead of relative ($A$1:B2).",
      u"Missing Closing Tag on formula: \"{0}\"",
      u"Missing Arguments on function \"{0}\" ",
      u"Too much arguments on function: \"{0}\"",
      u"The number of arguments on function: \"{0}\" must be a multiple of 2.",
      u"Trying to read after the last record of the table.",
      u"Trying to read before the first record of the table.",
      u"Ranges \"{0}\" and \"{1}\" intersect.",
      u"Ranges \"{0}\" and \"{1}\" are the same, and Sarvex can't determine which one is the master and which one the detail. If you want {0} to be the master, try to define \"{2}\". If you want {1} to be the master, try to define \"{3}\". ",
      u"Function with index {0} is not defined. Verify your localized copy of FunctionNames.resx",
      u"Identifier \"{0}\" is not defined. Verify your localized copy of {1}",
      u"Format \"{0}\" is not defined on the config sheet.",
      u"Format \"{0}\" was already defined the config sheet. You can't define a format twice in the same config sheet.",
      u"Expression \"{0}\" was already defined the config sheet.",
      u"Column \"{0}\" does not exist on table \"{1}\"",
      u"Report Variable \"{0}\" is not defined.",
      u"Dataset \"{0}\" does not have a corresponding field.",
      u"Dataset \"{0}\" is not inside any named range on the worksheet.",
      u"Image is invalid.",
      u"Error trying to create an empty image of dimensions {0} x {1} and PixelFormat \"{2}\". Probably out of memory.",
      u"Error while processing <#include> report \"{0}\": {1}",
      u"Too many nested <#includes>. Probably a file is including itself: \"{0}\"",
      u"Can't find named range \"{0}\"",
      u"Invalid range type on include: \"{1}\". It must be \"__\", \"_\", \"II_\" or \"I_\".",
      u"",
      u"User defined function \"{0}\" is null. Verify that on the code \"SetUserFunction({0}, functionImp)\", functionImp is not null.",
      u"User defined format \"{0}\" is null. Verify that on the code \"SetUserFormat({0}, formatImp)\", formatImp is not null.",
      u"The config sheet, cell \"{1}\", on the Excel template refers to DataTable \"{0}\" which is not defined. Verify that you added the dataset with SarvexReport.AddTable method.",
      u"The expression \"{1}\" on the Excel template refers to DataTable \"{0}\" which is not defined. Verify that the cell with the expression is inside a \"__{0}__\" or similar named range.",
      u"Property \"RecalcMode\" can only be changed before opening any file.",
      u"\"Workbook\" parameter cannot be null for this method.",
      u"Error with the compression engine",
      u"Invalid relationship on cell \"{0}\" on the config sheet. You must specify both tables and fields related.",
      u"Invalid relationship on cell \"{0}\" on the config sheet. \"{1}\" needs to specify 2 and only 2 tables for the relationship.",
      u"Invalid relationship on cell \"{0}\" on the config sheet. \"{1}\" is not a valid field relationship definition.",
      u"Invalid relationship on cell \"{0}\" on the config sheet. Table \"{1}\" does not belong to a Dataset.",
      u"Table \"{0}\" does not exist.",
      u"Field count of master and detail key field must be the same.",
      u"Invalid relationship on cell \"{0}\" on the config sheet. Field relation \"{1}\" must relate 2 and only 2 fields.",
      u"Direct SQL calls on the config sheet should have 2 parameters (Connection and SQL string). \"{0}\" is not a valid parameter list.",
      u"SPLIT calls on the config sheet should have 2 parameters (Table and row count). \"{0}\" is not a valid parameter list.",
      u"Second Parameter on SPLIT calls must be a number bigger than 0 specifying the row count that you want to use to split the dataset. \"{0}\" is not a valid parameter.",
      u"TOP calls on the config sheet should have 2 parameters (Table and row count). \"{0}\" is not a valid parameter list.",
      u"Second Parameter on TOP calls must be a number bigger than 0 specifying the maximum row count that you want in the dataset. \"{0}\" is not a valid parameter.",
      u"ATLEAST calls on the config sheet should have 2 or 3 parameters (Table, row count and optionally a default value). \"{0}\" is not a valid parameter list.",
      u"Second Parameter on ATLEAST calls must be a number bigger than 0 specifying the minimum row count that you want in the dataset. \"{0}\" is not a valid parameter.",
      u"ROW calls on the config sheet should have 1 parameter (Table name). \"{0}\" is not a valid parameter list.",
      u"Parameter on ROWS calls must be a number equal or bigger than 0 specifying the row count that you want in the dataset. \"{0}\" is not a valid parameter.",
      u"COLUMN calls on the config sheet should have 1 parameter (Table name). \"{0}\" is not a valid parameter list.",
      u"JOIN calls on the config sheet should have at least 2 parameters (Tables to join). \"{0}\" is not a valid parameter list.",
      u"UNION calls on the config sheet should have at least 2 parameters (Tables to join). \"{0}\" is not a valid parameter list.",
      u"There is a missing closing parenthesis on DIRECT SQL: \"{0}\".",
      u"There is a missing closing parenthesis on SPLIT command: \"{0}\".",
      u"There is a missing closing parenthesis on TOP command: \"{0}\".",
      u"There is a missing closing parenthesis on ATLEAST command: \"{0}\".",
      u"There is a missing closing parenthesis on ROWS command: \"{0}\".",
      u"There is a missing closing parenthesis on COLUMNS command: \"{0}\".",
      u"There is a missing closing parenthesis on JOIN command: \"{0}\".",
      u"There is a missing closing parenthesis on UNION command: \"{0}\".",
      u"There is a missing closing parenthesis on USER TABLE command: \"{0}\".",
      u"The adapter \"{0}\" mentioned on a DIRECT SQL call cannot be found. Verify that you called SarvexReport.AddConnection();",
      u"The adapter \"{0}\" has not Insert Command defined. Edit the adapter and add any SQL command to it.;",
      u"The SQL \"{0}\" is invalid. For security reasons, it cannot include special characters such as \";\" and it must start with \"SELECT\". If you need to use this command anyway, set SarvexReport.DisableSQLValidation = true before running the report.",
      u"DataSet should not be null.",
      u"Adapter should not be null.",
      u"There is a missing closing parenthesis on Filter: \"{0}\".",
      u"Error reading configuration sheet on row {0}: \"{1}\".",
      u"DISTINCT filter needs a list of fields as parameters.",
      u"SQL parameter cannot be NULL",
      u"Sql parameter \"{0}\" not found. To add an SQL parameter to a report, use SarvexReport.AddSqlParameter().",
      u"End of stream reached with {0} bytes left to read",
      u"Error on formula \"{0}\" Arrays must have the same number of columns on each row.",
      u"Invalid array column length: \"{0}\" Columns on an array must be between 1 and {1}.",
      u"Invalid array row length: \"{0}\" Rows on an array must be between 1 and {1}.",
      u"Invalid error code: \"{0}\".",
      u"The folder \"{0}\" does not contain any file of type \"{1}\".",
      u"The folder with truetype fonts: \"{0}\" does not exist.",
      u"Cannot find the Tiff encoder.",
      u"Invalid image format.",
      u"The value \"{0}\" is not a valid parameter for the <#HTML> tag: The allowed values are: \"<#HTML({1})>\" y \"<#HTML({2})>\"",
      u"The value \"{0}\" is not a valid parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: The allowed values are: \"{1}\", \"{2}\", \"{3}\" or a number indicating the row height or column width.",
      u"The value \"{0}\" is not a valid second parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: It must be a number indicating the adjustment percent.",
      u"The value \"{0}\" is not a valid third parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: It must be a number indicating the absolute adjustment.",
      u"The value \"{0}\" is not a valid fourth or fifth parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: It must be \"{1}\", \"{2}\" or a number indicating the maximum or minimum width or height of the column or row.",
      u"The value \"{0}\" is not a valid parameter for the <#REF> tag: When <#REF> is called with one or three parameters, the first parameter should be a valid named range or a report expression that contains a formula with a reference.",
      u"The value \"{0}\" is not a valid parameter for the <#REF> tag: When <#REF> is called with two parameters, they should be numbers with the relative offsets from the current cell.",
      u"The value \"{0}\" is not a valid parameter for the <#REF> tag: When <#REF> is called with three parameters, the second and third parameter should be \"{1}\" or \"{2}\".",
      u"The value \"{0}\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be a number specifying the adjustment. (use 100 for default)\".",
      u"The value \"{0}\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be a number specifying the adjustment. (use 0 for default)\".",
      u"The value \"{0}\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be \"{1}\" or \"{2}\".",
      u"The value \"{0}\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be \"{1}\", \"{2}\", \"{3}\" or \"{4}\".",
      u"The table \"{0}\" was created with a SPLIT tag, and so it needs to have a direct detail named \"{1}\". Note that there can be only one detail, and it should be a direct child.",
      u"The table \"{0}\" has more than one SPLIT assigned (\"{1}\" and \"{2}\"). There can only be one SPLIT tag per table.",
      u"The template has USER TABLE tags, but the report doesn't have an UserTable event assigned.",
      u"The table \"{0}\" does not support filtering on the config sheet.",
      u"The table \"{0}\" cannot be used with the tag \"{1}\". Table might not support accessing its records in random order.",
      u"The table \"{0}\" cannot be used with the tag \"{1}\" on the config sheet.",
      u"The table \"{0}\" cannot be used in a master-detail relationship.",
      u"The table \"{0}\" cannot be used as source in a Lookup tag.",
      u"Encoding \"{0}\" cannot be used to create a MIME file. Please use UTF-8, ASCII or any other compatible encoding.",
      u"Before exporting a sheet you need to call BeginExport.",
      u"Before printing a sheet you need to call BeginPrint.",
      u"A \"preprocess\" tag cannot be nested.",
      u"The value \"{0}\" is not a valid parameter on <#DEFINED> tag: it must be \"{1}\" or \"{2}\".",
      u"The value \"{0}\" is not a valid parameter on <#DELETE ROW/COL> tag: it must be \"{1}\" or \"{2}\".",
      u"This operation requires UNMANAGED permissions, but Sarvex has been compiled with the \"FULLYMANAGED\" variable enabled. In order to execute this command, recompile Sarvex without defining FULLYMANAGED.",
      u"The name \"{0}\" in the format definition \"{1}\" (config sheet) is not valid. It should be a valid format identifier, like \"Border\" or \"Font\".",
      u"Error in cell {0}: \"{1}\"",
      u"ERROR: {0}",
      u"ERROR: Parameter \"{0}\" is invalid in an include. Must be \"{1}\" or \"{2}\"",
      u"ERROR: Parameter \"{0}\" is invalid in an include. Must be \"{1}\", \"{2} or {3}\"",
      u"The value \"{0}\" is not a valid parameter for tag <#AUTO PAGE BREAKS>: It must be a number between 0 and 100 indicating the minimum percent of the page that must be used in order to add an automatic page break.",
      u"The value \"{0}\" is not a valid parameter for tag <#AUTO PAGE BREAKS>: It must be a number between 50 and 100 indicating the percent of the page that will be used as real size when calculating the page breaks.",
      u"Parameter \"{0}\" es invalid for tag <#IMGPOS>: Must be empty, \"{1}\", \"{2}\" or \"{3}\".",
      u"Parameter \"{0}\" es invalid for tag <#IMGFIT>: Must be empty or \"{1}\".",
      u"Cannot add ExcelFile \"{0}\" to the Workspace, because the workspace already contains a reference to it. ExcelFile references in a workspace must be unique.",
      u"First parameter for tag <#Aggregate> is invalid. It is \"{0}\" and should be \"Max\", \"Min\", \"Sum\" or \"Avg\".",
      u"Filter \"{0}\" in tag <#Aggregate> is invalid. It must return a boolean value.",
      u"Filter \"{0}\" is invalid. It must return a boolean value.",
      u"Can't find font \"{0}\". We will use font \"{1}\" as a substitute font.",
      u"Font \"{0}\" doesn't contain character \"{1}\" (\"{2}\") so it will display as an empty square. Try to use other font to get the real character, or set a suitable \"FallbackFont\".",
      u"Font \"{0}\" has been replaced by \"{1}\" in the characters it doesn't contain.",
      u"Font \"{0}\" doesn't contain an specific font definition for {1}. Sarvex will try to fake {1}, but it will not look as good as a dedicated font, and it will not work with fonts embedded.",
      u"The requested font (\"{0}\" size=\"{1}\" style=\"{2}\") cannot be created. Error is: \"{3}\"",
      u"The name cannot be empty.",
      u"The name cannot have more than {0} characters.",
      u"Style \"{0}\" doesn't exist.",
      u"Named style \"{0}\" already exists.",
      u"Style \"{0}\" is a built-in style and can't be renamed.",
      u"Style \"{0}\" is a built-in style and can't be deleted.",
      u"Style formats cannot be added with AddFormat. If you want to create a style, use SetStyle instead. If you want to format a cell, set TVevFormat.IsStyle = false  and TVevFormat.Parent = \"This Style\" before calling AddFormat.",
      u"You can't replace a style format by a cell format or viceversa. When changing XF formats, you need to replace them with formats of the same type.",
      u"Cannot read property \"{0}\". The class contains a color of type \"{1}\" and the property \"{0}\" is only valid when ColorType is of kind \"{2}\".",
      u"The value \"{1}\" is invalid for TExcelColor.{0}. It must be between \"{2}\" and \"{3}\".",
      u"The value is invalid for TExcelColor.{0}. It must be a member of the enumeration, and not be \"None\".",
      u"String constant \"{0} in formula \"{1}\" is too long. (max 255 chars)",
      u"A cell in this file has a border style defined, but not a border color. This would make Excel crash when loading this file. If you are setting a border style with TVevBorders.Style, make sure you set a border color too with TVevBorders.Color.",
      u"You can't use a themed color to define a theme color.",
      u"The parameter \"{0}\" cannot be null.",
      u"The parameter \"{0}\" cannot be null or empty.",
      u"The range name \"{0}\" already exists.",
      u"The range name \"{0}\" contains invalid characters. It must contain only letters, numbers and spaces and must begin with a letter. It can't be a valid cell reference either.",
      u"Enum is not defined.",
      u"Error in detail table \"{0}\" Can't find the master.",
      u"Error in table \"{0}\". Expression \"{1}\" is not a valid sort string.",
      u"\"Lookup\" tag key names can't be empty.",
      u"Error in Lookup tag. Key values and key names must have the same number of elements.",
      u"Table \"{0}\" doesn't support filters. To support them it must implement a \"Where(string)\" method.",
      u"The count of records in a table is different from the actual number of records on it. This means that someone else has inserted or deleted records while this report was running. To avoid this issue, make sure you run the report with isolation level = SNAPSHOT.",
      u"Format on date \"{0}\" in filter \"{1}\" is invalid. Format must be \"{2}\".",
      u"Invalid xlsx file.",
      u"File doesn't have a valid content-type",
      u"Invalid zip file.",
      u"Compression mode not supported.",
      u"Trying to read after the end of the stream.",
      u"Invalid local header in the zip file.",
      u"File name for the file inside zip is too long.",
      u"Invalid Index.",
      u"Can't read from a compression stream.",
      u"Can't seek in a compression stream.",
      u"You must specify a folder to compress.",
      u"Incompatible Types: Value is of type {0} and should be of type {1}.",
      u"There are no pages to print. Verify that the print range is valid.",
      u"Error trying to embed font \"{0}\" in the document. Font licensing doesn't allow embedding.",
      u"Conditional format can't be null.",
      u"Value type is invalid for ShapeOption \"{0}\".",
      u"The XML that defines a ShapeGeom must begin with \"shapeGeom\" and it starts with \"{0}\".",
      u"The first element in a ShapeGeom must be \"prstGeom\" or \"custGeom\" and it is \"{0}\".",
      u"The column \"{0}\" in formula \"{1}\" doesn't exist.",
      u"A table style name cannot be empty.",
      u"The table style name \"{0}\" does not exist in the workbook.",
      u"The table style name \"{0}\" already not exist in the workbook.",
      u"Strict xlsx files don't support macros. You must save the file as xlsx (not xlsm), or set ExcelFile.StrictXml = false.",
  };
}>();

// Read through Lookup by the value of VevMessage, 0 for "Custom" up to 3 for "PM". The size is
// written out, so a fifth text needs the 4 raised as well; an enum value without a text gives an
// empty view.
constexpr std::array<std::u16string_view, 4> VevMessageTexts{u"Custom", u"Series", u"AM", u"PM"};

// Indexed by the value of CondFmtError, with 0 standing for success. The iconset text, entry 10,
// is written as two adjacent literals that the language joins into one; a comma between them would
// make 15 entries for an array of 14 and stop the build.
constexpr auto CondFmtErrorTexts = MakeTextList<[] {
  return std::array<std::u16string_view, 14>{
      u"No error was found.",
      u"There are no ranges.",
      u"There are no rules.",
      u"One range has a Top less than 0;",
      u"One range has bottom bigger than the maximum rows allowed in a sheet.",
      u"One range has the top bigger than the bottom.",
      u"One range has a Left less than 0;",
      u"One range has right bigger than the maximum columns allowed in a sheet.",
      u"One range has the left bigger than the right.",
      u"Priority must be bigger than 0.",
      u"An iconset must have a list of values with a count of the number of icons -1. So if the iconset has 3 "
      u"icons, the values must be 2.",
      u"You can't specify an iconset of none. An iconset of none can only be used in custom icons.",
      u"A color scale must have at least 2 values.",
      u"The number of colors in the color scale must be the same as the number of values.",
  };
}>();

// Indexed by the value of TFormulaToken. Several tokens share a text: the comma stands at 5, 6, 7
// and 14, the equals sign at 3 and 31, and the square brackets at 19 and 20 and again at 37 and
// 38. Going from token to text is therefore well defined, but a text alone does not tell which
// token it was; that depends on where it occurs in the formula.
constexpr auto FormulaTokenTexts = MakeTextList<[] {
  return std::array<std::u16string_view, FormulaTokenCount>{
      u"#", u"TRUE", u"FALSE", u"=",  u".",  u",",  u",",  u",",  u" ",  u"{",     u"}", u"(", u")",
      u";", u",",    u"$",     u":",  u"'",  u"!",  u"[",  u"]",  u"TABLE", u"+", u"-", u"*", u"/",
      u"^", u"%",    u"&",     u"<",  u"<=", u"=",  u">=", u">",  u"<>", u"R",     u"C", u"[", u"]",
  };
}>();

// One more than the highest error value, 43, so that each error value can index the table
// directly. A literal with a higher value needs this raised first.
constexpr int32_t ErrorLiteralCount = 44;

// Builds a sparse table in which the index is the error value itself and 36 of the 44 slots stay
// empty. An empty slot is how TVevFormulaErrorValueRTTI recognises a number that is no error
// value, so nothing else may be stored there.
constexpr std::array<std::u16string_view, ErrorLiteralCount> MakeErrorTexts() {
  // The braces value-initialise the array, which makes each slot an empty view before the eight
  // literals are set; a constexpr function also needs this in language modes that forbid
  // uninitialised variables.
  std::array<std::u16string_view, ErrorLiteralCount> t{};
  t[0] = u"#NULL!";
  t[7] = u"#DIV/0!";
  t[15] = u"#VALUE!";
  t[23] = u"#REF!";
  t[29] = u"#NAME?";
  t[36] = u"#NUM!";
  t[42] = u"#N/A";
  t[43] = u"#GETTING_DATA";
  return t;
}
// Evaluated at compile time. The views point at string literals, which live as long as the
// program, so a view handed out by ErrString or TVevFormulaErrorValueMap can be kept without
// copying.
constexpr auto ErrorTexts = MakeErrorTexts();

// The order in which literals are matched when text is read back.
constexpr std::array<TVevFormulaErrorValue, 8> ErrorMatchOrder{
    TVevFormulaErrorValue::ErrDiv0, TVevFormulaErrorValue::ErrNA,    TVevFormulaErrorValue::ErrName,
    TVevFormulaErrorValue::ErrNull, TVevFormulaErrorValue::ErrNum,   TVevFormulaErrorValue::ErrRef,
    TVevFormulaErrorValue::ErrValue, TVevFormulaErrorValue::ErrGettingData,
};

// Shared bounds-checked read for the tables whose callers accept an empty answer. VevErrTexts does
// not go through here, because an unknown error code has to produce a readable message instead of
// nothing.
template <class TTable, class TEnum>
std::u16string_view Lookup(const TTable& table, TEnum value) {
  // Widening to a signed 64-bit number keeps a negative value negative, so the test below catches
  // it before the cast to size_t could turn it into a huge index. With the 44 error slots, 43 is
  // read, while 44 and -1 both give an empty view.
  const auto i = static_cast<int64_t>(value);
  return i >= 0 && i < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(i)] : std::u16string_view();
}

} // namespace

// Lets callers write the arguments in braces. The array behind an initializer list lives until the
// caller's full expression ends, which covers this call, and the result is a string of its own, so
// passing pointer and count is enough.
std::u16string TVevMessages::GetString(VevErr code, std::initializer_list<TFormatArg> args) {
  return GetString(code, TFormatArgs(args.begin(), args.size()));
}

std::u16string TVevMessages::GetString(VevErr code, TFormatArgs args) {
  const auto i = static_cast<int32_t>(code);
  // A code outside the catalogue falls back to entry 0, the internal-error text, so a bad code
  // still yields a message. A valid code whose entry is empty, such as 53, is not replaced and
  // gives an empty string.
  const std::u16string_view text = i >= 0 && i < VevErrCount ? VevErrTexts[static_cast<size_t>(i)] : VevErrTexts[0];
  // Without arguments the text is returned as it stands and never reaches StringFormat.
  // Placeholders such as {0} and doubled braces then show up literally, so a code whose text has
  // placeholders should be given its arguments.
  if (args.empty()) return std::u16string(text);
  return StringFormat(text, args);
}

// Returns a view into the table and takes no arguments, since these texts have no placeholders.
std::u16string_view TVevMessages::GetString(VevMessage value) { return Lookup(VevMessageTexts, value); }

// An unknown value gives an empty view here, not a fallback text as the VevErr overload does.
std::u16string_view TVevMessages::GetString(CondFmtError value) { return Lookup(CondFmtErrorTexts, value); }

// Hands the braced arguments on to the overload below; they stay alive during the throw
// expression, and the exception is given finished text, not the arguments.
void TVevMessages::ThrowException(VevErr code, std::initializer_list<TFormatArg> args) {
  ThrowException(code, TFormatArgs(args.begin(), args.size()));
}

void TVevMessages::ThrowException(VevErr code, TFormatArgs args) {
  // The text is completed before the exception object exists, so an error raised while formatting
  // would leave in place of this one. The code is passed along with the text, which spares a
  // handler from having to compare message strings.
  throw ESarvexCoreException(GetString(code, args), code);
}

// Throws whatever the value is, even 0, whose text says that no error was found, so the caller has
// to test for success first. Unlike the VevErr overloads it throws ESarvexException and passes no
// code, just the text.
void TVevMessages::ThrowException(CondFmtError value) {
  throw ESarvexException(std::u16string(GetString(value)));
}

bool TVevFormulaErrorValueRTTI(uint8_t value) {
  // The range test must come first, because indexing the array is unchecked and a byte can go up
  // to 255. True for 0, 7, 15, 23, 29, 36, 42 and 43; a number in a gap, such as 8, passes the
  // range test but finds an empty text.
  return value < ErrorLiteralCount && !ErrorTexts[value].empty();
}

std::u16string_view TVevFormulaErrorValueMap(uint8_t value) {
  // Gives an empty view both for a gap such as 8 and for a byte beyond the table such as 200, so
  // an empty result means that the byte is no error value.
  return value < ErrorLiteralCount ? ErrorTexts[value] : std::u16string_view();
}

TVevFormulaErrorValue TVevFormulaErrorValueFromByte(uint8_t value) {
  // The check keeps the cast from producing an enum value that has no literal. Byte 7 comes back
  // as its own error value, while 8 and 200 both become ErrNA; a caller that must tell a real
  // ErrNA from a replaced byte has to ask TVevFormulaErrorValueRTTI beforehand.
  return TVevFormulaErrorValueRTTI(value) ? static_cast<TVevFormulaErrorValue>(value) : TVevFormulaErrorValue::ErrNA;
}

// The view is empty for a token value outside the table, and TokenChar relies on that.
std::u16string_view TFormulaMessages::TokenString(TFormulaToken token) { return Lookup(FormulaTokenTexts, token); }

char16_t TFormulaMessages::TokenChar(TFormulaToken token) {
  const std::u16string_view text = TokenString(token);
  // Gives just the first character, so "<=" and "<>" both come out as "<" and "TRUE" as "T"; use
  // TokenString for tokens longer than one character. The test for empty text is needed because
  // reading element 0 of an empty view is undefined, and the null character marks that case.
  return text.empty() ? u'\0' : text[0];
}

// Takes a plain number, so values in the gaps or out of range can be passed: 7 gives "#DIV/0!",
// while 8 and 44 give an empty view.
std::u16string_view TFormulaMessages::ErrString(int32_t errorValue) { return Lookup(ErrorTexts, errorValue); }

// Matches the whole text exactly, case included, so "#n/a" or a literal with a trailing space is
// not recognised. What happens then is up to raiseIfInvalid: an exception that quotes the text, or
// ErrNA.
TVevFormulaErrorValue TFormulaMessages::StringToErrCode(std::u16string_view text, bool raiseIfInvalid) {
  // Walks the eight real error values instead of all 44 slots. The empty slots would otherwise
  // compare equal to an empty input and return a value that is no error.
  for (const TVevFormulaErrorValue v : ErrorMatchOrder)
    if (ErrString(v) == text) return v;
  if (raiseIfInvalid) TVevMessages::ThrowException(VevErr::InvalidErrorCode, {text});
  // Reached just when the caller asked for no exception, since ThrowException does not return. The
  // result is then the same as for "#N/A" itself, so such a caller cannot tell the two apart.
  return TVevFormulaErrorValue::ErrNA;
}

// The counterpart of StringToFloat. Both pass 0 as the other argument of Convert, here in first
// place and there in second; change the two together, so that numbers are written and read back
// under the same setting.
std::u16string TFormulaMessages::FloatToString(double number) { return Convert::ToString(0, number); }

double TFormulaMessages::StringToFloat(std::u16string_view text) { return Convert::ToDouble(text, 0); }

} // namespace sarvex
