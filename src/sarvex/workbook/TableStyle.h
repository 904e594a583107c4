/*
 * Keeps table styles as records whose elements refer to formatting by index into a separate
 * differential-format list, so a style can only be read together with the list it was built
 * against. Public styles come in through conversions that take that list as mutable and go out
 * through conversions that take it as const. A style owns its elements and the style list owns its
 * styles, while a name map points into that list. The BIFF8 classes stand apart and carry raw
 * bytes.
 */
#pragma once
// Custom table styles as a workbook keeps them: elements that point to differential formats,
// the styles and their list by name, the conversion to and from the public table-style objects,
// and the BIFF8 table-style records, which are kept as read.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sarvex/core/CustomTableStyle.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TDXFRecordList;

// Owns no formatting, only the index in DxfId, so renumbering the format list changes what the
// element shows unless the index is renumbered with it.
class TXlsxTableStyleElementRecord {
public:
  TXlsxTableStyleElementRecord(int32_t elementType, int32_t size, int32_t dxfId)
      : ElementType(elementType), Size(size), DxfId(dxfId) {}

  // Copies the index, not the format behind it: DxfId 5 stays 5, so the clone must be read against
  // the same list or one numbered alike.
  std::unique_ptr<TXlsxTableStyleElementRecord> Clone() const {
    return std::make_unique<TXlsxTableStyleElementRecord>(ElementType, Size, DxfId);
  }
  // The index of a differential format equal to the public format (none: an empty one).
  static int32_t GetFormatDXF(const TTableFormat* format, TDXFRecordList& dxfs);
  static std::unique_ptr<TXlsxTableStyleElementRecord> FromCustomTableStyle(int32_t elementType,
                                                                           const TCustomTableStyleSection* element,
                                                                           TDXFRecordList& dxfs);
  static void ConvertFormatToPublic(int32_t dxfId, const TDXFRecordList& dxfs, TTableFormat& format);
  void ToCustomTableStyle(TCustomTableStyleSection& element, const TDXFRecordList& dxfs) const;
  static TVevFontStyles GetApplyFontStyle(bool boldAndItalic, bool strikeout);

  int32_t ElementType;
  int32_t Size;
  int32_t DxfId;
};

class TXlsxTableStyleRecord {
public:
  static constexpr int32_t ElementCount = 28;

  TXlsxTableStyleRecord(std::u16string name, bool pivot, bool table)
      : Name(std::move(name)), Pivot(pivot), Table(table) {}

  // Ignored for a negative index, a type outside 0 to 27 or a filled slot: the first wins.
  void AddElement(int32_t elementType, int32_t size, int32_t dxfId);
  TXlsxTableStyleElementRecord* Element(int32_t elementType) const;
  static int32_t AllElements() { return ElementCount; }
  std::shared_ptr<TCustomTableStyle> ToCustomTableStyle(const TDXFRecordList& dxfs) const;
  static std::unique_ptr<TXlsxTableStyleRecord> FromCustomTableStyle(const TCustomTableStyle& style,
                                                                     TDXFRecordList& dxfs);
  std::unique_ptr<TXlsxTableStyleRecord> WithNewName(std::u16string name) const;

  // The element type is the slot index, so type 27 sits in the last slot and an absent type leaves
  // a null pointer to test for. Filled slots can have gaps between them.
  std::array<std::unique_ptr<TXlsxTableStyleElementRecord>, ElementCount> Elements;
  int32_t Count = 0;
  std::u16string Name;
  bool Pivot;
  bool Table;
};

class TXlsxTableStyleRecordList : public TSarvexObject {
public:
  static constexpr int32_t MaxNameLength = 255;

  void Add(std::unique_ptr<TXlsxTableStyleRecord> style);
  TXlsxTableStyleRecord* TryGetValue(std::u16string_view name) const;
  bool ContainsName(std::u16string_view name) const { return TryGetValue(name) != nullptr; }
  std::shared_ptr<TCustomTableStyle> GetTableStyle(std::u16string_view name, const TDXFRecordList& dxfs) const;
  std::shared_ptr<TCustomTableStyle> GetTableStyle(int32_t position, const TDXFRecordList& dxfs) const;
  void SetTableStyle(const TCustomTableStyle& style, TDXFRecordList& dxfs);
  static void ValidateName(std::u16string_view name);
  void Rename(std::u16string_view oldName, std::u16string_view newName);
  void Remove(std::u16string_view name);
  void RemoveAt(int32_t position);
  void Clear();
  int32_t Get_Count() const { return static_cast<int32_t>(Styles.size()); }
  // The range is checked by at(): position -1 becomes a huge size_t and throws std::out_of_range,
  // as does position 3 in a list of three. The list keeps ownership of the result.
  TXlsxTableStyleRecord* Get_Item(int32_t position) const { return Styles.at(static_cast<size_t>(position)).get(); }

  // Owns the styles, and its order defines their positions. Each style is its own heap object, so
  // growth of the vector leaves the pointers in FByName valid.
  std::vector<std::unique_ptr<TXlsxTableStyleRecord>> Styles;
  std::u16string DefaultTableStyle;
  std::u16string DefaultPivotStyle;

private:
  int32_t PositionOf(const TXlsxTableStyleRecord* style) const;
  // Borrowed pointers into Styles: adding, renaming or removing a style has to keep both
  // containers in step, or a lookup could reach a destroyed style.
  std::unordered_map<std::u16string, TXlsxTableStyleRecord*> FByName;
};

// The BIFF8 table-style records, kept as read and written back unchanged.
class TTableStylesRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x088E;
  explicit TTableStylesRecord(std::vector<uint8_t> data) : TxBaseRecord(RecordId, std::move(data)) {}
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
};

class TTableStyleRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x088F;
  explicit TTableStyleRecord(std::vector<uint8_t> data) : TxBaseRecord(RecordId, std::move(data)) {}
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
};

class TTableStyleElementRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x0890;
  explicit TTableStyleElementRecord(std::vector<uint8_t> data) : TxBaseRecord(RecordId, std::move(data)) {}
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
};

} // namespace sarvex
