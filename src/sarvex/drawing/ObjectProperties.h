#pragma once
// Drawing objects that are more than pictures (autoshapes, text boxes, form controls, comment
// boxes, groups) as the object API and the XLSX readers describe them, with their small values:
// text-box alignment, DrawingML body properties, list and spinner data, cell ranges and the
// XLSX-only extension an object may carry.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/Nullable.h"
#include "sarvex/core/RichString.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/styles/DrawingRichString.h"
#include "sarvex/styles/HyperLink.h"
#include "sarvex/styles/LineStyle.h"

namespace sarvex {

class TExcelFile;

// An owned object that a copy of its holder clones (with the object's own Clone).
template <class T>
class TClonedPtr {
public:
  TClonedPtr() = default;
  TClonedPtr(std::unique_ptr<T> p) : FPtr(std::move(p)) {}
  TClonedPtr(const TClonedPtr& other) : FPtr(other.FPtr ? other.FPtr->Clone() : nullptr) {}
  TClonedPtr(TClonedPtr&&) noexcept = default;
  TClonedPtr& operator=(const TClonedPtr& other) {
    if (this != &other) FPtr = other.FPtr ? other.FPtr->Clone() : nullptr;
    return *this;
  }
  TClonedPtr& operator=(TClonedPtr&&) noexcept = default;
  TClonedPtr& operator=(std::unique_ptr<T> p) {
    FPtr = std::move(p);
    return *this;
  }
  T* get() const { return FPtr.get(); }
  T* operator->() const { return FPtr.get(); }
  T& operator*() const { return *FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  // Gives the object up (the sheet drawing keeps a web extension itself).
  std::unique_ptr<T> release() { return std::move(FPtr); }

private:
  std::unique_ptr<T> FPtr;
};

// Alignment and rotation codes of a text box as the OBJ text records give them.
class TObjectTextProperties : public TSarvexObject {
public:
  TObjectTextProperties() = default;
  TObjectTextProperties(bool lockText, int32_t hAlignment, int32_t vAlignment, int32_t textRotation)
      : LockText(lockText), HAlignment(hAlignment), VAlignment(vAlignment), TextRotation(textRotation) {}
  bool EqualValues(const TObjectTextProperties& other) const {
    return LockText == other.LockText && HAlignment == other.HAlignment && VAlignment == other.VAlignment &&
           TextRotation == other.TextRotation;
  }
  std::unique_ptr<TObjectTextProperties> Clone() const { return std::make_unique<TObjectTextProperties>(*this); }

  bool LockText = true;
  int32_t HAlignment = 0;
  int32_t VAlignment = 0;
  int32_t TextRotation = 0;
};

// The DrawingML "bodyPr" of an object's text, kept whole as XML; equality is that of the XML.
class TBodyPr : public TSarvexObject {
public:
  Nullable<int32_t> LIns, TIns, RIns, BIns;
  // 0 top, 1 centre, 2 bottom.
  int32_t Anchor = 0;
  bool AnchorCtr = false;
  bool Upright = false;
  std::u16string Xml;
  uint8_t AutoFit = 0;
  bool WrapText = false;

  int32_t Get_AnchorTextV() const { return Anchor >= 0 && Anchor <= 2 ? Anchor : 0; }
  // 0 to 5: top, centre, bottom, then the same centred horizontally.
  int32_t Get_AnchorText() const { return Get_AnchorTextV() + (AnchorCtr ? 3 : 0); }
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
  std::unique_ptr<TBodyPr> Clone() const { return std::make_unique<TBodyPr>(*this); }
};

// A combo or list box: its input range and the selection of each entry.
class TComboBoxProperties : public TSarvexObject {
public:
  TComboBoxProperties() = default;
  TComboBoxProperties(std::u16string formulaRange, int32_t selectionType, std::vector<bool> selections,
                      int32_t dropLines)
      : FormulaRange(std::move(formulaRange)), SelectionType(selectionType), DropLines(dropLines),
        Selections(std::move(selections)) {}
  std::unique_ptr<TComboBoxProperties> Clone() const { return std::make_unique<TComboBoxProperties>(*this); }

  std::u16string FormulaRange;
  int32_t SelectionType = 0;
  int32_t DropLines = 0;
  std::vector<bool> Selections;
  // The selected item of a single-selection list (1-based, 0 for none), as the XLSX readers give it.
  int32_t Sel = 0;
};

// A spinner or scroll bar. The empty value has Dx 16 and is not null. Val, the current value the
// XLSX readers give, does not count for nullness.
struct TSpinProperties {
  int32_t Min = 0, Max = 0, Incr = 0, Page = 0, Dx = 16;
  bool Horizontal = false;
  int32_t Val = 0;

