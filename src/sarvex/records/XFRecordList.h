#pragma once
// The two cell-format lists of a workbook (style formats and cell formats), each de-duplicating
// its formats through a cache from value to position, the writer of both as one BIFF8 XF table
// with its XFCRC and XFEXT records, and the map from BIFF8 XF positions to list positions used
// while a file is read.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <span>
#include <vector>

#include "sarvex/records/Biff8XFMap.h"
#include "sarvex/records/XFRecord.h"

namespace sarvex {

class TXFExtRecordList;
class TPxlStream;
class TPxlSaveData;

class TSortedXFCache {
public:
  struct THash {
    size_t operator()(const TXFRecord* r) const { return static_cast<uint32_t>(r->GetHashCode()); }
  };
  struct TEqual {
    bool operator()(const TXFRecord* a, const TXFRecord* b) const { return a->Equals(b); }
  };
  std::unordered_map<const TXFRecord*, int32_t, THash, TEqual> Map;
};

class TXFRecordList : public TSarvexObject {
public:
  static constexpr int32_t MaxXFCount = 4000;

  TXFRecordList() = default;
  TXFRecordList(const TXFRecordList&) = delete;
  TXFRecordList& operator=(const TXFRecordList&) = delete;

  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TXFRecord* Get_Item(int32_t position) const { return FList.at(static_cast<size_t>(position)).get(); }
  void Add(std::unique_ptr<TXFRecord> record);
  void Insert(int32_t position, std::unique_ptr<TXFRecord> record);
  void Delete(int32_t position);
  void Clear();
  // Every record in its Pocket Excel form, in order.
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const;

  bool FindFormat(const TXFRecord& record, int32_t& position) const;
  // The position of an equal format, or the record appended and its position.
  int32_t AddFormat(std::unique_ptr<TXFRecord> record);
  void UpgradeCache(int32_t position, int32_t step);
  // Every change of a record inside the list goes through here, so the cache stays right.
  void InvalidateCache(int32_t position, const std::function<void(TXFRecord&)>& action);
  void AddExt(const TXFExtRecord& ext, int32_t position, TXFGlobals& globals);
  // Cell formats on the style take its linked groups, or the Normal style when it was deleted
  // (style may then be null).
  void UpdateChangedStyleInCellXF(int32_t styleIndex, const TXFRecord* style, bool deleted);
  static void EnsureMinimumCellXFs(TXFGlobals& globals);
  static void EnsureMinimumStyles(TXFGlobals& globals);
  std::vector<bool> GetUsedColors(int32_t paletteSize, const TFontRecordList& fonts, const TBorderList& borders,
                                  const TPatternList& patterns) const;

  // Gives palette positions 3 and up that no format uses the colours in use that the palette
  // lacks, in ascending ARGB order, until either runs out.
  void OptimizeColorPalette(int32_t paletteSize, const TXFGlobals& globals, TExcelFile& workbook) const;

  // Moves every format of a Pocket Excel file's list to the end of this one, with its font (the
  // font index of each source font position, as MergeFromPxlFont gives them; 0 for a position
  // past them), number format, borders and fill taken into this workbook's tables. A format that
  // fails is freed and the error passed on; those moved before it stay.
  void MergeFromPxlXF(TXFRecordList& source, std::span<const int32_t> fontIndexes, const TXFGlobals& sourceGlobals,
                      TXFGlobals& destGlobals);

  bool NeedsXFExt(const TXFGlobals& globals) const;
  // Called on the style-format list: the whole XF table, then the checksum and extensions.
  // On return styleMap holds the BIFF8 position of every style format and extraXFs the XFs
  // written that are no style format of the list (default outline XFs and the copies of a
  // style format that stands for a second outline position): cell format i >= 1 stands at
  // i + style formats + extraXFs, the first element of the save data's XF offsets.
  void SaveAllToStream(IDataStream& dataStream, const TXFGlobals& globals, const TXFRecordList& cellXF,
                       std::vector<int32_t>& styleMap, int32_t& extraXFs) const;
  void SaveXFExt(IDataStream& dataStream, std::span<const int32_t> styleMap, uint32_t crc, int32_t xfCount,
                 const TXFGlobals& globals, const TXFRecordList& cellXF) const;
  int32_t SizeWithXFExt(const TXFGlobals& globals, const TXFRecordList& cellXF) const;
  int32_t Get_SizeWithoutExt() const { return 24 * Get_Count(); }
  // The BIFF8 position of the outline style of table position i (1 to 14), or -1.
  static int32_t OutlineStyleXF(const TStyleRecordList& styles, int32_t i);

private:
  void OnAdd(TXFRecord* record, int32_t position);
  void OnDelete(TXFRecord* record, int32_t position);
  // Re-points the cache entry of the record's value from position to another equal record.
  void RemoveFromCache(const TXFRecord* record, int32_t position, bool removing);

  std::vector<std::unique_ptr<TXFRecord>> FList;
  TSortedXFCache Cache;
};

struct TBiff8XFPos {
  int32_t ListIndex = 0;
  TXFRecordList* List = nullptr;
  bool IsStyle = false;
};

class TBiff8XFMap : public IBiff8XFMap {
public:
  TBiff8XFMap(TXFRecordList& styleXF, TXFRecordList& cellXF) : FStyleXF(styleXF), FCellXF(cellXF) {}

  void Add(std::unique_ptr<TXFRecord> record);
  int32_t GetCellXF2007(int32_t biff8Position) const override;
  int32_t GetStyleXF2007(int32_t biff8Position) const;
  int32_t GetXF2007(int32_t biff8Position, bool& isStyle) const;
  static int32_t GetPxlCellXF2007(int32_t pxlXF, int32_t offset) { return pxlXF + offset; }
  int32_t Get_Count() const { return FStyleXF.Get_Count() + FCellXF.Get_Count(); }
  void AddExt(const TXFExtRecordList& exts, TXFGlobals& globals);

  std::vector<TBiff8XFPos> Positions;

private:
  TXFRecordList& FStyleXF;
  TXFRecordList& FCellXF;
};

} // namespace sarvex
