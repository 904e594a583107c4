#pragma once
// A cell value as the dump tools print it in their JSON lines: "type":...,"value":...
#include <string>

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

// "type":..., "value":... of a cell; a formula cell shows the type and value of its cached result.
inline std::string TypeAndValue(const sarvex::TCellValue& value) {
  using sarvex::TCellContentKind;
  switch (value.Kind) {
  case TCellContentKind::Number:
  case TCellContentKind::DateTime: return "\"type\":\"number\",\"value\":" + JsonNumber(value.Value);
  case TCellContentKind::StringValue: return "\"type\":\"text\",\"value\":" + JsonString(value.Text.Value());
  case TCellContentKind::Boolean:
    return std::string("\"type\":\"boolean\",\"value\":") + (value.Value != 0 ? "true" : "false");
  case TCellContentKind::Error:
    return "\"type\":\"error\",\"value\":\"" + ErrorText(static_cast<int>(value.Value)) + "\"";
  case TCellContentKind::Formula: return TypeAndValue(sarvex::TCellValue::FromFormulaValue(value.FormulaResult));
  default: return "\"type\":\"blank\",\"value\":null";
  }
}

} // namespace morvaine::test
