/*
 * Turns CONDFMT and CF records into ranges and rules, and rules back into CF bodies. A CF body is
 * six bytes of type, operator and formula lengths, then a DXFN block, then the formulas. Reading
 * walks it with one shared pos that each loader advances past what it consumed; writing works out
 * the exact size first, fills a zeroed buffer and copies the formulas in behind the block. The
 * flag word drives both directions: its low bits mark properties a format leaves alone, its high
 * bits say which blocks follow. Reader, writer and size calculation must therefore agree on block
 * order and sizes.
 */
#include "sarvex/condfmt/CondFmtRecord.h"

#include <algorithm>

#include "sarvex/condfmt/CondFmtRecordBytes.h"
#include "sarvex/condfmt/CondFmtTemplates.h"
#include "sarvex/condfmt/ConditionalFormatDXF.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FormulaConvertBiff8ToInternal.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/workbook/RangeValuesList.h"
#include "sarvex/workbook/TokenManipulator.h"

namespace sarvex {

namespace {

using condfmt::Byte;
using condfmt::Dword;
using condfmt::JoinedData;
using condfmt::Need;
using condfmt::Put16;
using condfmt::Put32;
using condfmt::Word;

[[noreturn]] void Invalid() { condfmt::InvalidRecord(); }

// DXFN flag bits.
constexpr uint32_t AlchNinch = 1u << 0, AlcvNinch = 1u << 1, WrapNinch = 1u << 2, TrotNinch = 1u << 3,
                   KintoNinch = 1u << 4, CIndentNinch = 1u << 5, ShrinkNinch = 1u << 6, LockedNinch = 1u << 8,
                   HiddenNinch = 1u << 9, LeftNinch = 1u << 10, RightNinch = 1u << 11, TopNinch = 1u << 12,
                   BottomNinch = 1u << 13, DiagonalNinch = 3u << 14, FlsNinch = 1u << 16, IcvFNinch = 1u << 17,
                   IcvBNinch = 1u << 18, IfmtNinch = 1u << 19, FontFlags = 0x80300000u, AtrNum = 1u << 25,
                   AtrFnt = 1u << 26, AtrAlc = 1u << 27, AtrBdr = 1u << 28, AtrPat = 1u << 29, AtrProt = 1u << 30,
                   ReadingOrderNinch = 1u << 31;
// Bits of the 16-bit word behind the 32-bit flags. The first chooses between an inline format
// string and a one-byte id; the second must be set before the reading order bits are believed.
constexpr uint32_t FIfmtUser = 1u << 0, FZeroInited = 1u << 15;
// Stored in the font block's height and colour fields when the format leaves that property alone.
constexpr uint32_t NotSet = 0xFFFFFFFFu;
constexpr int32_t MaxFls = 18; // the last BIFF8 fill pattern

// The inverse of the FONT record's underline codes; unknown codes are no underline.
TVevUnderline UnderlineFromCode(uint32_t code) {
  // Searching with the writer's own UnderlineCode keeps reading and writing in step, so a code is
  // defined in one place. Code 0 is excluded first, as it already means no underline.
  for (TVevUnderline u : {TVevUnderline::Single, TVevUnderline::Double, TVevUnderline::SingleAccounting,
                          TVevUnderline::DoubleAccounting})
    if (code != 0 && TFontDat::UnderlineCode(u) == code) return u;
  return TVevUnderline::None;
}

void SetStyle(TVevFont& font, TVevFontStyles flag, bool on) {
  if (on)
    font.Style |= flag;
  else
    font.Style &= ~flag;
}

// Unsigned so that callers can mask and shift it. Border and fill fields keep 7 bits of the index,
// while the font block stores all 32.
uint32_t ColorIndex(const TExcelColor& color, TExcelFile* workbook, TAutomaticColor kind) {
  return static_cast<uint32_t>(color.GetBiff8ColorIndex(workbook, kind));
}

// The built-in id the format is written with, or -1 when it is a user format.
int32_t BuiltInId(const TDXFRecord& dxf) {
  // A missing number format also gives -1, because IsBuiltInFormatID tests for it before NumFormat
  // is dereferenced here.
  return TCFRecord::IsBuiltInFormatID(dxf) ? dxf.NumFormat->FormatId : -1;
}

// The formula of cce bytes at pos, which moves past it and past any extra data of its tokens.
std::unique_ptr<TParsedTokenList> ReadFormula(std::span<const uint8_t> data, int32_t& pos, int32_t cce,
                                              INameRecordList* names, TFunctionCache* cache) {
  return condfmt::ReadFormula(data, pos, cce, names, cache, nullptr);
}

using TEncoded = condfmt::TEncodedFormula;
TEncoded Encode(TParsedTokenList* formula, INameRecordList* names) { return condfmt::EncodeFormula(formula, names); }

} // namespace

// ---- CONDFMT and CONDFMT12

TCondFmtRecord::TCondFmtRecord(int32_t id, std::vector<uint8_t> data, int32_t headerOffset)
    : TxBaseRecord(id, std::move(data)), HeaderOffset(headerOffset) {}

TCondFmtRecord::~TCondFmtRecord() = default;

std::unique_ptr<TBaseRecord> TCondFmtRecord::MemberwiseClone() const {
  // HeaderOffset has to travel with the bytes: with 0 in place of 12, a cloned CONDFMT12 would
  // read its id and ranges out of the future-record header.
  return std::make_unique<TCondFmtRecord>(Id, Data, HeaderOffset);
}

// The identifier fills the upper 15 bits of the second word, and the lowest bit is a separate flag
// that the shift drops. A word of 0x0007 gives 3.
int32_t TCondFmtRecord::NID() const { return static_cast<int32_t>(Word(Data, HeaderOffset + 2) >> 1); }

std::unique_ptr<TRangeValuesList> TCondFmtRecord::GetRanges() {
  const std::vector<uint8_t> data = JoinedData(*this);
  // The range count sits 12 bytes into the CONDFMT structure, at offset 12 in a CONDFMT and 24 in
  // a CONDFMT12. The list is loaded from the count itself, not from the first range.
  const int64_t at = static_cast<int64_t>(HeaderOffset) + 12;
  const int64_t count = Word(data, at);
  // Each range takes 8 bytes, so a count of 3 needs 24 bytes behind the count. Checking this
  // before loading makes a count larger than the record end in the invalid record error.
  Need(data, at + 2, 8 * count);
  std::unique_ptr<TRangeValuesList> ranges = TConditionalFormatDXF::NewRangeList();
  TxBaseRecord whole(Id, data);
  ranges->LoadFromBiff8(whole, static_cast<int32_t>(at));
  return ranges;
}

// ---- CF

TCFRecord::TCFRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {}

TCFRecord::~TCFRecord() = default;

// The fixed start of a CF body is a type byte, an operator byte and two 16-bit formula lengths,
// six bytes in all. The DXFN block starts right behind them.
int32_t TCFRecord::CfType(std::span<const uint8_t> data) { return static_cast<int32_t>(Byte(data, 0)); }
int32_t TCFRecord::Op(std::span<const uint8_t> data) { return static_cast<int32_t>(Byte(data, 1)); }
int32_t TCFRecord::Cce1(std::span<const uint8_t> data) { return static_cast<int32_t>(Word(data, 2)); }
int32_t TCFRecord::Cce2(std::span<const uint8_t> data) { return static_cast<int32_t>(Word(data, 4)); }

// Here pos is the start of the DXFN block, not of the record; in a CF body that is 6.
uint32_t TCFRecord::OptionFlags(std::span<const uint8_t> data, int32_t pos) { return Dword(data, pos); }
bool TCFRecord::HasNumericFormatBlock(std::span<const uint8_t> data, int32_t pos) {
  return (OptionFlags(data, pos) & AtrNum) != 0;
}
bool TCFRecord::HasFontBlock(std::span<const uint8_t> data, int32_t pos) {
  return (OptionFlags(data, pos) & AtrFnt) != 0;
}
bool TCFRecord::HasAlignmentBlock(std::span<const uint8_t> data, int32_t pos) {
  return (OptionFlags(data, pos) & AtrAlc) != 0;
}
bool TCFRecord::HasBorderBlock(std::span<const uint8_t> data, int32_t pos) {
  return (OptionFlags(data, pos) & AtrBdr) != 0;
}
bool TCFRecord::HasPatternBlock(std::span<const uint8_t> data, int32_t pos) {
  return (OptionFlags(data, pos) & AtrPat) != 0;
}
bool TCFRecord::HasProtectionBlock(std::span<const uint8_t> data, int32_t pos) {
  return (OptionFlags(data, pos) & AtrProt) != 0;
}

// ---- Reading

std::unique_ptr<TConditionalFormatRuleDXF> TCFRecord::GetConditionalRule(const TxBaseRecord& record,
                                                                        TDXFRecordList& dxfList,
                                                                        TFormatRecordList* numberFormats,
                                                                        INameRecordList* names,
                                                                        TFunctionCache* cache) {
  const std::vector<uint8_t> data = JoinedData(record);
  const int32_t ct = CfType(data), cp = Op(data), cce1 = Cce1(data), cce2 = Cce2(data);
  // Neither the block nor the formulas carry an offset of their own, so the first formula can be
  // found only after the DXFN block has been read to its end.
  int32_t pos = 6;
  std::unique_ptr<TDXFRecord> dxf = CreateConditionalFormatDef(numberFormats, data, pos);
  std::unique_ptr<TParsedTokenList> formula1 = ReadFormula(data, pos, cce1, names, cache);
  std::unique_ptr<TParsedTokenList> formula2;
  // A second formula is read for type 1 alone, the cell value comparison. For other types the
  // second length is ignored.
  if (ct == 1) formula2 = ReadFormula(data, pos, cce2, names, cache);

  // Only now that the whole record read does its format join the list.
  const int32_t dxfId = dxfList.Get_Count();
  dxfList.Add(std::move(dxf));
  auto rule = std::make_unique<TConditionalFormatRuleDXF>(TConditionalFormatKind::Expression, u"", dxfId, 0, true);
  rule->Formula1 = std::move(formula1);
  // Rules start out as expressions, and type 1 turns one into a CellIs rule with its operator.
  // ToBiff8 makes the same split when writing.
  if (ct == 1) {
    rule->Formula2 = std::move(formula2);
    rule->ConditionType = static_cast<TConditionType>(cp);
    rule->Kind = TConditionalFormatKind::CellIs;
  }
  return rule;
}

std::unique_ptr<TDXFRecord> TCFRecord::CreateConditionalFormatDef(TFormatRecordList* numberFormats,
                                                                  std::span<const uint8_t> data, int32_t& pos) {
  auto dxf = std::make_unique<TDXFRecord>();
  // The new format starts with nothing applied by this reader, so properties whose blocks are
  // absent stay as a fresh TDXFRecord has them.
  ModifyDXF(numberFormats, data, pos, *dxf);
  return dxf;
}

void TCFRecord::ModifyDXF(TFormatRecordList* numberFormats, std::span<const uint8_t> data, int32_t& pos,
                          TDXFRecord& dxf) {
  // The six header bytes are a 32-bit word of flags and a 16-bit word that qualifies the number
  // format and alignment blocks.
  const uint32_t flags = Dword(data, pos);
  const uint32_t flags2 = Word(data, static_cast<int64_t>(pos) + 4);
  pos += DxfnHeaderSize;
  // The blocks lie back to back in this fixed order without lengths or tags, apart from the user
  // number format. Testing them in another order, or a loader that moved pos by the wrong amount,
  // would misread all that follows. A block that is absent leaves its part of dxf untouched.
  if (flags & AtrNum) LoadNumericFormatBlock(numberFormats, data, pos, flags, flags2, dxf);
  if (flags & AtrFnt) LoadFontBlock(data, pos, dxf);
  if (flags & AtrAlc) LoadAlignmentBlock(data, pos, flags, flags2, dxf);
  if (flags & AtrBdr) LoadBorderBlock(data, pos, flags, dxf);
  if (flags & AtrPat) LoadPatternBlock(data, pos, flags, dxf);
  if (flags & AtrProt) LoadProtectionBlock(data, pos, flags, dxf);
}

void TCFRecord::LoadNumericFormatBlock(TFormatRecordList* numberFormats, std::span<const uint8_t> data,
                                       int32_t& pos, uint32_t flags, uint32_t flags2, TDXFRecord& dxf) {
  // Cleared before anything is decided, so a dxf that already had a number format loses it when
  // the block is present but marked as not included.
  dxf.NumFormat.reset();
  const bool included = (flags & IfmtNinch) == 0;
  if ((flags2 & FIfmtUser) == 0) {
    // The short form is two bytes with the id in the second. Bytes 00 0E give id 14. An id without
    // a known text sets no format, yet pos still moves on by 2.
    const int32_t ifmt = static_cast<int32_t>(Byte(data, static_cast<int64_t>(pos) + 1));
    const std::u16string text = numberFormats ? numberFormats->DxfFormat(ifmt)
                                              : TFormatRecordList::XlsDxfBuiltInFormats(ifmt, nullptr);
    if (included && !text.empty()) dxf.SetFormat(ifmt, text);
    pos += 2;
    return;
  }
  // This length counts its own two bytes. A user format of four 8-bit characters has 2 + 2 + 1 + 4
  // = 9.
  const int32_t cb = static_cast<int32_t>(Word(data, pos));
  // The block holds cb, the character count and the option byte at least.
  if (cb < 5) Invalid();
  Need(data, pos, cb);
  // Cutting the block out first makes the next checks run against cb instead of the whole record,
  // so a character count too large for the block cannot pull in bytes of the block behind it.
  const std::span<const uint8_t> block = data.subspan(static_cast<size_t>(pos), static_cast<size_t>(cb));
  const uint32_t count = Word(block, 2);
  // The lowest option bit selects 16-bit characters; otherwise each character is one byte, widened
  // to 16 bits.
  const bool wide = (Byte(block, 4) & 1) != 0;
  Need(block, 5, static_cast<int64_t>(count) * (wide ? 2 : 1));
  std::u16string text(count, u'\0');
  for (uint32_t i = 0; i < count; ++i)
    text[i] = static_cast<char16_t>(wide ? Word(block, 5 + 2 * static_cast<int64_t>(i)) : Byte(block, 5 + i));
  // An excluded format is still parsed and skipped, but not added to the list. Without a list the
  // id is -1, which IsBuiltInFormatID rejects, so the format is later written out as text.
  if (included) {
    const int32_t id = numberFormats ? numberFormats->AddFormat(text) : -1;
    dxf.SetFormat(id, numberFormats ? numberFormats->Format(id) : text);
  }
  pos += cb;
}

// The 64 bytes in front of the height are not read. What the block sets goes into apply and the
// values into font, and both replace the ones in dxf as a whole.
void TCFRecord::LoadFontBlock(std::span<const uint8_t> data, int32_t& pos, TDXFRecord& dxf) {
  Need(data, pos, FontBlockSize);
  const int64_t p = pos;
  TVevFont font = TVevFont::Create();
  TVevApplyFont apply = TVevApplyFont::Create();
  const uint32_t height = Dword(data, p + 64), ts = Dword(data, p + 68), bls = Word(data, p + 72),
                 sss = Word(data, p + 74), uls = Byte(data, p + 76), icv = Dword(data, p + 80),
                 tsNinch = Dword(data, p + 88), sssNinch = Dword(data, p + 92), ulsNinch = Dword(data, p + 96);
  if (height != NotSet) {
    // The height is in twentieths of a point, so 220 is 11 points. Values above 0x7FFF are cut to
    // that limit before the signed cast.
    font.Size20 = static_cast<int32_t>(std::min<uint32_t>(height, 0x7FFF));
    apply.ApplySize = true;
  }
  // The Ninch fields work in reverse: a clear bit means the format sets the property, a set bit
  // that the cell keeps its own.
  if ((tsNinch & 0x02) == 0) {
    // Bold follows the italic bit of tsNinch.
    apply.StyleMask |= TVevFontStyles::Bold | TVevFontStyles::Italic;
    SetStyle(font, TVevFontStyles::Italic, (ts & 0x02) != 0);
    // Bold is stored as a weight, not a flag. The writer uses 700 and 400, which fall on either
    // side of this limit.
    SetStyle(font, TVevFontStyles::Bold, bls > 600);
  }
  if ((tsNinch & 0x80) == 0) {
    apply.StyleMask |= TVevFontStyles::StrikeOut;
    SetStyle(font, TVevFontStyles::StrikeOut, (ts & 0x80) != 0);
  }
  // Superscript and subscript share one code, so they are applied together; code 0 switches both
  // off.
  if (sssNinch == 0) {
    apply.StyleMask |= TVevFontStyles::Superscript | TVevFontStyles::Subscript;
    SetStyle(font, TVevFontStyles::Superscript, sss == 1);
    SetStyle(font, TVevFontStyles::Subscript, sss == 2);
  }
  if (ulsNinch == 0) {
    apply.ApplyUnderline = true;
    font.Underline = UnderlineFromCode(uls);
  }
  if (icv != NotSet) {
    apply.ApplyColor = true;
    font.Color = TExcelColor::FromBiff8ColorIndex(icv);
  }
  dxf.Font = font;
  dxf.ApplyFont = apply;
  pos += FontBlockSize;
}

void TCFRecord::LoadAlignmentBlock(std::span<const uint8_t> data, int32_t& pos, uint32_t flags, uint32_t flags2,
                                   TDXFRecord& dxf) {
  Need(data, pos, AlignmentBlockSize);
  const int64_t p = pos;
  // The first byte packs horizontal alignment in bits 0 to 2, wrap in bit 3, vertical alignment in
  // bits 4 to 6 and justify last in bit 7. 0x29 is horizontal 1, wrapped, vertical 2.
  const uint32_t b0 = Byte(data, p), rotation = Byte(data, p + 1), b2 = Byte(data, p + 2);
  const int32_t iIndent = static_cast<int32_t>(Dword(data, p + 4));
  TVevCellAlignment alignment = TVevCellAlignment::Create();
  alignment.VAlignment = TVVevAlignment::Bottom;
  TVevApplyCellAlignment apply = TVevApplyCellAlignment::Create();
  if ((flags & AlchNinch) == 0) {
    apply.HAlignment = true;
    alignment.HAlignment = static_cast<THVevAlignment>(b0 & 0x07);
  }
  if ((flags & WrapNinch) == 0) {
    apply.WrapText = true;
    alignment.WrapText = (b0 & 0x08) != 0;
  }
  if ((flags & AlcvNinch) == 0) {
    apply.VAlignment = true;
    const uint32_t v = (b0 >> 4) & 0x07;
    // Codes past distributed have no meaning: bottom, as a fresh format has.
    alignment.VAlignment = v <= 4 ? static_cast<TVVevAlignment>(v) : TVVevAlignment::Bottom;
  }
  if ((flags & KintoNinch) == 0) {
    apply.JustLast = true;
    alignment.JustLast = (b0 & 0x80) != 0;
  }
  if ((flags & TrotNinch) == 0) {
    apply.Rotation = true;
    alignment.Rotation = static_cast<uint8_t>(rotation);
  }
  if ((flags & ShrinkNinch) == 0) {
    apply.ShrinkToFit = true;
    alignment.ShrinkToFit = (b2 & 0x10) != 0;
  }
  // Two conditions have to hold, since the reading order bits count only when the second flag word
  // has FZeroInited set. Without it the reading order stays unapplied.
  if ((flags & ReadingOrderNinch) == 0 && (flags2 & FZeroInited) != 0) {
    apply.ReadingOrder = true;
    const uint32_t order = (b2 >> 6) & 0x03;
    alignment.ReadingOrder = order <= 2 ? static_cast<TVevReadingOrder>(order) : TVevReadingOrder::Context;
  }
  if ((flags & CIndentNinch) == 0) {
    apply.Indent = true;
    // The value 255 refers to the 4-bit indent in b2: with b2 at 0x42 the indent is 2. Values 0 to
    // 250 are taken directly. Anything else becomes 0, including a stored 0xFFFFFFFF, which is
    // negative after the signed cast.
    if (iIndent == 255)
      alignment.Indent = static_cast<uint8_t>(b2 & 0x0F);
    else if (iIndent >= 0 && iIndent <= 250)
      alignment.Indent = static_cast<uint8_t>(iIndent);
    else
      alignment.Indent = 0;
  }
  dxf.CellAlignment = alignment;
  dxf.ApplyCellAlignment = apply;
  pos += AlignmentBlockSize;
}

void TCFRecord::LoadBorderBlock(std::span<const uint8_t> data, int32_t& pos, uint32_t flags, TDXFRecord& dxf) {
  Need(data, pos, BorderBlockSize);
  const int64_t p = pos;
  // Six of the eight bytes are used: four 4-bit line styles, then 7-bit colour indexes starting at
  // bits 0, 7, 16 and 23. Styles 0x0021 with colours 0x0508 give left style 1 in colour 8 and
  // right style 2 in colour 10.
  const uint32_t styles = Word(data, p), colors = Dword(data, p + 2);
  TVevBorders borders = TVevBorders::Create();
  TVevApplyBorders apply = TVevApplyBorders::Create();
  // A side whose Ninch bit is set keeps the default border and stays unapplied, whatever its style
  // and colour bits hold.
  const auto side = [&](uint32_t ninch, bool& applied, TVevOneBorder& border, int styleShift, int colorShift) {
    if (flags & ninch) return;
    applied = true;
    border = TVevOneBorder::Create(static_cast<TVevBorderStyle>((styles >> styleShift) & 0x0F),
                                   TExcelColor::FromBiff8ColorIndex((colors >> colorShift) & 0x7F));
  };
  side(LeftNinch, apply.ApplyLeft, borders.Left, 0, 0);
  side(RightNinch, apply.ApplyRight, borders.Right, 4, 7);
  side(TopNinch, apply.ApplyTop, borders.Top, 8, 16);
  side(BottomNinch, apply.ApplyBottom, borders.Bottom, 12, 23);
  dxf.Borders = borders;
  dxf.ApplyBorders = apply;
  pos += BorderBlockSize;
}

void TCFRecord::LoadPatternBlock(std::span<const uint8_t> data, int32_t& pos, uint32_t flags, TDXFRecord& dxf) {
  Need(data, pos, PatternBlockSize);
  // The pattern is in the top 6 bits of the first word. TVevPatternStyle values are one higher
  // than the file's codes, so 0x0400 is code 1 and style value 2.
  const uint32_t fls = Word(data, pos) >> 10, colors = Word(data, static_cast<int64_t>(pos) + 2);
  TVevFillPattern fill = TVevFillPattern::Create();
  TCondFmtApplyFill apply;
  if ((flags & FlsNinch) == 0) {
    apply.Pattern = true;
    // Codes past the last pattern have no meaning: solid, the fill a rule shows most.
    fill.Pattern = fls <= MaxFls ? static_cast<TVevPatternStyle>(fls + 1) : TVevPatternStyle::Solid;
  }
  if ((flags & IcvFNinch) == 0) {
    apply.FgColor = true;
    fill.FgColor = TExcelColor::FromBiff8ColorIndex(colors & 0x7F);
  }
  if ((flags & IcvBNinch) == 0) {
    apply.BgColor = true;
    fill.BgColor = TExcelColor::FromBiff8ColorIndex((colors >> 7) & 0x7F);
  }
  dxf.SetFill(fill, apply);
  pos += PatternBlockSize;
}

void TCFRecord::LoadProtectionBlock(std::span<const uint8_t> data, int32_t& pos, uint32_t flags, TDXFRecord& dxf) {
  const uint32_t bits = Word(data, pos);
  // Starts from locked and not hidden, so a bit that is not applied keeps that value. Word does
  // the bounds check for this two-byte block.
  dxf.Protection = TVevProtection{true, false};
  dxf.ApplyLocked = (flags & LockedNinch) == 0;
  dxf.ApplyHidden = (flags & HiddenNinch) == 0;
  if (dxf.ApplyLocked) dxf.Protection.Locked = (bits & 0x01) != 0;
  if (dxf.ApplyHidden) dxf.Protection.Hidden = (bits & 0x02) != 0;
  pos += ProtectionBlockSize;
}

// ---- Writing

const TDXFRecord* TCFRecord::RuleDxf(const TDXFRecordList* dxfList, const TConditionalFormatRuleDXF& rule) {
  // An index outside the list counts as no format, and the rule is then written with the bare flag
  // words of NoFormatFlags.
  if (!dxfList || rule.DxfId < 0 || rule.DxfId >= dxfList->Get_Count()) return nullptr;
  return dxfList->Get_Item(rule.DxfId);
}

bool TCFRecord::WantsFontBlock(const TDXFRecord* dxf) {
  return dxf && dxf->ApplyFont.HasValue() && !dxf->ApplyFont.Get_IsEmpty();
}

bool TCFRecord::WantsBorderBlock(const TDXFRecord* dxf) {
  return dxf && dxf->ApplyBorders.HasValue() && !dxf->ApplyBorders.Get_IsEmpty();
}

bool TCFRecord::WantsPatternBlock(const TDXFRecord* dxf) { return dxf && !dxf->ApplyFill.Get_IsEmpty(); }

void TCFRecord::ToBiff8(TFunctionCache* cache, const TDXFRecordList* dxfList, TConditionalFormatRuleDXF& rule,
                        const TRangeValuesList* ranges, INameRecordList* names, TExcelFile* workbook,
                        bool onlyCalcSize, int32_t& size, std::vector<uint8_t>& data) {
  data.clear();
  TEncoded f1, f2;
  // Type 2 is a formula rule. Every kind except CellIs is written that way, with the standard
  // formula that expresses its condition.
  int32_t ct = 2, cp = 0;
  if (rule.Kind == TConditionalFormatKind::CellIs) {
    ct = 1;
    cp = static_cast<int32_t>(rule.ConditionType);
    f1 = Encode(rule.Formula1.get(), names);
    f2 = Encode(rule.Formula2.get(), names);
  } else {
    const TExcelRange noRange(0, 0, 0, 0);
    // The standard formula is built over the first range; a format without ranges falls back to
    // (0, 0, 0, 0).
    const TExcelRange& first = ranges && ranges->Get_Count() > 0 ? *ranges->Get_Item(0) : noRange;
    TCondFmtTemplates::TStandardFormula formula = TCondFmtTemplates::GetStandardFormula(rule, cache, first);
    f1 = Encode(formula.Tokens, names);
  }

  const TDXFRecord* dxf = RuleDxf(dxfList, rule);
  const bool font = WantsFontBlock(dxf), border = WantsBorderBlock(dxf), fill = WantsPatternBlock(dxf);
  // The number format is left out of a CF record here and in the SaveBiff8Format call below, and
  // the two must match. A 5-byte formula with no format gives 5 + 6 + 6 = 17 bytes; a fill adds 4.
  size = static_cast<int32_t>(f1.Bytes.size() + f2.Bytes.size()) + 6 + DxfnSize(dxf, false, fill, border, font);
  if (onlyCalcSize) return;

  data.assign(static_cast<size_t>(size), 0);
  data[0] = static_cast<uint8_t>(ct);
  data[1] = static_cast<uint8_t>(cp);
  // The length fields take Rpn rather than the size of Bytes, because the extra data of the tokens
  // is copied along but not counted in the length. ReadFormula expects the same.
  Put16(data, 2, static_cast<uint32_t>(f1.Rpn));
  Put16(data, 4, static_cast<uint32_t>(f2.Rpn));
  int32_t pos = SaveBiff8Format(workbook, dxf, false, 6, data, fill, border, font);
  // The copies run to the end of the buffer without a check of their own, so they depend on
  // DxfnSize having predicted the position SaveBiff8Format returned.
  for (const TEncoded* f : {&f1, &f2}) {
    std::copy(f->Bytes.begin(), f->Bytes.end(), data.begin() + pos);
    pos += static_cast<int32_t>(f->Bytes.size());
  }
}

int32_t TCFRecord::DxfnSize(const TDXFRecord* dxf, bool includeNumberFormat, bool hasFill, bool hasBorder,
                            bool hasFont) {
  // Has to follow the same conditions as SaveBiff8Format. Font, border and fill without a number
  // format give 6 + 118 + 8 + 4 = 136 bytes, and a null dxf gives 6 whatever the other arguments
  // say.
  int32_t size = DxfnHeaderSize;
  if (dxf && includeNumberFormat && dxf->NumFormat) {
    if (BuiltInId(*dxf) >= 0)
      size += 2;
    else
      size += 2 + Biff8TextSize(dxf->NumFormat->Format, 2);
  }
  if (dxf && hasFont) size += FontBlockSize;
  if (dxf && hasBorder) size += BorderBlockSize;
  if (dxf && hasFill) size += PatternBlockSize;
  return size;
}

int32_t TCFRecord::SaveBiff8Format(TExcelFile* workbook, const TDXFRecord* dxf, bool includeNumberFormat,
                                   int32_t pos, std::vector<uint8_t>& data, bool hasFill, bool hasBorder,
                                   bool hasFont) {
  const int32_t end = pos + DxfnSize(dxf, includeNumberFormat, hasFill, hasBorder, hasFont);
  if (data.size() < static_cast<size_t>(end)) data.resize(static_cast<size_t>(end), 0);
  // Fields the code below skips are thereby zero even when the caller passes a used buffer. Bytes
  // outside the block are not touched.
  std::fill(data.begin() + pos, data.begin() + end, uint8_t{0});

  uint32_t flags = GetOptionFlags(dxf, includeNumberFormat);
  // The presence bits say exactly which blocks follow.
  if (dxf) {
    flags &= ~(AtrFnt | AtrBdr | AtrPat);
    if (hasFont) flags |= AtrFnt;
    if (hasBorder) flags |= AtrBdr;
    if (hasFill) flags |= AtrPat;
  }
  const bool numFormat = dxf && includeNumberFormat && dxf->NumFormat;
  const bool userFormat = numFormat && BuiltInId(*dxf) < 0;
  Put32(data, pos, flags);
  // Low and high byte of the second flag word: 0x01 is FIfmtUser, and 0x80 in the high byte is bit
  // 15, FZeroInited.
  data[static_cast<size_t>(pos) + 4] = userFormat ? 0x01 : 0x00;
  data[static_cast<size_t>(pos) + 5] = 0x80;
  int32_t p = pos + DxfnHeaderSize;
  if (!dxf) return p;

  if (numFormat) {
    if (!userFormat) {
      // The cast loses nothing, since IsBuiltInFormatID accepts ids from 0 to 255 and nothing
      // else.
      data[static_cast<size_t>(p) + 1] = static_cast<uint8_t>(dxf->NumFormat->FormatId);
      p += 2;
    } else {
      std::vector<uint8_t> text;
      AppendBiff8Text(text, dxf->NumFormat->Format, 2);
      // The length includes its own two bytes, as LoadNumericFormatBlock expects when it moves pos
      // by it.
      Put16(data, p, static_cast<uint32_t>(text.size() + 2));
      std::copy(text.begin(), text.end(), data.begin() + p + 2);
      p += static_cast<int32_t>(text.size()) + 2;
    }
  }

  if (hasFont) {
    const TVevFont& font = dxf->Font.IsNull() ? TVevFont::Create() : dxf->Font;
    const TVevApplyFont apply = dxf->ApplyFont.IsNull() ? TVevApplyFont::Create() : dxf->ApplyFont;
    const bool boldItalic = apply.HasStyleBoldAndItalic(), strike = apply.HasStyleStrikeout(),
               subSuper = apply.HasStyleSubSuperscript();
    uint32_t ts = 0;
    Put32(data, p + 64, apply.ApplySize ? static_cast<uint32_t>(font.Size20) : NotSet);
    // Bold and italic are written as a pair because one Ninch bit governs both. Setting one of
    // them therefore also fixes the other.
    if (boldItalic) {
      if (HasStyles(font.Style, TVevFontStyles::Italic)) ts |= 0x02;
      Put16(data, p + 72, HasStyles(font.Style, TVevFontStyles::Bold) ? 700 : 400);
    }
    if (strike && HasStyles(font.Style, TVevFontStyles::StrikeOut)) ts |= 0x80;
    Put32(data, p + 68, ts);
    if (subSuper) {
      const uint32_t sss = HasStyles(font.Style, TVevFontStyles::Superscript)  ? 1
                           : HasStyles(font.Style, TVevFontStyles::Subscript) ? 2
                                                                              : 0;
      Put16(data, p + 74, sss);
    }
    if (apply.ApplyUnderline) data[static_cast<size_t>(p) + 76] = TFontDat::UnderlineCode(font.Underline);
    Put32(data, p + 80, apply.ApplyColor ? ColorIndex(font.Color, workbook, TAutomaticColor::Font) : NotSet);
    uint32_t tsNinch = 0x18;
    // These bits mirror the tests in LoadFontBlock. With bold and italic applied but strikeout
    // not, the word becomes 0x18 | 0x80 = 0x98.
    if (!boldItalic) tsNinch |= 0x02;
    if (!strike) tsNinch |= 0x80;
    Put32(data, p + 88, tsNinch);
    Put32(data, p + 92, subSuper ? 0 : 1);
    Put32(data, p + 96, apply.ApplyUnderline ? 0 : 1);
    Put16(data, p + 116, 1);
    p += FontBlockSize;
  }

  if (hasBorder) {
    const TVevBorders& b = dxf->Borders.IsNull() ? TVevBorders::Create() : dxf->Borders;
    const TVevApplyBorders& apply = dxf->ApplyBorders;
    uint32_t styles = 0, colors = 0;
    const auto side = [&](bool applied, const TVevOneBorder& border, int styleShift, int colorShift) {
      if (!applied) return;
      styles |= (static_cast<uint32_t>(border.Style) & 0x0F) << styleShift;
      colors |= (ColorIndex(border.Color, workbook, TAutomaticColor::DefaultForeground) & 0x7F) << colorShift;
    };
    // A caller may ask for a border block although ApplyBorders is null. All sides are then
    // written as zero, and GetOptionFlags marks them as unchanged.
    const bool has = apply.HasValue();
    side(has && apply.ApplyLeft, b.Left, 0, 0);
    side(has && apply.ApplyRight, b.Right, 4, 7);
    side(has && apply.ApplyTop, b.Top, 8, 16);
    side(has && apply.ApplyBottom, b.Bottom, 12, 23);
    Put16(data, p, styles);
    Put32(data, p + 2, colors);
    p += BorderBlockSize;
  }

  if (hasFill) {
    TVevPatternStyle pattern = dxf->Fill.Pattern;
    TExcelColor fg = dxf->Fill.FgColor, bg = dxf->Fill.BgColor;
    // The block has no room for a gradient, so it is reduced to a solid fill in the colour of its
    // first stop. Without stops the fill's own foreground colour stays.
    if (pattern == TVevPatternStyle::Gradient) {
      pattern = TVevPatternStyle::Solid;
      bg = TExcelColor::Automatic();
      const IExcelGradient* gradient = dxf->Fill.Get_Gradient();
      if (gradient && !gradient->Stops().empty()) fg = gradient->Stops()[0].Color;
    }
    const TCondFmtApplyFill& apply = dxf->ApplyFill;
    if (apply.Pattern) {
      // Undoes the + 1 of LoadPatternBlock: style value 2 becomes code 1 and the word 0x0400. The
      // clamp keeps the result among the codes the reader accepts.
      const int32_t fls = std::clamp(static_cast<int32_t>(pattern) - 1, 0, MaxFls);
      Put16(data, p, static_cast<uint32_t>(fls) << 10);
    }
    uint32_t colors = 0;
    // Foreground in the low 7 bits, background in the next 7: indexes 10 and 13 give 10 + 13 * 128
    // = 0x068A. A colour that is not applied stays 0, and its Ninch bit tells the reader to ignore
    // it.
    if (apply.FgColor) colors |= ColorIndex(fg, workbook, TAutomaticColor::DefaultForeground) & 0x7F;
    if (apply.BgColor) colors |= (ColorIndex(bg, workbook, TAutomaticColor::DefaultBackground) & 0x7F) << 7;
    Put16(data, p + 2, colors);
    p += PatternBlockSize;
  }
  return p;
}

uint32_t TCFRecord::GetOptionFlags(const TDXFRecord* dxf, bool includeNumberFormat) {
  if (!dxf) return NoFormatFlags;
  // Bits 0 to 9 cover alignment and protection, so both start as unchanged and stay so; their
  // presence bits are never set here. A format with just a background colour and no number format
  // ends as 0xA03BFFFF: IcvBNinch is clear and AtrPat is set.
  uint32_t flags = 0x3FF;
  const TVevApplyBorders& borders = dxf->ApplyBorders;
  if (borders.IsNull() || !borders.ApplyLeft) flags |= LeftNinch;
  if (borders.IsNull() || !borders.ApplyRight) flags |= RightNinch;
  if (borders.IsNull() || !borders.ApplyTop) flags |= TopNinch;
  if (borders.IsNull() || !borders.ApplyBottom) flags |= BottomNinch;
  flags |= DiagonalNinch;
  if (!dxf->ApplyFill.Pattern) flags |= FlsNinch;
  if (!dxf->ApplyFill.FgColor) flags |= IcvFNinch;
  if (!dxf->ApplyFill.BgColor) flags |= IcvBNinch;
  flags |= FontFlags;
  // One or the other: either a number format block follows, or the number format is marked as
  // unchanged.
  flags |= includeNumberFormat && dxf->NumFormat ? AtrNum : IfmtNinch;
  if (WantsFontBlock(dxf)) flags |= AtrFnt;
  if (WantsBorderBlock(dxf)) flags |= AtrBdr;
  if (WantsPatternBlock(dxf)) flags |= AtrPat;
  return flags;
}

bool TCFRecord::IsBuiltInFormatID(const TDXFRecord& dxf) {
  if (!dxf.NumFormat) return false;
  const int32_t id = dxf.NumFormat->FormatId;
  // The short form of the block has one byte for the id, so larger ids cannot use it.
  if (id < 0 || id > 0xFF) return false;
  // The id alone is not enough: a format whose text differs from the built-in one under the same
  // id is written as text, or reading it back would bring the wrong format.
  const std::u16string text = TFormatRecordList::XlsDxfBuiltInFormats(id, nullptr);
  return !text.empty() && text == dxf.NumFormat->Format;
}

} // namespace sarvex