  static TSpinProperties Create() { return {}; }
  static TSpinProperties Create(int32_t min, int32_t max, int32_t incr, int32_t page, int32_t dx,
                                bool horizontal = false) {
    return {min, max, incr, page, dx, horizontal};
  }
  static TSpinProperties Null() { return Create(0, 0, 0, 0, 0); }
  bool IsNull() const { return Min == 0 && Max == 0 && Incr == 0 && Page == 0 && Dx == 0; }
  bool HasValue() const { return !IsNull(); }
  TSpinProperties Clone() const { return *this; }
  bool operator==(const TSpinProperties&) const = default;
};

// An edit box of a dialog sheet: what it accepts (0 text, 1 whole number, 2 number, 3 cell
// reference, 4 formula), whether it takes several lines and shows a vertical scroll bar, and the
// object id of the list box it is linked to (0 for none; only an XLS file has a place for it).
struct TEditBoxProperties {
  int32_t Validation = 0;
  bool MultiLine = false;
  bool VScroll = false;
  int32_t ListBoxId = 0;
  bool operator==(const TEditBoxProperties&) const = default;
};

// A range of cells given by two corners; a null corner cannot be set.
class TCellAddressRange {
public:
  TCellAddressRange() = default;
  TCellAddressRange(const TCellAddress& topLeft, const TCellAddress& bottomRight);
  static TCellAddressRange Null() { return {}; }
  bool IsNull() const { return FTopLeft.IsNull() && FBottomRight.IsNull(); }
  bool HasValue() const { return !IsNull(); }
  const TCellAddress& Get_TopLeft() const { return FTopLeft; }
  const TCellAddress& Get_BottomRight() const { return FBottomRight; }
  // "The parameter "TopLeft" cannot be null." for a null address.
  void Set_TopLeft(const TCellAddress& value);
  void Set_BottomRight(const TCellAddress& value);

private:
  TCellAddress FTopLeft;
  TCellAddress FBottomRight;
};

// Slicer2012: a slicer read inside a choice of the 2012 slicer namespace.
enum class TExtensionType : int32_t { None = 0, ChartSpace = 1, Slicer = 2, Slicer2012 = 3, Timeline = 4, WebExtension = 5 };

// XLSX-only data that came with an object (a chart space, a slicer, a timeline, a web extension);
// slicers and timelines keep the inner XML of their graphic data, written back unchanged.
class TXlsxObjectExtension : public TSarvexObject {
public:
  explicit TXlsxObjectExtension(TExtensionType kind) : Kind(kind) {}
  TXlsxObjectExtension(TExtensionType kind, std::u16string xml) : Kind(kind), Xml(std::move(xml)) {}
  virtual std::unique_ptr<TXlsxObjectExtension> MemberwiseClone() const {
    return std::make_unique<TXlsxObjectExtension>(*this);
  }
  virtual std::unique_ptr<TXlsxObjectExtension> Clone() const { return MemberwiseClone(); }
  TExtensionType Kind;
  std::u16string Xml;
};

struct TDrawingPoint {
  int64_t X = 0;
  int64_t Y = 0;
  static TDrawingPoint Create() { return {}; }
  static TDrawingPoint Create(int64_t x, int64_t y) { return {x, y}; }
  bool operator==(const TDrawingPoint&) const = default;
};

struct TDrawingSize {
  int64_t Width = 0;
  int64_t Height = 0;
  bool operator==(const TDrawingSize&) const = default;
};

enum class TCheckboxState : int32_t;
enum class TListBoxSelectionType : int32_t;

class TObjectProperties;
using IObjectProperties = TObjectProperties;
using IObjectPropertiesPtr = std::shared_ptr<TObjectProperties>;

class TObjectProperties : public TImageProperties {
public:
  TObjectProperties();
  TObjectProperties(const TClientAnchor& anchor, std::u16string shapeName);
  ~TObjectProperties() override;

