#pragma once
// A cell value as the dump tools print it in their JSON lines: "type":...,"value":...
#include <algorithm>
#include <string>
#include <string_view>

#include "JsonLine.h"
#include "sarvex/core/CellValue.h"

namespace morvaine::test {

// The error literal of a stored error code.
inline std::string ErrorText(int code) {
  switch (code) {
  case 0x00: return "#NULL!";
  case 0x07: return "#DIV/0!";
  case 0x0F: return "#VALUE!";
  case 0x17: return "#REF!";
  case 0x1D: return "#NAME?";
  case 0x24: return "#NUM!";
  case 0x2A: return "#N/A";
  default: return "#ERR" + std::to_string(code);
  }
}

namespace detail {
inline char* WriteLiteral(char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }
} // namespace detail

// The most bytes "type":...,"value":... of a number or a text takes.
constexpr size_t MaxNumberTypeAndValueBytes = 24 + MaxJsonNumberBytes;
constexpr size_t MaxTextTypeAndValueBytes(size_t units) { return 22 + MaxJsonStringBytes(units); }

inline char* WriteNumberTypeAndValue(char* at, double value) {
  return WriteJsonNumber(detail::WriteLiteral(at, "\"type\":\"number\",\"value\":"), value);
}

inline char* WriteTextTypeAndValue(char* at, std::u16string_view text) {
  return WriteJsonString(detail::WriteLiteral(at, "\"type\":\"text\",\"value\":"), text);
}

// The most bytes WriteTypeAndValue writes for a value that is not a formula.
inline size_t MaxTypeAndValueBytes(const sarvex::TCellValue& value) {
  return value.Kind == sarvex::TCellContentKind::StringValue ? MaxTextTypeAndValueBytes(value.Text.Value().size())
                                                              : MaxNumberTypeAndValueBytes;
}

// Writes "type":..., "value":... of a value that is not a formula and returns the end.
inline char* WriteTypeAndValue(char* at, const sarvex::TCellValue& value) {
  using sarvex::TCellContentKind;
  switch (value.Kind) {
  case TCellContentKind::Number:
  case TCellContentKind::DateTime: return WriteNumberTypeAndValue(at, value.Value);
  case TCellContentKind::StringValue: return WriteTextTypeAndValue(at, value.Text.Value());
  case TCellContentKind::Boolean:
    return detail::WriteLiteral(at, value.Value != 0 ? "\"type\":\"boolean\",\"value\":true"
                                                     : "\"type\":\"boolean\",\"value\":false");
  case TCellContentKind::Error:
    at = detail::WriteLiteral(at, "\"type\":\"error\",\"value\":\"");
    at = detail::WriteLiteral(at, ErrorText(static_cast<int>(value.Value)));
    *at++ = '"';
    return at;
  default: return detail::WriteLiteral(at, "\"type\":\"blank\",\"value\":null");
  }
}

// Appends "type":..., "value":... of a cell; a formula cell shows the type and value of its
// cached result.
inline void AppendTypeAndValue(std::string& out, const sarvex::TCellValue& value) {
  if (value.IsFormula()) {
    AppendTypeAndValue(out, sarvex::TCellValue::FromFormulaValue(value.FormulaResult));
    return;
  }
  const size_t from = out.size();
  out.resize(from + MaxTypeAndValueBytes(value));
  out.resize(static_cast<size_t>(WriteTypeAndValue(out.data() + from, value) - out.data()));
}

inline std::string TypeAndValue(const sarvex::TCellValue& value) {
  std::string out;
  AppendTypeAndValue(out, value);
  return out;
}

} // namespace morvaine::test
