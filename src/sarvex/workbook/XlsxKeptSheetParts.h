#pragma once
// What an XLSX sheet carries that the model does not interpret but writes back as read: query
// tables and timelines (each the XML text of its part), the slicer lists, the OLE objects and
// ActiveX controls with the parts they relate to, kept under their shape ids, and the unknown
// children of cell elements (extension lists).
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/workbook/CellMetadataRefs.h"

namespace sarvex {

struct TMemberUse;
class TObjectProperties;

// A query table: the outer XML of its part's root element.
class TXlsxQueryTable : public TSarvexObject {
public:
  explicit TXlsxQueryTable(std::u16string xml) : Xml(std::move(xml)) {}
  static std::unique_ptr<TXlsxQueryTable> Create(std::u16string xml) {
    return std::make_unique<TXlsxQueryTable>(std::move(xml));
  }
  std::unique_ptr<TXlsxQueryTable> Clone() const { return Create(Xml); }
  std::u16string Xml;
};

class TXlsxQueryTableList : public TSarvexObject {
public:
  void Add(std::unique_ptr<TXlsxQueryTable> table) { FItems.push_back(std::move(table)); }
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  const TXlsxQueryTable& Get_Item(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
  std::unique_ptr<TXlsxQueryTableList> Clone() const;

private:
  std::vector<std::unique_ptr<TXlsxQueryTable>> FItems;
};

// A timeline: the outer XML of its part's root element.
class TTimeline : public TSarvexObject {
public:
  explicit TTimeline(std::u16string xml) : Xml(std::move(xml)) {}
  static std::unique_ptr<TTimeline> Create(std::u16string xml) { return std::make_unique<TTimeline>(std::move(xml)); }
  std::u16string Xml;
};

class TTimelineList : public TSarvexObject {
public:
  void Add(std::unique_ptr<TTimeline> timeline) { FItems.push_back(std::move(timeline)); }
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  const TTimeline& Get_Item(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
  std::unique_ptr<TTimelineList> Clone() const;

private:
  std::vector<std::unique_ptr<TTimeline>> FItems;
};

// The properties of an OLE object's or a control's objectPr / controlPr element.
struct TControlProperties {
  bool Locked = true;
  bool DefaultSize = true;
  bool Print = true;
  bool Disabled = false;
  bool RecalcAlways = false;
  bool UiObject = false;
  bool AutoFill = true;
  bool AutoLine = true;
  bool AutoPict = true;
  bool Dde = false;
  std::u16string Macro;
  std::u16string AltText;
  std::u16string LinkedCell;
  std::u16string ListFillRange;
  std::u16string Cf = u"pict";
  // The picture the element relates to (data, content type and target as read); empty for none.
  std::shared_ptr<const std::vector<uint8_t>> PictureData;
  std::u16string PictureContentType;
  std::u16string PictureTarget;
  // The anchor element as read, kept for writing back; empty without one.
  std::u16string AnchorXml;
};

// What a form control's control-properties part says (the formControlPr element). Numbers left
// at -1 were not given.
struct TFormControlProperties {
  // The object type of an OBJ record (7 button ... 20 drop-down), -1 for an unknown kind.
  int32_t ObjectType = -1;
  int32_t DropLines = -1;
  // 0 unchecked, 1 checked, 2 mixed, -1 not given.
  int32_t Checked = -1;
  int32_t Dx = -1;
  bool Horiz = false;
  int32_t Inc = 1;
  bool LockText = false;
  int32_t Max = 0;
  int32_t Min = 0;
  // The selected items of a multi-selection list, 0-based, as listed.
  std::vector<int32_t> MultiSel;
  bool NoThreeD = false;
  int32_t Page = -1;
  int32_t Sel = -1;
  int32_t Val = -1;
  // The linked cell (or, for labels and edit boxes, the text link) and the input range as text.
  std::u16string FmlaLink;
  std::u16string FmlaRange;
  // 0 single, 1 multi, 2 extend.
  int32_t SelType = 0;
};

// The picture an OLE object or ActiveX control shows through the sheet's legacy drawing, taken from
// its VML picture shape and written back as such a shape.
struct TKeptLegacyPicture {
  // The eight numbers of the shape's anchor: column, x offset, row, y offset of each corner, with
  // offsets in pixels at the file's screen scaling.
  std::u16string Anchor;
  bool MoveWithCells = false;
  bool SizeWithCells = false;
  bool Hidden = false;
  std::u16string Title;
  // The picture's bytes and content type; empty when the shape names no picture the package has.
  std::shared_ptr<const std::vector<uint8_t>> Data;
  std::u16string ContentType;
};

// A tree of package parts kept as read, made by the XLSX layer.
class TKeptPartTree : public TSarvexObject {
public:
  // A copy whose parts hold bytes of their own, so that a save writes them as parts of their own.
  virtual std::unique_ptr<TKeptPartTree> CopyTree() const = 0;
};

// One oleObject or control element of a sheet.
class TControlDefinition : public TSarvexObject {
public:
  explicit TControlDefinition(bool isControl) : IsControl(isControl) {}
  // A copy for another sheet, with parts of its own.
  std::unique_ptr<TControlDefinition> Clone() const;
  // Merges the entry's name, its properties, its control-properties part and (OLE objects) its OLE
  // settings into the description of its shape. Defined with the drawing layer, which completes
  // the description's type.
  void MixProps(TObjectProperties& props) const;
  bool IsControl;
  int64_t ShapeId = -1;
  std::u16string Name;
  // OLE objects only.
  std::u16string ProgId;
  std::u16string Link;
  std::u16string OleUpdate;
  bool AutoLoad = false;
  bool DisplayAsIcon = false;
  // The related part with every part it relates to, kept whole by the XLSX layer (its own type);
  // null when the element names none.
  std::unique_ptr<TSarvexObject> KeptParts;
  std::unique_ptr<TControlProperties> Properties;
  // Form controls only: their control-properties part.
  std::unique_ptr<TFormControlProperties> FormControlProperties;
  // The legacy picture shape of the entry; null when the legacy drawing has none for it.
  std::unique_ptr<TKeptLegacyPicture> LegacyPicture;
};

// The XML of the children of cell elements that are neither value nor formula, by cell, written
// back inside the same cell. Cells come in reading order, so the list stays sorted.
class TKeptCellXml {
public:
  // A cell's further children follow its earlier ones.
  void Add(int32_t row, int32_t col, std::u16string_view xml) {
    const uint64_t key = KeyOf(row, col);
    auto it = std::lower_bound(FItems.begin(), FItems.end(), key,
                               [](const TItem& a, uint64_t k) { return a.Key < k; });
    if (it != FItems.end() && it->Key == key) it->Xml += xml;
    else FItems.insert(it, TItem{key, std::u16string(xml)});
  }
  // Empty when the cell has none.
  std::u16string_view Find(int32_t row, int32_t col) const {
    const uint64_t key = KeyOf(row, col);
    auto it = std::lower_bound(FItems.begin(), FItems.end(), key,
                               [](const TItem& a, uint64_t k) { return a.Key < k; });
    return it != FItems.end() && it->Key == key ? std::u16string_view(it->Xml) : std::u16string_view();
  }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // The XML of the cells of the rectangle (0-based bounds), each placed relative to its first cell.
  std::vector<TCellXmlAt> Within(int32_t top, int32_t left, int32_t bottom, int32_t right) const {
    std::vector<TCellXmlAt> found;
    for (const TItem& item : FItems) {
      const auto row = static_cast<int32_t>(item.Key >> 32), col = static_cast<int32_t>(item.Key & 0xFFFFFFFFu);
      if (row >= top && row <= bottom && col >= left && col <= right) found.push_back({row - top, col - left, item.Xml});
    }
    return found;
  }
  // A copy's XML replaces what the cell had.
  void Put(int32_t row, int32_t col, const std::u16string& xml) {
    Arrange([&](int32_t r, int32_t c) { return r != row || c != col; });
    Add(row, col, xml);
  }
  // Inserted, deleted, moved or cleared cells: move(row, col) gives each cell its new place, or
  // returns false when the cell is gone with its XML.
  template <class F>
  void Arrange(F&& move) {
    std::vector<TItem> kept;
    kept.reserve(FItems.size());
    for (TItem& item : FItems) {
      int32_t row = static_cast<int32_t>(item.Key >> 32), col = static_cast<int32_t>(item.Key & 0xFFFFFFFFu);
      if (move(row, col)) kept.push_back({KeyOf(row, col), std::move(item.Xml)});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TItem& a, const TItem& b) { return a.Key < b.Key; });
    FItems = std::move(kept);
  }

private:
  struct TItem {
    uint64_t Key; // (row << 32) | column, both 0-based
    std::u16string Xml;
  };
  static uint64_t KeyOf(int32_t row, int32_t col) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
  }
  std::vector<TItem> FItems;
};

// The kept parts of one sheet; made on first use.
class TXlsxKeptSheetParts : public TSarvexObject {
public:
  TXlsxKeptSheetParts();
  ~TXlsxKeptSheetParts() override;

