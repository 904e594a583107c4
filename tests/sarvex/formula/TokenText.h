/*
 * Turns parsed formula tokens into short words, so that a test can compare a whole token list with
 * one string. The list function joins the words that the token function yields. That function
 * tells token classes apart by dynamic_cast and falls back to the numeric id for operators, which
 * have nothing else to print. The order of the casts matters: a class that also matches a more
 * general cast has to be tried before it.
 */
#pragma once
// A compact text of a token list for table tests: one word per token, in list order.
//   1 n1.5 "a" TRUE #N/A        constants (integer, number, string, boolean, error)
//   ref44 $0,1  area25 0,0:1,1  references with their id; "$" marks an absolute coordinate
//   ref3d3a s0 0,0  area3d3b s0 ...   3-D references with their extern sheet
//   refN4c -9,-2  areaN2d ...  ref3dN3a ...  relative references (offsets)
//   name43 #1  namex59 s0 #1    names with their 1-based index
//   func41 ABS/1                functions with id, name and argument count
//   + - * / ^ & < <= = >= > <> u+ u- % isect union range paren miss
//   sp0x3 (kind 0, count 3)  array60 2x2  unsup11  struct[Table1|Col]
#include <sstream>
#include <string>

#include "sarvex/core/CellAddress.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefOpToken.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/RefNToken.h"
#include "sarvex/formula/StaticToken.h"
#include "sarvex/formula/StructRefToken.h"

namespace sarvex::test {

// Each code unit from 0x80 up becomes one "?", so a surrogate pair yields two. Texts that differ
// just in such characters come out alike.
inline std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The token must not be null, since its id is read at once. References write a prefix first and
// their coordinates after it; other kinds return from the first cast that matches, or from the
// switch on the id.
inline std::string TokenText(const TBaseParsedToken* t) {
  std::ostringstream o;
  const auto coord = [&](int32_t v, bool abs) { o << (abs ? "$" : "") << v; };
  const int32_t id = t->GetId();
  const auto* ref = dynamic_cast<const TBaseRefToken*>(t);
  const bool relative = ref && ref->Get_CanHaveRelativeOffsets();
  // The 3-D classes come before the plain ones, because the coordinate casts further down match
  // both forms. The id alone is in hex: std::dec is put back at once, so that sheet 10 prints as
  // "s10" and not "sa".
  if (auto* a = dynamic_cast<const TArea3dToken*>(t)) {
    o << (relative ? "area3dN" : "area3d") << std::hex << id << std::dec << " s"
      << a->ExternSheet << " ";
  } else if (auto* r = dynamic_cast<const TRef3dToken*>(t)) {
    o << (relative ? "ref3dN" : "ref3d") << std::hex << id << std::dec << " s" << r->ExternSheet
      << " ";
  } else if (dynamic_cast<const TAreaToken*>(t)) {
    o << (relative ? "areaN" : "area") << std::hex << id << std::dec << " ";
  } else if (dynamic_cast<const TRefToken*>(t)) {
    o << (relative ? "refN" : "ref") << std::hex << id << std::dec << " ";
  }
  // One cast serves plain and 3-D areas, as the prefix is already in the stream. An absolute row 0
  // and a relative column 1 give "$0,1".
  if (auto* a = dynamic_cast<const TAreaToken*>(t)) {
    coord(a->Row1, a->Row1Abs), o << ",", coord(a->Col1, a->Col1Abs), o << ":";
    coord(a->Row2, a->Row2Abs), o << ",", coord(a->Col2, a->Col2Abs);
    return o.str();
  }
  if (auto* r = dynamic_cast<const TRefToken*>(t)) {
    coord(r->Row, r->RowAbs), o << ",", coord(r->Col, r->ColAbs);
    return o.str();
  }
  // A stream does not convert to a string, so the comma operator does the write, drops its result
  // and returns o.str().
  if (auto* d = dynamic_cast<const TIntDataToken*>(t)) return o << d->GetData(), o.str();
  // The "n" keeps the number 1 ("n1") apart from the integer 1 ("1"). The default stream precision
  // leaves six significant digits.
  if (auto* d = dynamic_cast<const TNumDataToken*>(t)) return o << "n" << d->GetData(), o.str();
  if (auto* d = dynamic_cast<const TStrDataToken*>(t)) return "\"" + Narrow(d->GetData()) + "\"";
  if (auto* d = dynamic_cast<const TBoolDataToken*>(t)) return d->GetData() ? "TRUE" : "FALSE";
  if (auto* d = dynamic_cast<const TErrDataToken*>(t)) return Narrow(TFormulaMessages::ErrString(d->GetData()));
  if (auto* n = dynamic_cast<const TNameXToken*>(t))
    return o << "namex" << std::hex << id << std::dec << " s" << n->ExternSheet << " #" << n->NameIndex, o.str();
  if (auto* n = dynamic_cast<const TNameToken*>(t))
    return o << "name" << std::hex << id << std::dec << " #" << n->NameIndex, o.str();
  if (auto* f = dynamic_cast<const TBaseFunctionToken*>(t))
    return o << "func" << std::hex << id << std::dec << " " << Narrow(f->FuncData->Name()) << "/" << f->ArgCount,
           o.str();
  if (auto* s = dynamic_cast<const TAttrSpaceToken*>(t)) return o << "sp" << s->Kind << "x" << s->Count, o.str();
  if (auto* a = dynamic_cast<const TArrayDataToken*>(t))
    return o << "array" << std::hex << id << std::dec << " " << GetArrayLength(a->Data, 0) << "x"
             << GetArrayLength(a->Data, 1),
           o.str();
  // With a null workbook the token prints its names as written, so no table definitions are
  // needed.
  if (auto* s = dynamic_cast<const TStructRefToken*>(t))
    return "struct[" + Narrow(s->GetText(false, nullptr)) + "]";
  if (auto* u = dynamic_cast<const TUnsupportedToken*>(t)) return o << "unsup" << std::hex << u->Id, o.str();
  switch (id) {
  case 0x03: return "+";
  case 0x04: return "-";
  case 0x05: return "*";
  case 0x06: return "/";
  case 0x07: return "^";
  case 0x08: return "&";
  case 0x09: return "<";
  case 0x0A: return "<=";
  case 0x0B: return "=";
  case 0x0C: return ">=";
  case 0x0D: return ">";
  case 0x0E: return "<>";
  case 0x0F: return "isect";
  case 0x10: return "union";
  case 0x11: return "range";
  case 0x12: return "u+";
  case 0x13: return "u-";
  case 0x14: return "%";
  case 0x15: return "paren";
  case 0x16: return "miss";
  // An id without a case gives a word such as "?2a", so an unexpected token shows up in the
  // compared text.
  default: return o << "?" << std::hex << id, o.str();
  }
}

// The separator goes in front of every token but the first, so an empty list gives an empty
// string.
inline std::string ListText(const TParsedTokenList& list) {
  std::string out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (i > 0) out += " | ";
    out += TokenText(list.GetToken(i));
  }
  return out;
}

} // namespace sarvex::test
