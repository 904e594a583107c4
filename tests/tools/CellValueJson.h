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

// Appends "type":..., "value":... of a cell; a formula cell shows the type and value of its
// cached result.
inline void AppendTypeAndValue(std::string& out, const sarvex::TCellValue& value) {
  using sarvex::TCellContentKind;
  switch (value.Kind) {
  case TCellContentKind::Number:
  case TCellContentKind::DateTime:
    out += "\"type\":\"number\",\"value\":";
    AppendJsonNumber(out, value.Value);
    break;
  case TCellContentKind::StringValue:
    out += "\"type\":\"text\",\"value\":";
    AppendJsonString(out, value.Text.Value());
    break;
  case TCellContentKind::Boolean:
    out += "\"type\":\"boolean\",\"value\":";
    out += value.Value != 0 ? "true" : "false";
    break;
  case TCellContentKind::Error:
    out += "\"type\":\"error\",\"value\":\"" + ErrorText(static_cast<int>(value.Value)) + "\"";
    break;
  case TCellContentKind::Formula:
    AppendTypeAndValue(out, sarvex::TCellValue::FromFormulaValue(value.FormulaResult));
    break;
  default: out += "\"type\":\"blank\",\"value\":null"; break;
  }
}

inline std::string TypeAndValue(const sarvex::TCellValue& value) {
  std::string out;
  AppendTypeAndValue(out, value);
  return out;
}

} // namespace morvaine::test
