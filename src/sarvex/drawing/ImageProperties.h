#pragma once
// How the workbook API, the XLSX reader and the sheet drawing describe a picture: where it sits,
// where it came from, its crop, colour and protection settings, its name and texts; the same for
// header and footer pictures; and the list of objects found in a range.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/styles/Fills.h"

namespace sarvex {

class TShapeProperties;

// Crop margins (the 16.16 crop options). All negative is the null area.
struct TCropArea {
  int32_t CropFromTop = 0;
  int32_t CropFromBottom = 0;
  int32_t CropFromLeft = 0;
  int32_t CropFromRight = 0;

  static TCropArea Create() { return {}; }
  static TCropArea Create(int32_t top, int32_t bottom, int32_t left, int32_t right) { return {top, bottom, left, right}; }
  static TCropArea Null() { return {-1, -1, -1, -1}; }
  bool IsNull() const { return CropFromTop < 0 && CropFromBottom < 0 && CropFromLeft < 0 && CropFromRight < 0; }
  bool EqualValues(const TCropArea& other) const { return *this == other; }
  bool operator==(const TCropArea&) const = default;
};

// The size of a header or footer picture as its anchor record stores it.
struct THeaderOrFooterAnchor {
  int64_t Width = 0;
  int64_t Height = 0;

  static THeaderOrFooterAnchor Create() { return {}; }
  static THeaderOrFooterAnchor Create(int64_t width, int64_t height) { return {width, height}; }
  static THeaderOrFooterAnchor Null() { return {}; }
  bool IsNull() const { return Width == 0 && Height == 0; }
  bool HasValue() const { return !IsNull(); }
  THeaderOrFooterAnchor Clone() const { return *this; }
  static bool EqualValues(const THeaderOrFooterAnchor& a, const THeaderOrFooterAnchor& b);
  static constexpr int32_t Get_Length() { return 8; }
};

class TBaseImageProperties : public TRefCountObject {
public:
  TBaseImageProperties() = default;

  // A null area is kept as all zero.
  const TCropArea& Get_CropArea() const { return FCropArea; }
  void Set_CropArea(const TCropArea& value) { FCropArea = value.IsNull() ? TCropArea::Create() : value; }

  // The compared fields; Disabled, DefaultSize, the Auto flags and the picture fill do not count.
  bool Equals(const TSarvexObject* other) const override;
  std::unique_ptr<TBaseImageProperties> Clone() const { return DoClone(); }

  std::u16string FileName;
  // Colour shown transparent; -1 for none.
  int64_t TransparentColor = -1;
  // 16.16 fixed point; 0x10000 leaves the contrast unchanged.
  int32_t Contrast = 0x10000;
  int32_t Brightness = 0;
  int32_t Gamma = 0;
  bool Lock = true;
  bool Print = true;
  bool Published = false;
  bool Disabled = false;
  bool DefaultSize = false;
  bool AutoFill = false;
  bool AutoLine = false;
  bool AutoPic = true;
  std::u16string Macro;
  bool PreferRelativeSize = true;
  bool LockAspectRatio = true;
  bool Grayscale = false;
  bool BiLevel = false;
  bool DefaultsToLockedAspectRatio = false;
  std::shared_ptr<const TBlipFill> BlipFill;

protected:
  TBaseImageProperties(const TBaseImageProperties&) = default;
  // A copy of the concrete class; the picture fill is its own copy.
  virtual std::unique_ptr<TBaseImageProperties> DoClone() const;
  void CloneBaseInto(TBaseImageProperties& copy) const;

private:
  TCropArea FCropArea;
};

class TImageProperties : public TBaseImageProperties {
public:
  TImageProperties() = default;
  TImageProperties(const TClientAnchor& anchor, std::u16string fileName, std::u16string shapeName = u"");
  ~TImageProperties() override;

  bool Equals(const TSarvexObject* other) const override;
  std::unique_ptr<TImageProperties> Clone() const {
    return std::unique_ptr<TImageProperties>(static_cast<TImageProperties*>(DoClone().release()));
  }
  // Copies whose anchor cells are one more (0-based to 1-based) or one less; the NoCopy forms
  // change this object.
  std::unique_ptr<TImageProperties> Inc() const;
  std::unique_ptr<TImageProperties> Dec() const;
  TImageProperties& IncNoCopy();
  TImageProperties& DecNoCopy();
  // The shape name of the picture (the name the drawing shows for it).
  void Set_ShapeName(std::u16string name) { ShapeName = std::move(name); }

  TClientAnchor Anchor;
  std::u16string ShapeName;
  std::u16string AltText;
  std::u16string Title;
  std::shared_ptr<TShapeProperties> ShapeProperties;

protected:
  TImageProperties(const TImageProperties&) = default;
  std::unique_ptr<TBaseImageProperties> DoClone() const override;
  // The picture fields and the anchor copied into a derived copy.
  void CloneImageInto(TImageProperties& copy) const;
};

class THeaderOrFooterImageProperties : public TBaseImageProperties {
public:
  THeaderOrFooterImageProperties() { DefaultsToLockedAspectRatio = true; }
  bool Equals(const TSarvexObject* other) const override;
  std::unique_ptr<THeaderOrFooterImageProperties> Clone() const {
    return std::unique_ptr<THeaderOrFooterImageProperties>(
        static_cast<THeaderOrFooterImageProperties*>(DoClone().release()));
  }

  THeaderOrFooterAnchor Anchor;

protected:
  THeaderOrFooterImageProperties(const THeaderOrFooterImageProperties&) = default;
  std::unique_ptr<TBaseImageProperties> DoClone() const override;
};

// New settings of a header or footer picture: no anchor, no crop, locked aspect ratio by default.
std::unique_ptr<THeaderOrFooterImageProperties> THeaderOrFooterImageProperties_Create();

struct TIdAndShapeId {
  int32_t Id = 0;
  int64_t ShapeId = 0;
  bool operator==(const TIdAndShapeId&) const = default;
};

// The objects the sheet drawing finds in a range; with copies included, also the shape ids of
// each object's copies, one array per object in order.
class TExcelObjectList : public TSarvexObject {
public:
  explicit TExcelObjectList(bool includeCopies) : FIncludeCopies(includeCopies) {}
  void Add(int32_t id, int64_t shapeId) { FItems.push_back({id, shapeId}); }
  void Reverse();
  // The copy's shape id for object id, which must be the object being filled or the next one.
  void AddCopy(int32_t id, int64_t shapeId);
  bool Get_IncludeCopies() const { return FIncludeCopies; }
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  const TIdAndShapeId& Get_Item(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }
  // The finished arrays of copies, then the one being filled.
  std::vector<std::vector<int64_t>> Copies() const;

private:
  bool FIncludeCopies;
  std::vector<TIdAndShapeId> FItems;
  std::vector<std::vector<int64_t>> FCopies;
  std::vector<int64_t> FFilling;
  int32_t FFillingId = -1;
};

} // namespace sarvex
