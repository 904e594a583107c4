/*
 * Reads and writes the CFEX record body and the DXFN12 block inside it. On reading, UpdateDXF
 * walks the joined body by fixed offsets, hands the DXFN12 down through ReadDXF and ReadDXFN12 to
 * the property reader, then applies the template that follows it. On writing, ToBiff8 measures the
 * same blocks before filling them, so the size helpers and the writers must agree byte for byte.
 * The read methods share a position passed by reference, which has to end exactly after each
 * block, because nothing else marks where the next one starts.
 */
#include "sarvex/condfmt/CFExRecord.h"

#include <algorithm>

#include "sarvex/condfmt/CondFmtRecord.h"
#include "sarvex/condfmt/CondFmtRecordBytes.h"
#include "sarvex/condfmt/CondFmtTemplates.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/ExcelRange.h"
#include "sarvex/records/MemoryDataStream.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/styles/Biff8GradientConverter.h"

namespace sarvex {

using namespace condfmt;

namespace {

// 26 bytes of fixed fields, one length byte and 16 bytes of template parameters: 26 + 1 + 16 = 43.
// A change to any offset below must keep this sum.
constexpr int32_t FirstFormSize = 43; // without the DXFN12
constexpr int32_t CFExRecordParamsSize = 16;
// The XFExtNoFRT header: three reserved words and cexts.
constexpr int32_t ExtHeaderSize = 8;

// Damage inside the extension block is reported here instead of raised, so the rest of the rule
// still loads. Without listeners the message is not even built.
void TraceBadProperty(int32_t position) {
  if (!TSarvexTrace::Get_HasListeners()) return;
  TSarvexTrace::Write(std::make_unique<TRecoveryInvalidRecordProperty>(
      u"A property of the extended format of a conditional format is shorter than its header or runs past the "
      u"format; the rest of the format's properties was not read.",
      TCFExRecord::RecordId, position));
}

TFontScheme SchemeFromBiff8(uint32_t value) {
  return value == 1 ? TFontScheme::Major : value == 2 ? TFontScheme::Minor : TFontScheme::None;
}

} // namespace

std::unique_ptr<TBaseRecord> TCFExRecord::MemberwiseClone() const { return std::make_unique<TCFExRecord>(Data); }

// ---- Reading

void TCFExRecord::ApplyTemplate(std::span<const uint8_t> data, TConditionalFormatRuleDXF& rule, int32_t templateId,
                                int32_t paramsPos) {
  // Reading the parameters can change the kind, so the kind from before is kept to put back if the
  // new one lacks its definition.
  const TConditionalFormatKind kind = rule.Kind;
  TCondFmtTemplates::ReadTemplateParams(data, rule, templateId, paramsPos);
  if ((rule.Kind == TConditionalFormatKind::ColorScale && !rule.ColorScaleDef) ||
      (rule.Kind == TConditionalFormatKind::DataBar && !rule.DataBarDef) ||
      (rule.Kind == TConditionalFormatKind::IconSet && !rule.IconSetDef))
    rule.Kind = kind;
}

// The rule must already carry its kind and DxfId, since the operator is taken over for CellIs
// rules only and the format is looked up by that id.
void TCFExRecord::UpdateDXF(const TxBaseRecord& record, TConditionalFormatRuleDXF& rule, TDXFRecordList& dxfList,
                            TFormatRecordList* numberFormats) {
  const std::vector<uint8_t> data = JoinedData(record);
  const uint32_t cp = Byte(data, 20);
  const int32_t templateId = static_cast<int32_t>(Byte(data, 21));
  const int32_t priority = static_cast<int32_t>(Word(data, 22));
  const uint32_t flags = Byte(data, 24);
  const bool hasDxf = Byte(data, 25) == 1;
  // The CF record holds the operator too; a CFEX without a valid one leaves it.
  if (rule.Kind == TConditionalFormatKind::CellIs && cp >= 1 &&
      cp <= static_cast<uint32_t>(TConditionType::LessThanOrEqual))
    rule.ConditionType = static_cast<TConditionType>(cp);
  rule.Priority = priority;
  rule.StopIfTrue = (flags & 2) != 0;
  int32_t pos = 26;
  if (hasDxf) ReadDXF(numberFormats, data, rule, dxfList, pos);
  // The length byte sits right after the DXFN12, or at 26 without one. With any value other than
  // 16 the template is left unapplied, and the fields set above stay.
  if (Byte(data, pos) == CFExRecordParamsSize) {
    Need(data, pos + 1, CFExRecordParamsSize);
    ApplyTemplate(data, rule, templateId, pos + 1);
  }
}

void TCFExRecord::ReadDXF(TFormatRecordList* numberFormats, std::span<const uint8_t> data,
                          TConditionalFormatRuleDXF& rule, TDXFRecordList& dxfList, int32_t& pos) {
  // An id outside the list gives null, not an error: the block is still stepped over, so the
  // template after it is found at the right place.
  TDXFRecord* dxf = rule.DxfId >= 0 && rule.DxfId < dxfList.Get_Count() ? dxfList.Get_Item(rule.DxfId) : nullptr;
  ReadDXFN12(numberFormats, data, pos, dxf);
}

void TCFExRecord::ReadDXFN12(TFormatRecordList* numberFormats, std::span<const uint8_t> data, int32_t& pos,
                             TDXFRecord* dxf) {
  // Held in 64 bits so that a size above the int32 range stays positive until Need has checked it
  // against the data; only then is it narrowed.
  const int64_t cbdxf = Dword(data, pos);
  pos += 4;
  // A zero size is still followed by a reserved word, so an empty block takes 4 + 2 = 6 bytes, as
  // EmptyDXFNSize says.
  if (cbdxf == 0) {
    Need(data, pos, 2);
    pos += 2;
    return;
  }
  Need(data, pos, cbdxf);
  const int32_t end = pos + static_cast<int32_t>(cbdxf);
  if (dxf) {
    // The DXFN blocks must end within the DXFN12.
    const std::span<const uint8_t> block = data.first(static_cast<size_t>(end));
    int32_t p = pos;
    TCFRecord::ModifyDXF(numberFormats, block, p, *dxf);
    if (p < end) ReadXFExtNoFRT(block, p, end, *dxf);
  }
  // Set from the declared size and not from p, so a block that was read only in part, or skipped,
  // does not shift what follows.
  pos = end;
}

void TCFExRecord::ReadXFExtNoFRT(std::span<const uint8_t> data, int32_t& pos, int32_t end, TDXFRecord& dxf) {
  end = std::min(end, static_cast<int32_t>(data.size()));
  if (pos + ExtHeaderSize > end) {
    TraceBadProperty(pos);
    pos = end;
    return;
  }
  // The property count is the last word of the 8-byte header, at offset 6. It is only an upper
  // limit: the loop also stops at the first property that does not fit.
  const int32_t count = static_cast<int32_t>(Word(data, pos + 6));
  pos += ExtHeaderSize;
  for (int32_t i = 0; i < count; ++i) {
    if (!ReadDXFProp(data, pos, end, dxf)) {
      TraceBadProperty(pos);
      break;
    }
  }
  pos = end;
}

bool TCFExRecord::ReadDXFProp(std::span<const uint8_t> data, int32_t& pos, int32_t end, TDXFRecord& dxf) {
  end = std::min(end, static_cast<int32_t>(data.size()));
  if (pos < 0 || pos + 4 > end) return false;
  const uint32_t type = Word(data, pos);
  // The size includes the property's own 4-byte header, so a body of 8 bytes comes with cb = 12.
  // Refusing less than 4 keeps the body length from going negative and the position from standing
  // still.
  const int32_t cb = static_cast<int32_t>(Word(data, pos + 2));
  if (cb < 4 || pos + cb > end) return false;
  const std::span<const uint8_t> body = data.subspan(static_cast<size_t>(pos) + 4, static_cast<size_t>(cb - 4));
  // A body too short for a colour leaves the target as it was, and the property still counts as
  // read.
  const auto color = [&](TExcelColor& target) {
    if (body.size() >= 8) target = TExcelColor::FromBiff8(body);
  };
  switch (type) {
  case 4: color(dxf.Fill.FgColor); break;
  case 5: color(dxf.Fill.BgColor); break;
  case 6: {
    std::shared_ptr<IExcelGradient> gradient;
    try {
      TBiff8GradientConverter::FromBiff8(body, 0, gradient);
    } catch (const ERangeError&) {
      // Returning before pos moves makes the caller trace this property's start and give up the
      // remaining ones.
      return false; // a gradient that does not fit its property
    }
    if (gradient) dxf.Fill.Set_Gradient(gradient.get());
    break;
  }
  case 7:
  case 8:
  case 9:
  case 10:
  case 11: {
    // Without border settings the colour is dropped, but the break still leads to the step past
    // the property.
    if (!dxf.ApplyBorders.HasValue()) break;
    // The order must follow the type numbers 7 to 11: type 8 gives index 1, the bottom side.
    TVevOneBorder* sides[] = {&dxf.Borders.Top, &dxf.Borders.Bottom, &dxf.Borders.Left, &dxf.Borders.Right,
                              &dxf.Borders.Diagonal};
    color(sides[type - 7]->Color);
    break;
  }
  case 13:
    if (!dxf.Font.IsNull()) color(dxf.Font.Color);
    break;
  case 14:
    if (!dxf.Font.IsNull() && !body.empty()) dxf.Font.Scheme = SchemeFromBiff8(body[0]);
    break;
  case 15:
    if (body.size() >= 2) {
      const uint32_t indent = Word(body, 0);
      if (indent <= static_cast<uint32_t>(TXFRecord::MaxXFExtIndent)) dxf.CellAlignment.Indent = static_cast<uint8_t>(indent);
    }
    break;
  // Unknown types are skipped by their size, so the properties after them are still read.
  default: break;
  }
  pos += cb;
  return true;
}

// ---- Writing

void TCFExRecord::ToBiff8(TExcelFile* workbook, const TDXFRecordList* dxfList, const TConditionalFormatRuleDXF& rule,
                          const TExcelRange& bounds, bool onlyCalcSize, bool isCF12, int32_t nID, int32_t icf,
                          int32_t& size, std::vector<uint8_t>& data) {
  data.clear();
  if (isCF12) {
    size = CF12FormSize;
    if (onlyCalcSize) return;
    data.assign(static_cast<size_t>(size), 0);
  } else {
    const TDXFRecord* dxf = TCFRecord::RuleDxf(dxfList, rule);
    const bool font = TCFRecord::WantsFontBlock(dxf), border = TCFRecord::WantsBorderBlock(dxf),
               fill = TCFRecord::WantsPatternBlock(dxf);
    const bool hasDxf = font || border || fill;
    // The header is subtracted because CalcDFXNSize adds it again itself. The block flags and the
    // false for the number format must match those given to WriteDXFN, or the buffer would have
    // the wrong size.
    const int32_t dxfnSize =
        hasDxf ? CalcDFXNSize(dxf, TCFRecord::DxfnSize(dxf, false, fill, border, font) - TCFRecord::DxfnHeaderSize)
               : 0;
    size = FirstFormSize + dxfnSize;
    if (onlyCalcSize) return;
    data.assign(static_cast<size_t>(size), 0);
    Put16(data, 18, static_cast<uint32_t>(icf));
    data[20] = static_cast<uint8_t>(rule.Kind == TConditionalFormatKind::CellIs ? rule.ConditionType
                                                                                : TConditionType::NoComparison);
    const int32_t templateId = TCondFmtTemplates::CalcTemplate(rule);
    data[21] = static_cast<uint8_t>(templateId);
    // The field is one word, so a priority of 70000 is stored as 65535 instead of wrapping round
    // to 4464.
    Put16(data, 22, static_cast<uint32_t>(std::clamp(rule.Priority, 0, 0xFFFF)));
    // Bit 0 is set in every first-form record. Bit 1, which UpdateDXF reads back as stop-if-true,
    // is left out for range formats.
    data[24] = static_cast<uint8_t>(1 | (rule.StopIfTrue && !rule.IsRangeFormat() ? 2 : 0));
    data[25] = hasDxf ? 1 : 0;
    int32_t pos = 26;
    if (hasDxf) pos = WriteDXFN(workbook, dxf, false, pos, data, dxfnSize, fill, border, font);
    data[static_cast<size_t>(pos)] = CFExRecordParamsSize;
    TCondFmtTemplates::WriteTemplateParams(rule, templateId, data, pos + 1);
  }
  // Both forms share these fields, written last into the buffer that either branch has sized; for
  // the second form they are all it holds besides zeros.
  Put16(data, 0, RecordId);
  Put16(data, 2, 1);
  const auto ref8 = bounds.Data(true);
  std::copy(ref8.begin(), ref8.end(), data.begin() + 4);
  data[12] = isCF12 ? 1 : 0;
  Put16(data, 16, static_cast<uint32_t>(nID));
}

int32_t TCFExRecord::CalcDFXNSize(const TDXFRecord* dxf, int32_t blocksSize) {
  // A null buffer makes SaveXFExt measure only, so the size and the bytes come from the same
  // choice of properties.
  const int32_t ext = dxf ? SaveXFExt(nullptr, 0, *dxf) : 0;
  if (ext == 0 && blocksSize == 0) return EmptyDXFNSize;
  return 4 + TCFRecord::DxfnHeaderSize + blocksSize + ext;
}

int32_t TCFExRecord::WriteDXFN(TExcelFile* workbook, const TDXFRecord* dxf, bool includeNumberFormat, int32_t pos,
                               std::vector<uint8_t>& data, int32_t dxfnSize, bool hasFill, bool hasBorder,
                               bool hasFont) {
  TRecordWriter w{&data, pos};
  if (dxfnSize <= EmptyDXFNSize || !dxf) {
    w.Zeros(EmptyDXFNSize);
    return pos;
  }
  // The stored size does not count its own 4 bytes, which is why ReadDXFN12 adds it to the
  // position after the field.
  w.U32(static_cast<uint32_t>(dxfnSize - 4));
  pos = TCFRecord::SaveBiff8Format(workbook, dxf, includeNumberFormat, pos, data, hasFill, hasBorder, hasFont);
  return pos + SaveXFExt(&data, pos, *dxf);
}

int32_t TCFExRecord::SaveXFExt(std::vector<uint8_t>* data, int32_t pos, const TDXFRecord& dxf) {
  const bool hasFont = !dxf.Font.IsNull();
  const TExcelColor fontColor = hasFont ? dxf.Font.Color : TExcelColor::Automatic();
  const TFontScheme scheme = hasFont ? dxf.Font.Scheme : TFontScheme::None;
  const bool applyFontColor = dxf.ApplyFont.HasValue() && dxf.ApplyFont.ApplyColor;
  const bool applyScheme = dxf.ApplyFont.HasValue() && dxf.ApplyFont.ApplyScheme;
  const bool applyIndent = dxf.ApplyCellAlignment.Indent;
  const int32_t indent = dxf.CellAlignment.Indent;
  int32_t count = 0;
  // Also fills count with the number of properties needed; with none, the whole block is omitted,
  // header included.
  const int32_t length = TXFRecord::XFExtLen(dxf.Fill, dxf.Borders, fontColor, count, applyIndent, applyScheme,
                                             applyFontColor, dxf.ApplyBorders, dxf.ApplyFill, indent, scheme);
  if (count == 0) return 0;
  // The record and future-record headers of an XFEXT record are not part of the block.
  const int32_t size = length - 12;
  if (!data) return size;
  TMemoryDataStream stream;
  stream.Write16(0);
  TXFRecord::SaveXFExt(0xFFFF, stream, dxf.Fill, dxf.Borders, fontColor, applyIndent, applyScheme, applyFontColor,
                       dxf.ApplyBorders, dxf.ApplyFill, false, indent, scheme);
  // The buffer was allocated from the measured size, so a disagreement is raised here, before any
  // byte of the block reaches data.
  if (static_cast<int32_t>(stream.Bytes.size()) != size) XlsMessages::ThrowException(XlsErr::ErrInternal);
  TRecordWriter{data, pos}.Bytes(stream.Bytes);
  return size;
}

} // namespace sarvex