  // A copy for another sheet: query tables, slicers, timelines, the cells' XML, and the OLE
  // objects and controls with parts of their own.
  static std::unique_ptr<TXlsxKeptSheetParts> Clone(const TXlsxKeptSheetParts* parts);
  // Copies of the OLE objects and controls alone (a sheet copied into another workbook); null
  // without any.
  static std::unique_ptr<TXlsxKeptSheetParts> CloneControls(const TXlsxKeptSheetParts* parts);
  int32_t OleObjectCount() const;
  int32_t ActiveXControlCount() const { return static_cast<int32_t>(Controls.size()) - OleObjectCount(); }
  // Whether an entry shows a picture through the legacy drawing.
  bool HasLegacyPictures() const;
  int32_t SlicerCount() const { return static_cast<int32_t>(Slicers.size() + TableSlicers.size()); }
  bool IsEmpty() const;
  // The members a guard names (TMemberGuard): those an XLS save leaves out, one use per item, and
  // those a sheet copy, clear or delete cannot carry (slicers and timelines name caches of the
  // workbook).
  void AddNotInXls(std::vector<TMemberUse>& uses, int32_t sheet) const;
  // The values of an attribute of the elements with that local name in kept XML, in document
  // order; none for XML that does not parse.
  static std::vector<std::u16string> AttributeValues(std::u16string_view xml, std::u16string_view element,
                                                     std::u16string_view attribute);
  void AddNotCopied(std::vector<TMemberUse>& uses, int32_t sheet) const;
  // The anchors of the OLE objects and controls follow count whole rows (or columns) inserted
  // (count > 0) or deleted at first, as their move and size settings say; a corner in deleted
  // lines goes to the first line after them.
  void ArrangeAnchors(bool rows, int32_t first, int64_t count);

  TXlsxQueryTableList QueryTables;
  // Slicer parts of the 2010 slicer list and of the 2013 table-slicer list, as read.
  std::vector<std::u16string> Slicers;
  std::vector<std::u16string> TableSlicers;
  TTimelineList Timelines;
  // OLE objects and ActiveX controls by shape id; a later entry with the same id replaces the
  // earlier one.
  std::map<int64_t, std::unique_ptr<TControlDefinition>> Controls;
  TKeptCellXml CellXml;
};

} // namespace sarvex
