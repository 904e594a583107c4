/*
 * Builds outline styles and lets them be copied, ordered, tested for equality and hashed by value.
 * The shorter factories pass unset values down to the nine-argument one, while the ten-argument
 * one also attaches the uninterpreted XML before the style is handed out as a pointer to const. An
 * unset property stays distinct from a set one in ordering and equality, though not always in the
 * hash. A new property has to enter both CompareTo and Equals, or the two would disagree about
 * which styles are the same.
 */
#include "sarvex/styles/LineStyle.h"

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMath.h"

namespace sarvex {

namespace {

template <class E>
int32_t LineStyleCompareEnum(E a, E b) {
  return CompareToValues(static_cast<int32_t>(a), static_cast<int32_t>(b));
}

// Null before any value; two values by their numbers.
template <class T>
int32_t CompareNullable(const Nullable<T>& a, const Nullable<T>& b) {
  if (a.GetIsNull()) return b.GetIsNull() ? 0 : -1;
  if (b.GetIsNull()) return 1;
  // The choice is made at compile time because an arrow is a struct: the enum branch casts to
  // int32_t, which would not compile for it.
  if constexpr (std::is_same_v<T, TLineArrow>)
    return a.GetValue().CompareTo(b.GetValue());
  else
    return LineStyleCompareEnum(a.GetValue(), b.GetValue());
}

// Null and a value numbered 0 give the same code, so an unset dash and Solid hash alike; Equals
// still tells them apart.
template <class T>
int32_t NullableCode(const Nullable<T>& v) {
  return v.GetHasValue() ? static_cast<int32_t>(v.GetValue()) : 0;
}

// The shorter list sorts first whatever it holds, so {"z"} comes before {"a", "b"}; only lists of
// equal length are compared string by string, the first difference deciding.
int32_t CompareStrings(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const int c = a[i].compare(b[i]);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

// Makes a null pointer and an empty list look the same to callers. The empty list is static
// because a reference to it is returned and must outlive the call.
const std::vector<std::u16string>& ExtraOf(const std::shared_ptr<const std::vector<std::u16string>>& extra) {
  static const std::vector<std::u16string> none;
  return extra ? *extra : none;
}

} // namespace

// Style outranks Len, which outranks Width: Triangle, Long, Wide against Stealth, Short, Narrow is
// settled by the styles alone, 1 against 2.
int32_t TLineArrow::CompareTo(const TLineArrow& other) const {
  if (int32_t c = LineStyleCompareEnum(Style, other.Style)) return c;
  if (int32_t c = LineStyleCompareEnum(Len, other.Len)) return c;
  return LineStyleCompareEnum(Width, other.Width);
}

int32_t TLineArrow::GetHashCode() const {
  return HashCoder::GetHash({static_cast<int32_t>(Style), static_cast<int32_t>(Len), static_cast<int32_t>(Width)});
}

TLineStyle::TLineStyle(IFillStylePtr fill, Nullable<int32_t> width, Nullable<TPenAlignment> penAlign,
                       Nullable<TLineCap> lineCap, Nullable<TCompoundLineType> compoundLineType,
                       Nullable<TLineDashing> dashing, Nullable<TLineJoin> join, Nullable<TLineArrow> headArrow,
                       Nullable<TLineArrow> tailArrow)
    : FFill(std::move(fill)), FWidth(width), FPenAlign(penAlign), FLineCap(lineCap),
      FCompoundLineType(compoundLineType), FDashing(dashing), FJoin(join), FHeadArrow(headArrow),
      FTailArrow(tailArrow) {}

// Unlike Clone, the copy shares the fill object with this style.
ILineStylePtr TLineStyle::MemberwiseClone() const { return std::make_shared<TLineStyle>(*this); }

ILineStylePtr TLineStyle::Clone() const {
  // Copied here rather than through MemberwiseClone, whose pointer to const would not let the fill
  // be replaced.
  auto copy = std::make_shared<TLineStyle>(*this);
  if (FFill) copy->FFill = FFill->Clone();
  return copy;
}

IFillStylePtr TLineStyle::ReplacePhClr(const TDrawingColor& color) const {
  return FFill ? FFill->ReplacePhClr(color) : nullptr;
}

// Properties are compared in a fixed order, the first difference deciding, with fill and extra XML
// last. Null or an object of another type gives -1.
int32_t TLineStyle::CompareTo(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TLineStyle*>(other);
  if (!o) return -1;
  if (int32_t c = CompareNullable(FWidth, o->FWidth)) return c;
  if (int32_t c = CompareNullable(FPenAlign, o->FPenAlign)) return c;
  if (int32_t c = CompareNullable(FLineCap, o->FLineCap)) return c;
  if (int32_t c = CompareNullable(FCompoundLineType, o->FCompoundLineType)) return c;
  if (int32_t c = CompareNullable(FDashing, o->FDashing)) return c;
  if (int32_t c = CompareNullable(FJoin, o->FJoin)) return c;
  if (int32_t c = CompareNullable(FHeadArrow, o->FHeadArrow)) return c;
  if (int32_t c = CompareNullable(FTailArrow, o->FTailArrow)) return c;
  // A line without fill sorts after any line with one.
  if (FFill) {
    if (int32_t c = FFill->CompareTo(o->FFill.get())) return c;
  } else if (o->FFill) {
    return 1;
  }
  return CompareStrings(ExtraOf(FExtra), ExtraOf(o->FExtra));
}

bool TLineStyle::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TLineStyle*>(other);
  if (!o) return false;
  return FWidth == o->FWidth && FPenAlign == o->FPenAlign && FLineCap == o->FLineCap &&
         FCompoundLineType == o->FCompoundLineType && FDashing == o->FDashing && FJoin == o->FJoin &&
         FHeadArrow == o->FHeadArrow && FTailArrow == o->FTailArrow && TFillStyle::SameFill(FFill, o->FFill) &&
         ExtraOf(FExtra) == ExtraOf(o->FExtra);
}

// Styles that differ only in their extra XML share a hash, which is allowed because equal styles
// still hash equally.
int32_t TLineStyle::GetHashCode() const {
  return HashCoder::GetHashObj({NullableCode(FWidth), NullableCode(FPenAlign), NullableCode(FLineCap),
                                NullableCode(FCompoundLineType), NullableCode(FDashing), NullableCode(FJoin),
                                Nullable<TLineArrow>::NotNull(FHeadArrow).GetHashCode(),
                                Nullable<TLineArrow>::NotNull(FTailArrow).GetHashCode(),
                                static_cast<const TSarvexObject*>(FFill.get())});
}

ILineStylePtr TLineStyle_Create(IFillStylePtr fill) { return TLineStyle_Create(std::move(fill), {}); }

ILineStylePtr TLineStyle_Create(IFillStylePtr fill, Nullable<int32_t> width) {
  return TLineStyle_Create(std::move(fill), width, {}, {}, {}, {}, {}, {}, {});
}

ILineStylePtr TLineStyle_Create(IFillStylePtr fill, Nullable<int32_t> width, Nullable<TPenAlignment> penAlign,
                                Nullable<TLineCap> lineCap, Nullable<TCompoundLineType> compoundLineType,
                                Nullable<TLineDashing> dashing, Nullable<TLineJoin> join, Nullable<TLineArrow> headArrow,
                                Nullable<TLineArrow> tailArrow) {
  return std::make_shared<TLineStyle>(std::move(fill), width, penAlign, lineCap, compoundLineType, dashing, join,
                                      headArrow, tailArrow);
}

ILineStylePtr TLineStyle_Create(IFillStylePtr fill, Nullable<int32_t> width, Nullable<TPenAlignment> penAlign,
                                Nullable<TLineCap> lineCap, Nullable<TCompoundLineType> compoundLineType,
                                Nullable<TLineDashing> dashing, Nullable<TLineJoin> join, Nullable<TLineArrow> headArrow,
                                Nullable<TLineArrow> tailArrow, std::vector<std::u16string> extra) {
  auto style = std::make_shared<TLineStyle>(std::move(fill), width, penAlign, lineCap, compoundLineType, dashing,
                                            join, headArrow, tailArrow);
  // The list is attached while the style is still mutable and unshared; an empty one is left as a
  // null pointer, which ExtraOf reads as empty.
  if (!extra.empty()) style->FExtra = std::make_shared<const std::vector<std::u16string>>(std::move(extra));
  return style;
}

// Returns a copy, so changing it leaves the style as it was; a null style gives an empty list.
std::vector<std::u16string> TLineStyle_FExtra(const ILineStylePtr& style) {
  return style ? ExtraOf(style->Get_FExtra()) : std::vector<std::u16string>{};
}

int32_t TEffectProperties::CompareTo(const TEffectProperties& other) const {
  const int c = Xml.compare(other.Xml);
  // Reduces the library's result, of which only the sign has meaning, to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace sarvex