  const TObjectTextProperties& Get_TextProperties() const { return *FTextProperties; }
  // Stores a copy of the values.
  void Set_TextProperties(const TObjectTextProperties& value) {
    FTextProperties = std::make_unique<TObjectTextProperties>(value);
  }
  TRichString GetRichText(TExcelFile* workbook) const;
  TDrawingPoint GetChOffs() const { return ChildOffset.GetHasValue() ? ChildOffset.GetValue() : FallbackOffset; }
  TDrawingSize GetChExt() const { return ChildExtent.GetHasValue() ? ChildExtent.GetValue() : FallbackExtent; }
  TComboBoxProperties& EnsureComboBoxProperties();
  const TComboBoxProperties* Get_ComboBoxProperties() const { return FComboBoxProperties.get(); }
  bool Get_IsWebAddin() const { return Extension && Extension->Kind == TExtensionType::WebExtension; }
  const IShapeFillPtr& Get_ShapeFill() const { return FShapeFill; }
  void Set_ShapeFill(IShapeFillPtr value) { FShapeFill = std::move(value); }
  const IShapeLinePtr& Get_ShapeBorder() const { return FShapeBorder; }
  void Set_ShapeBorder(IShapeLinePtr value) { FShapeBorder = std::move(value); }

  bool Equals(const TSarvexObject* other) const override;
  std::unique_ptr<TObjectProperties> Clone() const {
    return std::unique_ptr<TObjectProperties>(static_cast<TObjectProperties*>(DoClone().release()));
  }

  bool AutoSize = false;
  bool Hidden = false;
  TDrawingRichString Text;
  // The values the readers and writers carry with the object.
  int32_t ObjectType = 0;
  std::u16string LinkedCellFormula;
  bool TextLocked = false;
  // A check box's or option button's state: unchecked, checked or mixed.
  TCheckboxState Checked{};
  int32_t ObjectId = -1;
  bool Camera = false;
  std::u16string InputRangeFormula;
  std::u16string LinkFormula;
  std::u16string RelationshipId;
  bool Is3D = false;
  bool NoThreeD = false;
  TDrawingHyperlink HLinkClick;
  TDrawingHyperlink HLinkHover;
  TEffectProperties EffectProperties;
  IShapeEffectsPtr ShapeEffects;
  TClonedPtr<TBodyPr> BodyPr;
  std::u16string LstStyleXml;
  // A chart space or web extension; each copy owns its own. The chart object the drawing makes
  // of a description takes its chart space over (hence mutable).
  mutable TClonedPtr<TXlsxObjectExtension> Extension;
  std::u16string ControlXml;
  TSpinProperties SpinProperties = TSpinProperties::Null();
  TEditBoxProperties EditBox;
  std::vector<IObjectPropertiesPtr> NestedObjects;
  TDrawingPoint FallbackOffset;
  TDrawingSize FallbackExtent;
  Nullable<TDrawingPoint> ChildOffset;
  Nullable<TDrawingSize> ChildExtent;
  std::u16string MacroXml;
  bool IsWordArt = false;
  // The VML shape behind a DrawingML object: its name (U+0000 "s" and the id) or its id (-1 none).
  std::u16string LegacyShapeName;
  int32_t LegacyShapeId = -1;
  // An embedded OLE object: shown as an icon, linked, loaded automatically; its class, then its
  // two other OLE texts.
  bool OleIcon = false;
  bool OleDde = false;
  bool OleAutoLoad = false;
  std::array<std::u16string, 3> OleTexts;

protected:
  TObjectProperties(const TObjectProperties&) = default;
  std::unique_ptr<TBaseImageProperties> DoClone() const override;
  void CloneObjectInto(TObjectProperties& copy) const;

private:
  TClonedPtr<TObjectTextProperties> FTextProperties;
  TClonedPtr<TComboBoxProperties> FComboBoxProperties;
  IShapeFillPtr FShapeFill;
  IShapeLinePtr FShapeBorder;
};

IObjectPropertiesPtr TObjectProperties_Create(const TClientAnchor& anchor, std::u16string shapeName, bool autoSize,
                                              bool hidden, IShapeFillPtr shapeFill, IShapeLinePtr shapeBorder);

// A comment box.
class TCommentProperties : public TObjectProperties {
public:
  using TObjectProperties::TObjectProperties;
  TCommentProperties() = default;
  // A comment box drawn as the given object.
  explicit TCommentProperties(const TObjectProperties& box) : TObjectProperties(box) {}
  std::unique_ptr<TCommentProperties> Clone() const {
    return std::unique_ptr<TCommentProperties>(static_cast<TCommentProperties*>(DoClone().release()));
  }

protected:
  TCommentProperties(const TCommentProperties&) = default;
  std::unique_ptr<TBaseImageProperties> DoClone() const override;
};

// The standard box of the cell (1-based): one column right of the cell (of its merged range),
// one row up, 130 x 75 pixels, on the system colour of tool tips with a thin line.
std::unique_ptr<TCommentProperties> TCommentProperties_CreateStandard(int32_t row, int32_t col, TExcelFile& workbook);

} // namespace sarvex
