/*
 * Pins the wording of the message catalogue, the exceptions built from it, and the token and error
 * texts used in formulas. Three text sources are kept apart by their enum types: VevErr errors
 * carry a code and arguments, while VevMessage words and CondFmtError texts are fetched plainly.
 * Expected texts are written out in full, so a changed word, a missing quote or a renumbered code
 * fails at its own row. Later tests walk whole numeric ranges, including values just outside, to
 * show that unknown numbers give a defined result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/core/VevMessages.h"

using namespace sarvex;

namespace {

// Pairs a message number with its finished text. The five arguments look different from one
// another, so a text with swapped placeholders fails: code 8 prints 11 before x0, which proves
// that it names argument 1 ahead of argument 0. Texts that use fewer arguments ignore the rest, as
// code 2 does, and code 53 stays empty whatever is passed. The comparison is to the letter, so
// spacing, quotes and punctuation count.
struct TCatalogueCase {
  // Kept as a plain number rather than an enum name, so the row also fixes the numeric value of
  // the code.
  int32_t Code;
  std::u16string_view Text; // formatted with the arguments "x0", 11, "x2", "x3", "x4"
};

// Every message of the catalogue, formatted with a text, an integer and three more texts.
const TCatalogueCase CatalogueCases[] = {
    {0, u"Sarvex: Internal Error."},
    {1, u"Invalid cell value: \"x0\""},
    {2, u"There is no open file."},
    {3, u"Invalid row index: \"x0\""},
    {4, u"Invalid column index: \"x0\""},
    {5, u"Invalid value for parameter \"x0\": 11 is not on the range x2 - x3"},
    {6, u"Invalid value for parameter \"x0\": 11 There are no elements in the list."},
    {7, u"Invalid value for parameter \"x0\": 11 is not a valid value."},
    {8, u"The named range \"11\" on the Excel template refers to DataTable \"x0\" which is not defined. Verify that you added the dataset with SarvexReport.AddTable method."},
    {9, u"Sheet does not exist: \"x0\""},
    {10, u"Formula too long: \"x0\"'"},
    {11, u"String expected on formula: \"x0\""},
    {12, u"Unterminated string on formula: \"x0\""},
    {13, u"Unexpected Identifier: \"x0\" on formula \"11\""},
    {14, u"Unexpected character \"x0\" at pos 11 on formula: \"x2\""},
    {15, u"Table \"x0\" doesn't exist at pos 11 on formula: \"x2\""},
    {16, u"Table \"x0\" doesn't exist.\""},
    {17, u"Missing closing parentheses on formula: \"x0\""},
    {18, u"Missing closing square bracket on formula: \"x0\""},
    {19, u"Invalid number of parameters to function \"x0\": Expected between 11 and x2 parameters and found x3"},
    {20, u"Unexpected end of formula: \"x0\""},
    {21, u"Formula must start with \"=\" or \"{=\": \"x0\"'"},
    {22, u"Formula can't be evaluated: \"x0\""},
    {23, u"Filter can't be evaluated: \"x0\"11"},
    {24, u"Function not found: \"x0\" on formula \"11\""},
    {25, u"The formula in cell \"x0\" has a circular reference to itself."},
    {26, u"Invalid Cell: \"x0\""},
    {27, u"Invalid Cell: \"x0\". If you are trying to set a named range linked to other file, make sure to create a workspace including all the files first."},
    {28, u"Invalid range: \"x0\". A valid range is for example A1:A2"},
    {29, u"The name defining band \"x0\" has a negative number of rows or columns. Verify it has absolute references ($A$1:$B$2) instead of relative ($A$1:B2)."},
    {30, u"Missing Closing Tag on formula: \"x0\""},
    {31, u"Missing Arguments on function \"x0\" "},
    {32, u"Too much arguments on function: \"x0\""},
    {33, u"The number of arguments on function: \"x0\" must be a multiple of 2."},
    {34, u"Trying to read after the last record of the table."},
    {35, u"Trying to read before the first record of the table."},
    {36, u"Ranges \"x0\" and \"11\" intersect."},
    {37, u"Ranges \"x0\" and \"11\" are the same, and Sarvex can't determine which one is the master and which one the detail. If you want x0 to be the master, try to define \"x2\". If you want 11 to be the master, try to define \"x3\". "},
    {38, u"Function with index x0 is not defined. Verify your localized copy of FunctionNames.resx"},
    {39, u"Identifier \"x0\" is not defined. Verify your localized copy of 11"},
    {40, u"Format \"x0\" is not defined on the config sheet."},
    {41, u"Format \"x0\" was already defined the config sheet. You can't define a format twice in the same config sheet."},
    {42, u"Expression \"x0\" was already defined the config sheet."},
    {43, u"Column \"x0\" does not exist on table \"11\""},
    {44, u"Report Variable \"x0\" is not defined."},
    {45, u"Dataset \"x0\" does not have a corresponding field."},
    {46, u"Dataset \"x0\" is not inside any named range on the worksheet."},
    {47, u"Image is invalid."},
    {48, u"Error trying to create an empty image of dimensions x0 x 11 and PixelFormat \"x2\". Probably out of memory."},
    {49, u"Error while processing <#include> report \"x0\": 11"},
    {50, u"Too many nested <#includes>. Probably a file is including itself: \"x0\""},
    {51, u"Can't find named range \"x0\""},
    {52, u"Invalid range type on include: \"11\". It must be \"__\", \"_\", \"II_\" or \"I_\"."},
    {53, u""},
    {54, u"User defined function \"x0\" is null. Verify that on the code \"SetUserFunction(x0, functionImp)\", functionImp is not null."},
    {55, u"User defined format \"x0\" is null. Verify that on the code \"SetUserFormat(x0, formatImp)\", formatImp is not null."},
    {56, u"The config sheet, cell \"11\", on the Excel template refers to DataTable \"x0\" which is not defined. Verify that you added the dataset with SarvexReport.AddTable method."},
    {57, u"The expression \"11\" on the Excel template refers to DataTable \"x0\" which is not defined. Verify that the cell with the expression is inside a \"__x0__\" or similar named range."},
    {58, u"Property \"RecalcMode\" can only be changed before opening any file."},
    {59, u"\"Workbook\" parameter cannot be null for this method."},
    {60, u"Error with the compression engine"},
    {61, u"Invalid relationship on cell \"x0\" on the config sheet. You must specify both tables and fields related."},
    {62, u"Invalid relationship on cell \"x0\" on the config sheet. \"11\" needs to specify 2 and only 2 tables for the relationship."},
    {63, u"Invalid relationship on cell \"x0\" on the config sheet. \"11\" is not a valid field relationship definition."},
    {64, u"Invalid relationship on cell \"x0\" on the config sheet. Table \"11\" does not belong to a Dataset."},
    {65, u"Table \"x0\" does not exist."},
    {66, u"Field count of master and detail key field must be the same."},
    {67, u"Invalid relationship on cell \"x0\" on the config sheet. Field relation \"11\" must relate 2 and only 2 fields."},
    {68, u"Direct SQL calls on the config sheet should have 2 parameters (Connection and SQL string). \"x0\" is not a valid parameter list."},
    {69, u"SPLIT calls on the config sheet should have 2 parameters (Table and row count). \"x0\" is not a valid parameter list."},
    {70, u"Second Parameter on SPLIT calls must be a number bigger than 0 specifying the row count that you want to use to split the dataset. \"x0\" is not a valid parameter."},
    {71, u"TOP calls on the config sheet should have 2 parameters (Table and row count). \"x0\" is not a valid parameter list."},
    {72, u"Second Parameter on TOP calls must be a number bigger than 0 specifying the maximum row count that you want in the dataset. \"x0\" is not a valid parameter."},
    {73, u"ATLEAST calls on the config sheet should have 2 or 3 parameters (Table, row count and optionally a default value). \"x0\" is not a valid parameter list."},
    {74, u"Second Parameter on ATLEAST calls must be a number bigger than 0 specifying the minimum row count that you want in the dataset. \"x0\" is not a valid parameter."},
    {75, u"ROW calls on the config sheet should have 1 parameter (Table name). \"x0\" is not a valid parameter list."},
    {76, u"Parameter on ROWS calls must be a number equal or bigger than 0 specifying the row count that you want in the dataset. \"x0\" is not a valid parameter."},
    {77, u"COLUMN calls on the config sheet should have 1 parameter (Table name). \"x0\" is not a valid parameter list."},
    {78, u"JOIN calls on the config sheet should have at least 2 parameters (Tables to join). \"x0\" is not a valid parameter list."},
    {79, u"UNION calls on the config sheet should have at least 2 parameters (Tables to join). \"x0\" is not a valid parameter list."},
    {80, u"There is a missing closing parenthesis on DIRECT SQL: \"x0\"."},
    {81, u"There is a missing closing parenthesis on SPLIT command: \"x0\"."},
    {82, u"There is a missing closing parenthesis on TOP command: \"x0\"."},
    {83, u"There is a missing closing parenthesis on ATLEAST command: \"x0\"."},
    {84, u"There is a missing closing parenthesis on ROWS command: \"x0\"."},
    {85, u"There is a missing closing parenthesis on COLUMNS command: \"x0\"."},
    {86, u"There is a missing closing parenthesis on JOIN command: \"x0\"."},
    {87, u"There is a missing closing parenthesis on UNION command: \"x0\"."},
    {88, u"There is a missing closing parenthesis on USER TABLE command: \"x0\"."},
    {89, u"The adapter \"x0\" mentioned on a DIRECT SQL call cannot be found. Verify that you called SarvexReport.AddConnection();"},
    {90, u"The adapter \"x0\" has not Insert Command defined. Edit the adapter and add any SQL command to it.;"},
    {91, u"The SQL \"x0\" is invalid. For security reasons, it cannot include special characters such as \";\" and it must start with \"SELECT\". If you need to use this command anyway, set SarvexReport.DisableSQLValidation = true before running the report."},
    {92, u"DataSet should not be null."},
    {93, u"Adapter should not be null."},
    {94, u"There is a missing closing parenthesis on Filter: \"x0\"."},
    {95, u"Error reading configuration sheet on row x0: \"11\"."},
    {96, u"DISTINCT filter needs a list of fields as parameters."},
    {97, u"SQL parameter cannot be NULL"},
    {98, u"Sql parameter \"x0\" not found. To add an SQL parameter to a report, use SarvexReport.AddSqlParameter()."},
    {99, u"End of stream reached with x0 bytes left to read"},
    {100, u"Error on formula \"x0\" Arrays must have the same number of columns on each row."},
    {101, u"Invalid array column length: \"x0\" Columns on an array must be between 1 and 11."},
    {102, u"Invalid array row length: \"x0\" Rows on an array must be between 1 and 11."},
    {103, u"Invalid error code: \"x0\"."},
    {104, u"The folder \"x0\" does not contain any file of type \"11\"."},
    {105, u"The folder with truetype fonts: \"x0\" does not exist."},
    {106, u"Cannot find the Tiff encoder."},
    {107, u"Invalid image format."},
    {108, u"The value \"x0\" is not a valid parameter for the <#HTML> tag: The allowed values are: \"<#HTML(11)>\" y \"<#HTML(x2)>\""},
    {109, u"The value \"x0\" is not a valid parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: The allowed values are: \"11\", \"x2\", \"x3\" or a number indicating the row height or column width."},
    {110, u"The value \"x0\" is not a valid second parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: It must be a number indicating the adjustment percent."},
    {111, u"The value \"x0\" is not a valid third parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: It must be a number indicating the absolute adjustment."},
    {112, u"The value \"x0\" is not a valid fourth or fifth parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: It must be \"11\", \"x2\" or a number indicating the maximum or minimum width or height of the column or row."},
    {113, u"The value \"x0\" is not a valid parameter for the <#REF> tag: When <#REF> is called with one or three parameters, the first parameter should be a valid named range or a report expression that contains a formula with a reference."},
    {114, u"The value \"x0\" is not a valid parameter for the <#REF> tag: When <#REF> is called with two parameters, they should be numbers with the relative offsets from the current cell."},
    {115, u"The value \"x0\" is not a valid parameter for the <#REF> tag: When <#REF> is called with three parameters, the second and third parameter should be \"11\" or \"x2\"."},
    {116, u"The value \"x0\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be a number specifying the adjustment. (use 100 for default)\"."},
    {117, u"The value \"x0\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be a number specifying the adjustment. (use 0 for default)\"."},
    {118, u"The value \"x0\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be \"11\" or \"x2\"."},
    {119, u"The value \"x0\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be \"11\", \"x2\", \"x3\" or \"x4\"."},
    {120, u"The table \"x0\" was created with a SPLIT tag, and so it needs to have a direct detail named \"11\". Note that there can be only one detail, and it should be a direct child."},
    {121, u"The table \"x0\" has more than one SPLIT assigned (\"11\" and \"x2\"). There can only be one SPLIT tag per table."},
    {122, u"The template has USER TABLE tags, but the report doesn't have an UserTable event assigned."},
    {123, u"The table \"x0\" does not support filtering on the config sheet."},
    {124, u"The table \"x0\" cannot be used with the tag \"11\". Table might not support accessing its records in random order."},
    {125, u"The table \"x0\" cannot be used with the tag \"11\" on the config sheet."},
    {126, u"The table \"x0\" cannot be used in a master-detail relationship."},
    {127, u"The table \"x0\" cannot be used as source in a Lookup tag."},
    {128, u"Encoding \"x0\" cannot be used to create a MIME file. Please use UTF-8, ASCII or any other compatible encoding."},
    {129, u"Before exporting a sheet you need to call BeginExport."},
    {130, u"Before printing a sheet you need to call BeginPrint."},
    {131, u"A \"preprocess\" tag cannot be nested."},
    {132, u"The value \"x0\" is not a valid parameter on <#DEFINED> tag: it must be \"11\" or \"x2\"."},
    {133, u"The value \"x0\" is not a valid parameter on <#DELETE ROW/COL> tag: it must be \"11\" or \"x2\"."},
    {134, u"This operation requires UNMANAGED permissions, but Sarvex has been compiled with the \"FULLYMANAGED\" variable enabled. In order to execute this command, recompile Sarvex without defining FULLYMANAGED."},
    {135, u"The name \"x0\" in the format definition \"11\" (config sheet) is not valid. It should be a valid format identifier, like \"Border\" or \"Font\"."},
    {136, u"Error in cell x0: \"11\""},
    {137, u"ERROR: x0"},
    {138, u"ERROR: Parameter \"x0\" is invalid in an include. Must be \"11\" or \"x2\""},
    {139, u"ERROR: Parameter \"x0\" is invalid in an include. Must be \"11\", \"x2 or x3\""},
    {140, u"The value \"x0\" is not a valid parameter for tag <#AUTO PAGE BREAKS>: It must be a number between 0 and 100 indicating the minimum percent of the page that must be used in order to add an automatic page break."},
    {141, u"The value \"x0\" is not a valid parameter for tag <#AUTO PAGE BREAKS>: It must be a number between 50 and 100 indicating the percent of the page that will be used as real size when calculating the page breaks."},
    {142, u"Parameter \"x0\" es invalid for tag <#IMGPOS>: Must be empty, \"11\", \"x2\" or \"x3\"."},
    {143, u"Parameter \"x0\" es invalid for tag <#IMGFIT>: Must be empty or \"11\"."},
    {144, u"Cannot add ExcelFile \"x0\" to the Workspace, because the workspace already contains a reference to it. ExcelFile references in a workspace must be unique."},
    {145, u"First parameter for tag <#Aggregate> is invalid. It is \"x0\" and should be \"Max\", \"Min\", \"Sum\" or \"Avg\"."},
    {146, u"Filter \"x0\" in tag <#Aggregate> is invalid. It must return a boolean value."},
    {147, u"Filter \"x0\" is invalid. It must return a boolean value."},
    {148, u"Can't find font \"x0\". We will use font \"11\" as a substitute font."},
    {149, u"Font \"x0\" doesn't contain character \"11\" (\"x2\") so it will display as an empty square. Try to use other font to get the real character, or set a suitable \"FallbackFont\"."},
    {150, u"Font \"x0\" has been replaced by \"11\" in the characters it doesn't contain."},
    {151, u"Font \"x0\" doesn't contain an specific font definition for 11. Sarvex will try to fake 11, but it will not look as good as a dedicated font, and it will not work with fonts embedded."},
    {152, u"The requested font (\"x0\" size=\"11\" style=\"x2\") cannot be created. Error is: \"x3\""},
    {153, u"The name cannot be empty."},
    {154, u"The name cannot have more than x0 characters."},
    {155, u"Style \"x0\" doesn't exist."},
    {156, u"Named style \"x0\" already exists."},
    {157, u"Style \"x0\" is a built-in style and can't be renamed."},
    {158, u"Style \"x0\" is a built-in style and can't be deleted."},
    {159, u"Style formats cannot be added with AddFormat. If you want to create a style, use SetStyle instead. If you want to format a cell, set TVevFormat.IsStyle = false  and TVevFormat.Parent = \"This Style\" before calling AddFormat."},
    {160, u"You can't replace a style format by a cell format or viceversa. When changing XF formats, you need to replace them with formats of the same type."},
    {161, u"Cannot read property \"x0\". The class contains a color of type \"11\" and the property \"x0\" is only valid when ColorType is of kind \"x2\"."},
    {162, u"The value \"11\" is invalid for TExcelColor.x0. It must be between \"x2\" and \"x3\"."},
    {163, u"The value is invalid for TExcelColor.x0. It must be a member of the enumeration, and not be \"None\"."},
    {164, u"String constant \"x0 in formula \"11\" is too long. (max 255 chars)"},
    {165, u"A cell in this file has a border style defined, but not a border color. This would make Excel crash when loading this file. If you are setting a border style with TVevBorders.Style, make sure you set a border color too with TVevBorders.Color."},
    {166, u"You can't use a themed color to define a theme color."},
    {167, u"The parameter \"x0\" cannot be null."},
    {168, u"The parameter \"x0\" cannot be null or empty."},
    {169, u"The range name \"x0\" already exists."},
    {170, u"The range name \"x0\" contains invalid characters. It must contain only letters, numbers and spaces and must begin with a letter. It can't be a valid cell reference either."},
    {171, u"Enum is not defined."},
    {172, u"Error in detail table \"x0\" Can't find the master."},
    {173, u"Error in table \"x0\". Expression \"11\" is not a valid sort string."},
    {174, u"\"Lookup\" tag key names can't be empty."},
    {175, u"Error in Lookup tag. Key values and key names must have the same number of elements."},
    {176, u"Table \"x0\" doesn't support filters. To support them it must implement a \"Where(string)\" method."},
    {177, u"The count of records in a table is different from the actual number of records on it. This means that someone else has inserted or deleted records while this report was running. To avoid this issue, make sure you run the report with isolation level = SNAPSHOT."},
    {178, u"Format on date \"x0\" in filter \"11\" is invalid. Format must be \"x2\"."},
    {179, u"Invalid xlsx file."},
    {180, u"File doesn't have a valid content-type"},
    {181, u"Invalid zip file."},
    {182, u"Compression mode not supported."},
    {183, u"Trying to read after the end of the stream."},
    {184, u"Invalid local header in the zip file."},
    {185, u"File name for the file inside zip is too long."},
    {186, u"Invalid Index."},
    {187, u"Can't read from a compression stream."},
    {188, u"Can't seek in a compression stream."},
    {189, u"You must specify a folder to compress."},
    {190, u"Incompatible Types: Value is of type x0 and should be of type 11."},
    {191, u"There are no pages to print. Verify that the print range is valid."},
    {192, u"Error trying to embed font \"x0\" in the document. Font licensing doesn't allow embedding."},
    {193, u"Conditional format can't be null."},
    {194, u"Value type is invalid for ShapeOption \"x0\"."},
    {195, u"The XML that defines a ShapeGeom must begin with \"shapeGeom\" and it starts with \"x0\"."},
    {196, u"The first element in a ShapeGeom must be \"prstGeom\" or \"custGeom\" and it is \"x0\"."},
    {197, u"The column \"x0\" in formula \"11\" doesn't exist."},
    {198, u"A table style name cannot be empty."},
    {199, u"The table style name \"x0\" does not exist in the workbook."},
    {200, u"The table style name \"x0\" already not exist in the workbook."},
    {201, u"Strict xlsx files don't support macros. You must save the file as xlsx (not xlsm), or set ExcelFile.StrictXml = false."},
};

} // namespace

TEST(VevMessagesTest, EveryCodeFormatsItsTextWithArguments) {
  // The table must hold as many rows as the catalogue has codes, here 202 for 0 to 201. ASSERT
  // stops the test at once, since a run over an incomplete table would pass without covering a new
  // code. The cast gives both sides the same unsigned type.
  ASSERT_EQ(std::size(CatalogueCases), static_cast<size_t>(VevErrCount));
  for (const auto& c : CatalogueCases) {
    // Adds the code to the report of a failure inside this pass of the loop; the trace ends with
    // the loop body.
    SCOPED_TRACE(c.Code);
    // VevErr{c.Code} builds the enum value from a number without a cast, which C++17 allows for an
    // enum with a fixed underlying type. Passing 11 as an integer among the texts makes sure that
    // numbers are turned into text on the way, as in code 5, which ends in "11 is not on the range
    // x2 - x3".
    EXPECT_EQ(TVevMessages::GetString(VevErr{c.Code}, {u"x0", 11, u"x2", u"x3", u"x4"}), c.Text);
  }
}

// The call without arguments returns the raw template and skips formatting, so markers and doubled
// braces stay visible.
TEST(VevMessagesTest, WithoutArgumentsTheTextStandsAsWritten) {
  EXPECT_EQ(TVevMessages::GetString(VevErr::InvalidCellValue), u"Invalid cell value: \"{0}\"");
  // The doubled brace is how the template writes a literal one: formatting turns {{= into {=, as
  // row 21 of the table shows, and the raw text keeps both.
  EXPECT_EQ(TVevMessages::GetString(VevErr{21}), u"Formula must start with \"=\" or \"{{=\": \"{0}\"'");
  // The space after the closing quote belongs to the text and must not be trimmed.
  EXPECT_EQ(TVevMessages::GetString(VevErr{31}), u"Missing Arguments on function \"{0}\" ");
  EXPECT_EQ(TVevMessages::GetString(VevErr{53}), u"");
  // Outside the catalogue: the internal-error text rather than a read past the table.
  EXPECT_EQ(TVevMessages::GetString(VevErr{202}), u"Sarvex: Internal Error.");
  // Together with 202, one past the last code 201, this covers both ends of the range check. The
  // argument 1 has no marker to fill in the internal-error text and leaves no trace.
  EXPECT_EQ(TVevMessages::GetString(VevErr{-1}, {1}), u"Sarvex: Internal Error.");
}

TEST(VevMessagesTest, ThrowExceptionCarriesCodeAndText) {
  try {
    // The number comes out as 70000 in the text, without group separators.
    TVevMessages::ThrowException(VevErr::InvalidRow, {70000});
    // FAIL records a fatal failure and returns from the test, so when nothing is thrown the later
    // blocks are skipped. It is no exception and cannot end up in the catch clause below.
    FAIL();
  } catch (const ESarvexCoreException& e) {
    // Comparing with the number 3 instead of InvalidRow also ties the name to its place in the
    // catalogue.
    EXPECT_EQ(e.Code(), VevErr{3});
    EXPECT_EQ(e.Message(), u"Invalid row index: \"70000\"");
    // The same text has to be available as a narrow string, for handlers that know std::exception
    // and nothing more.
    EXPECT_STREQ(e.what(), "Invalid row index: \"70000\"");
  }
  // Placeholders beyond the arguments lose their brace, as StringFormat handles them.
  try {
    // The template has markers 0 to 3 and gets two arguments. Markers 0 and 1 become SheetCount
    // and 0; for {2} and {3} the opening brace is dropped and the rest, 2} and 3}, is kept.
    TVevMessages::ThrowException(VevErr::ParameterNotInRange, {u"SheetCount", 0});
    // This handler names ESarvexException, while the block above caught the same ThrowException
    // overload as ESarvexCoreException; a caller may use either type.
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"Invalid value for parameter \"SheetCount\": 0 is not on the range 2} - 3}");
  }
  // Non-ASCII arguments reach what() as UTF-8.
  try {
    TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {u"Übersicht"});
    FAIL();
  } catch (const std::exception& e) {
    // U+00DC becomes the bytes C3 9C. The literal is split after them because a hex escape takes
    // in all hex digits that follow, and the b and e of "bersicht" would be read as part of the
    // number.
    EXPECT_STREQ(e.what(), "Sheet does not exist: \"\xC3\x9C" "bersicht\"");
  }
  // Built from a text alone, the exception reports code 0, so that code does not tell a real
  // internal error from a plain message.
  const ESarvexCoreException plain(u"plain");
  EXPECT_EQ(plain.Code(), VevErr{0});
}

TEST(VevMessagesTest, WordsAndConditionalFormatTexts) {
  EXPECT_EQ(TVevMessages::GetString(VevMessage::Custom), u"Custom");
  EXPECT_EQ(TVevMessages::GetString(VevMessage::PM), u"PM");
  EXPECT_EQ(TVevMessages::GetString(CondFmtError::NoError), u"No error was found.");
  EXPECT_EQ(TVevMessages::GetString(CondFmtError::ColorScaleColorCount),
            u"The number of colors in the color scale must be the same as the number of values.");
  // Number 14 has no text here and gives an empty string, whereas a VevErr outside its catalogue
  // falls back to the internal-error text. The same number as a VevErr is the unexpected-character
  // message, so the enum type decides which texts are searched.
  EXPECT_EQ(TVevMessages::GetString(CondFmtError{14}), u"");
  try {
    // The CondFmtError overload throws too, but its exception has to be an ESarvexException that
    // is not a core exception.
    TVevMessages::ThrowException(CondFmtError::TopTooSmall);
    FAIL();
  } catch (const ESarvexCoreException&) {
    // The more derived type must come first, since handlers are tried in order and the
    // ESarvexException clause would also accept a core exception. With the clauses swapped, a
    // wrong exception type would go unnoticed here.
    FAIL() << "validation errors are not catalogue errors";
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"One range has a Top less than 0;");
  }
}

TEST(FormulaMessagesTest, TokensAndErrorLiterals) {
  // The position in this list is the token number. Several tokens share a text: the comma stands
  // at 5, 6, 7 and 14, the equals sign at 3 and 31, and square brackets at 19, 20, 37 and 38. A
  // text can therefore not always be turned back into one token, and inserting an entry shifts the
  // numbers behind it.
  const std::u16string_view tokens[] = {u"#", u"TRUE", u"FALSE", u"=", u".", u",", u",", u",", u" ", u"{",
                                        u"}", u"(",    u")",     u";", u",", u"$", u":", u"'", u"!", u"[",
                                        u"]", u"TABLE", u"+",    u"-", u"*", u"/", u"^", u"%", u"&", u"<",
                                        u"<=", u"=",   u">=",    u">", u"<>", u"R", u"C", u"[", u"]"};
  // Has to hold before the loop, which uses FormulaTokenCount as its limit and would read beyond
  // the list if that were larger.
  ASSERT_EQ(std::size(tokens), static_cast<size_t>(FormulaTokenCount));
  for (int i = 0; i < FormulaTokenCount; ++i) {
    // Braces reject a narrowing conversion, so the int is cast to a byte first.
    EXPECT_EQ(TFormulaMessages::TokenString(TFormulaToken{static_cast<uint8_t>(i)}), tokens[i]) << i;
    // TokenChar gives the first character of the text, so TRUE yields T. Indexing [0] is valid as
    // no entry of the list is empty.
    EXPECT_EQ(TFormulaMessages::TokenChar(TFormulaToken{static_cast<uint8_t>(i)}), tokens[i][0]) << i;
  }
  // A token of two characters is cut to its first here, the same character that token 29 gives;
  // callers that must tell them apart need TokenString.
  EXPECT_EQ(TFormulaMessages::TokenChar(TFormulaToken::LessOrEqual), u'<');
  // 39 is one past the last token, 38, and gives an empty text.
  EXPECT_EQ(TFormulaMessages::TokenString(TFormulaToken{39}), u"");

  // The valid numbers are scattered between 0 and 43, so a check against a lower and an upper
  // limit would not be enough to recognise one. For example, 1 to 6 lie between #NULL! and #DIV/0!
  // and stand for no error.
  const std::pair<int, std::u16string_view> errors[] = {{0, u"#NULL!"}, {7, u"#DIV/0!"}, {15, u"#VALUE!"},
                                                        {23, u"#REF!"}, {29, u"#NAME?"}, {36, u"#NUM!"},
                                                        {42, u"#N/A"},  {43, u"#GETTING_DATA"}};
  int valid = 0;
  // Runs one step past each end of the byte range, since ErrString takes a wider integer and must
  // cope with -1 and 256.
  for (int v = -1; v <= 256; ++v) {
    // Fresh and empty in each pass, so a number without an entry expects an empty text.
    std::u16string_view expected;
    for (const auto& [code, text] : errors)
      if (code == v) expected = text;
    EXPECT_EQ(TFormulaMessages::ErrString(v), expected) << v;
    // The byte functions cannot be given -1 or 256: the cast would wrap 256 to 0 and test #NULL!
    // by mistake.
    if (v >= 0 && v <= 255) {
      const auto b = static_cast<uint8_t>(v);
      // Asks whether the byte is a valid error value; 7 gives true and 8 gives false.
      EXPECT_EQ(TVevFormulaErrorValueRTTI(b), !expected.empty()) << v;
      EXPECT_EQ(TVevFormulaErrorValueMap(b), expected) << v;
      // A byte from a file that is no error value reads as #N/A.
      EXPECT_EQ(TVevFormulaErrorValueFromByte(b),
                expected.empty() ? TVevFormulaErrorValue::ErrNA : TVevFormulaErrorValue{b});
      valid += !expected.empty();
    }
  }
  // Guards the expectations themselves: with a repeated code in the list above, or one outside the
  // byte range, fewer than eight would be counted.
  EXPECT_EQ(valid, 8);
}

// The second argument chooses what happens to an unknown text: true throws, false returns ErrNA.
TEST(FormulaMessagesTest, StringToErrCodeIsExact) {
  EXPECT_EQ(TFormulaMessages::StringToErrCode(u"#DIV/0!", true), TVevFormulaErrorValue::ErrDiv0);
  EXPECT_EQ(TFormulaMessages::StringToErrCode(u"#GETTING_DATA", true), TVevFormulaErrorValue::ErrGettingData);
  EXPECT_EQ(TFormulaMessages::StringToErrCode(u"#NULL!", false), TVevFormulaErrorValue::ErrNull);
  // Lower case is not folded, so this counts as unknown. With false the answer is ErrNA, and a
  // caller cannot tell from that alone whether the text was recognised.
  EXPECT_EQ(TFormulaMessages::StringToErrCode(u"#div/0!", false), TVevFormulaErrorValue::ErrNA);
  EXPECT_EQ(TFormulaMessages::StringToErrCode(u"", false), TVevFormulaErrorValue::ErrNA);
  try {
    TFormulaMessages::StringToErrCode(u"#div/0!", true);
    FAIL();
  } catch (const ESarvexCoreException& e) {
    // The failure is a catalogue error, so a caller can test the code instead of the text.
    EXPECT_EQ(e.Code(), VevErr::InvalidErrorCode);
    EXPECT_EQ(e.Message(), u"Invalid error code: \"#div/0!\".");
  }
}

TEST(FormulaMessagesTest, NumbersUseTheInvariantText) {
  // A dot separates the decimals and the thousands are not grouped.
  EXPECT_EQ(TFormulaMessages::FloatToString(1234.5), u"1234.5");
  // A value this large switches to an exponent with a capital E and a signed power; a change of
  // that form would alter the text.
  EXPECT_EQ(TFormulaMessages::FloatToString(1e20), u"1E+20");
  EXPECT_EQ(TFormulaMessages::StringToFloat(u"1234.5"), 1234.5);
  // The comma is taken neither as a decimal mark nor as a group separator. The error is
  // EConvertError, not one of the catalogue exceptions used elsewhere in these tests.
  EXPECT_THROW(TFormulaMessages::StringToFloat(u"1234,5"), EConvertError);
}
