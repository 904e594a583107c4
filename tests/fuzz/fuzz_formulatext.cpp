// Feeds arbitrary text to the formula text reader. The first byte picks the options (relative
// tokens, forced 3-D references, R1C1, XLSX text, unknown names allowed, the result class); the
// rest is the formula in UTF-8. A reading must give a token list or raise the library's own
// error (or the number conversion's, for an array element); nothing may crash, hang or leak.
// A structured reference read prints back to a text that reads as the same reference.
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/FormulaWorkbook.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/formula/TableDefinition.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace sarvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  const uint8_t options = data[0];
  const std::u16string text =
      morvaine::runtime::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  test::TFormulaWorkbook wb;
  wb.Names = {{u"Name", 0}, {u"Local", 1}};
  wb.Tables[u"Table1"] = u"Sheet1";
  auto table = std::make_shared<TTableDefinition>();
  table->Set_Range(TXlsCellRange(2, 2, 10, 5));
  int32_t id = 1;
  for (const char16_t* column : {u"Col", u"A", u"B", u"x['y]#"}) table->AddColumn(TTableColumnDefinition::Create(column, id++));
  wb.TableDefs[u"Table1"] = table;
  wb.TableAtCell = (options & 0x40) ? u"Table1" : u"";
  wb.AllowUnknown = (options & 0x10) != 0;
  if (options & 0x04) wb.FormulaReferenceStyle = TReferenceStyle::R1C1;
  wb.ErrorActions = ErrorAction::ErrorOnFormulaStringTooLong;
  const TFmReturnType returnType = static_cast<TFmReturnType>((options >> 5) % 3);
  try {
    TFormulaConvertTextToInternal c(&wb, 1, false, text, (options & 0x80) != 0, (options & 0x01) != 0,
                                    (options & 0x02) != 0, u"Data", returnType, false);
    c.SetStartForRelativeRefs(5, 3);
    if (options & 0x08) c.SetReadingXlsx(nullptr);
    c.Parse();
    auto tokens = c.GetTokens();
    if (!tokens || tokens->TextLength != static_cast<int32_t>(text.size())) std::abort();
    for (int32_t i = 0; i < tokens->Count(); ++i) {
      const auto* ref = dynamic_cast<const TStructRefToken*>(tokens->GetToken(i));
      if (!ref) continue;
      const std::u16string printed = ref->GetText((options & 0x08) != 0, nullptr);
      const size_t open = printed.find(u'[');
      if (open == std::u16string::npos || printed.back() != u']') std::abort();
      const TStructRefArgs again = TStructRefToken::GetParsedArgs(
          nullptr, -1, ref->TableName, std::u16string_view(printed).substr(open + 1, printed.size() - open - 2), 0, u"");
      if (again.Items != ref->Args.Items || again.FirstColumnName != ref->Args.FirstColumnName ||
          again.LastColumnName != ref->Args.LastColumnName)
        std::abort();
    }
  } catch (const ESarvexException&) {
  } catch (const EConvertError&) {
  }
  return 0;
}
