#pragma once
// How an outline is drawn (DrawingML `ln`), its arrow heads, and the effects of a shape or text
// run kept as XML. Line styles are immutable values shared read-only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/Nullable.h"
#include "sarvex/styles/FillStyle.h"

namespace sarvex {

enum class TPenAlignment : int32_t { Center = 0, Inset = 1 };
enum class TLineCap : int32_t { Round = 0, Square = 1, Flat = 2 };
enum class TCompoundLineType : int32_t { Single = 0, Double = 1, ThickThin = 2, ThinThick = 3, Triple = 4 };
enum class TLineDashing : int32_t {
  Solid = 0, DashSys = 1, DotSys = 2, DashDotSys = 3, DashDotDotSys = 4, DotGEL = 5, DashGEL = 6,
  LongDashGEL = 7, DashDotGEL = 8, LongDashDotGEL = 9, LongDashDotDotGEL = 10
};
enum class TLineJoin : int32_t { Bevel = 0, Miter = 1, Round = 2 };
// Also the XLS shape-option codes of line ends.
enum class TArrowStyle : int32_t { None = 0, Triangle = 1, Stealth = 2, Diamond = 3, Oval = 4, Arrow = 5 };
enum class TArrowLen : int32_t { Short = 0, Medium = 1, Long = 2 };
enum class TArrowWidth : int32_t { Narrow = 0, Medium = 1, Wide = 2 };

struct TLineArrow {
  TArrowStyle Style = TArrowStyle::None;
  TArrowLen Len = TArrowLen::Short;
  TArrowWidth Width = TArrowWidth::Narrow;

  static TLineArrow Create(TArrowStyle style, TArrowLen len, TArrowWidth width) { return {style, len, width}; }
  // No arrow head, of medium length and width.
  static TLineArrow GetNone() { return {TArrowStyle::None, TArrowLen::Medium, TArrowWidth::Medium}; }
  int32_t CompareTo(const TLineArrow& other) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TLineArrow&, const TLineArrow&) = default;
};

class TLineStyle;
using ILineStyle = TLineStyle;
using ILineStylePtr = std::shared_ptr<const ILineStyle>;

class TLineStyle : public TRefCountObject {
public:
  // Use the TLineStyle_Create factories.
  TLineStyle(IFillStylePtr fill, Nullable<int32_t> width, Nullable<TPenAlignment> penAlign, Nullable<TLineCap> lineCap,
             Nullable<TCompoundLineType> compoundLineType, Nullable<TLineDashing> dashing, Nullable<TLineJoin> join,
             Nullable<TLineArrow> headArrow, Nullable<TLineArrow> tailArrow);

  virtual ILineStylePtr MemberwiseClone() const;
  // A copy whose fill is the fill's own copy; the extra XML is shared (never changed).
  ILineStylePtr Clone() const;
  // The fill with its placeholder colour replaced; null when the line has no fill.
  IFillStylePtr ReplacePhClr(const TDrawingColor& color) const;
  int32_t CompareTo(const TSarvexObject* other) const;

  const IFillStylePtr& Get_Fill() const { return FFill; }
  // Null when not specified; readers supply TLineStyle_DefaultWidth where they need a width.
  Nullable<int32_t> Get_Width() const { return FWidth; }
  Nullable<TPenAlignment> Get_PenAlign() const { return FPenAlign; }
  Nullable<TLineCap> Get_LineCap() const { return FLineCap; }
  Nullable<TCompoundLineType> Get_CompoundLineType() const { return FCompoundLineType; }
  Nullable<TLineDashing> Get_Dashing() const { return FDashing; }
  Nullable<TLineJoin> Get_Join() const { return FJoin; }
  Nullable<TLineArrow> Get_HeadArrow() const { return FHeadArrow; }
  Nullable<TLineArrow> Get_TailArrow() const { return FTailArrow; }
  // XML of `ln` children that were not interpreted, written back after the known ones.
  const std::shared_ptr<const std::vector<std::u16string>>& Get_FExtra() const { return FExtra; }

  bool Equals(const TSarvexObject* other) const override;
  // The extra XML takes no part.
  int32_t GetHashCode() const override;

private:
  friend ILineStylePtr TLineStyle_Create(IFillStylePtr, Nullable<int32_t>, Nullable<TPenAlignment>, Nullable<TLineCap>,
                                         Nullable<TCompoundLineType>, Nullable<TLineDashing>, Nullable<TLineJoin>,
                                         Nullable<TLineArrow>, Nullable<TLineArrow>, std::vector<std::u16string>);

  IFillStylePtr FFill;
  Nullable<int32_t> FWidth;
  Nullable<TPenAlignment> FPenAlign;
  Nullable<TLineCap> FLineCap;
  Nullable<TCompoundLineType> FCompoundLineType;
  Nullable<TLineDashing> FDashing;
  Nullable<TLineJoin> FJoin;
  Nullable<TLineArrow> FHeadArrow;
  Nullable<TLineArrow> FTailArrow;
  std::shared_ptr<const std::vector<std::u16string>> FExtra;
};

ILineStylePtr TLineStyle_Create(IFillStylePtr fill);
ILineStylePtr TLineStyle_Create(IFillStylePtr fill, Nullable<int32_t> width);
ILineStylePtr TLineStyle_Create(IFillStylePtr fill, Nullable<int32_t> width, Nullable<TPenAlignment> penAlign,
                                Nullable<TLineCap> lineCap, Nullable<TCompoundLineType> compoundLineType,
                                Nullable<TLineDashing> dashing, Nullable<TLineJoin> join, Nullable<TLineArrow> headArrow,
                                Nullable<TLineArrow> tailArrow);
ILineStylePtr TLineStyle_Create(IFillStylePtr fill, Nullable<int32_t> width, Nullable<TPenAlignment> penAlign,
                                Nullable<TLineCap> lineCap, Nullable<TCompoundLineType> compoundLineType,
                                Nullable<TLineDashing> dashing, Nullable<TLineJoin> join, Nullable<TLineArrow> headArrow,
                                Nullable<TLineArrow> tailArrow, std::vector<std::u16string> extra);
// 9525 EMU: one pixel at 96 dpi.
constexpr int32_t TLineStyle_DefaultWidth() { return 9525; }
std::vector<std::u16string> TLineStyle_FExtra(const ILineStylePtr& style);

// The effect element of a shape or text run, kept as its XML text; empty is the null value.
struct TEffectProperties {
  std::u16string Xml;

  static TEffectProperties Create(std::u16string xml) { return {std::move(xml)}; }
  static TEffectProperties Null() { return {}; }
  bool IsNull() const { return Xml.empty(); }
  bool HasValue() const { return !Xml.empty(); }
  TEffectProperties Clone() const { return *this; }
  // Ordinal comparison of the XML.
  int32_t CompareTo(const TEffectProperties& other) const;
  bool Equals(const TEffectProperties& other) const { return CompareTo(other) == 0; }
  friend bool operator==(const TEffectProperties& a, const TEffectProperties& b) { return a.Equals(b); }
};

} // namespace sarvex
