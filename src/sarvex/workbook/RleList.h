#pragma once
// Sorted runs of adjacent columns that share properties (width and format, autofit marks,
// keep-together marks), and the run list that keeps them non-overlapping and joined.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TRleItem : public TSarvexObject {
public:
  TRleItem(int32_t firstCol, int32_t lastCol) : FirstCol(firstCol), LastCol(lastCol) {}
  // Same properties; the columns are not compared.
  virtual bool IsEqual(const TRleItem& other) const = 0;
  virtual std::unique_ptr<TRleItem> Clone() const = 0;

  int32_t FirstCol;
  int32_t LastCol;
};

// Width, format and COLINFO options of a run of columns.
class TColInfo : public TRleItem {
public:
  // keepOptions false marks the width as set by the user (bit 1).
  TColInfo(int32_t firstCol, int32_t lastCol, int32_t width, int32_t xf, int32_t options, bool keepOptions)
      : TRleItem(firstCol, lastCol), Width(width), XF(xf), Options(keepOptions ? options : options | 0x02) {}

  bool IsEqual(const TRleItem& other) const override;
  std::unique_ptr<TRleItem> Clone() const override { return std::make_unique<TColInfo>(*this); }

  bool IsHidden() const { return (Options & 0x01) != 0; }
  int32_t GetColOutlineLevel() const { return (Options >> 8) & 0x07; }
  void SetColOutlineLevel(int32_t level) { Options = (Options & ~0x0700) | ((level & 0x07) << 8); }
  bool IsDefW() const { return (Options & 0x02) == 0 && Width == 0x0924; }
  // A run that follows the default takes the new width (follow) or keeps its own as custom.
  void ChangeStandardWidth(int32_t newWidth, bool follow);

  int32_t Width;
  int32_t XF;
  int32_t Options;
};

class TColAutofitInfo : public TRleItem {
public:
  TColAutofitInfo(int32_t firstCol, int32_t lastCol, bool autofit, bool autofitMerged, double adjustment,
                  int32_t adjustmentFixed, int32_t minWidth, int32_t maxWidth)
      : TRleItem(firstCol, lastCol), Autofit(autofit), AutofitMerged(autofitMerged), Adjustment(adjustment),
        AdjustmentFixed(adjustmentFixed), MinWidth(minWidth), MaxWidth(maxWidth) {}
  bool IsEqual(const TRleItem& other) const override;
  std::unique_ptr<TRleItem> Clone() const override { return std::make_unique<TColAutofitInfo>(*this); }

  bool Autofit;
  bool AutofitMerged;
  double Adjustment;
  int32_t AdjustmentFixed;
  int32_t MinWidth;
  int32_t MaxWidth;
};

class TKeepTogetherInfo : public TRleItem {
public:
  TKeepTogetherInfo(int32_t firstCol, int32_t lastCol, int32_t level) : TRleItem(firstCol, lastCol), Level(level) {}
  bool IsEqual(const TRleItem& other) const override;
  std::unique_ptr<TRleItem> Clone() const override { return std::make_unique<TKeepTogetherInfo>(*this); }

  int32_t Level;
};

class TRleList : public TSarvexObject {
public:
  using TApply = std::function<void(TRleItem&)>;
  using TCreate = std::function<std::unique_ptr<TRleItem>(int32_t first, int32_t last)>;

  explicit TRleList(int32_t maxCol) : MaxCol(maxCol) { FItems.reserve(4); }

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises "Index out of bounds" outside 0..Count-1.
  TRleItem* AtPos(int32_t index) const;
  // The run covering col, or null; index is its position or that of the last run starting
  // before col (-1 when none). A column outside 0..MaxCol gives null with index 0.
  TRleItem* GetItem(int32_t col, int32_t& index) const;
  TRleItem* AtCol(int32_t col) const {
    int32_t index;
    return GetItem(col, index);
  }
  // Position of the run starting at col, else the complement of where one would go.
  int32_t ColBinarySearch(int32_t col) const;

  void Add(std::unique_ptr<TRleItem> run);
  void SetProp(int32_t first, int32_t last, const TApply& apply, const TCreate& create);
  void SetNull(int32_t first, int32_t last);
  void SplitColumn(TRleItem* run, int32_t& index, int32_t first, int32_t last);
  void InsertRange(int32_t first, int32_t count);
  void DeleteRange(int32_t first, int32_t count);
  void MoveCol(int32_t source, int32_t destination);
  void CopyCol(int32_t source, int32_t destination);
  void CopyFrom(const TRleList& other);
  void Clear() { FItems.clear(); }

  const int32_t MaxCol;

private:
  void Erase(int32_t index) { FItems.erase(FItems.begin() + index); }

  std::vector<std::unique_ptr<TRleItem>> FItems;
};

} // namespace sarvex
