#pragma once
// XML that a reader met but does not model, kept as text with the object it was found in so that
// a save writes it back in place; the base of every record that exists only in XLSX files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

// A record without a BIFF8 form: it writes nothing and has no size there.
class TXlsxBaseRecord : public TBaseRecord {
public:
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override { return MemberwiseClone(); }
  int32_t Get_GetId() const override { return 0; }
  void SaveToStream(IDataStream&, TSaveData&, int32_t) const override {}
  int32_t TotalSize() const override { return 0; }
  int32_t TotalSizeNoHeaders() const override { return 0; }
};

struct TXlsxAttribute {
  std::u16string Namespace;
  std::u16string LocalName;
  std::u16string Value; // escaped, as it is written back
  std::u16string Prefix;
  static TXlsxAttribute Create(std::u16string ns, std::u16string localName, std::u16string value,
                               std::u16string prefix = {}) {
    return {std::move(ns), std::move(localName), std::move(value), std::move(prefix)};
  }
};

// The element a kept fragment is written inside; an empty local name means none.
struct TParentTag {
  std::u16string LocalName;
  std::u16string Namespace;
  std::u16string Prefix;
  std::vector<TXlsxAttribute> Attributes;
  static TParentTag Create() { return {}; }
  bool IsEmpty() const { return LocalName.empty(); }
};

class TFutureStorageRecord : public TXlsxBaseRecord {
public:
  // Keeps the text with every markup-compatibility block replaced by its fallback.
  explicit TFutureStorageRecord(std::u16string_view xml) : FXml(RemoveIncompatible(xml)) {}
  static std::u16string RemoveIncompatible(std::u16string_view xml);

  const std::u16string& Xml() const { return FXml; }
  virtual TParentTag ParentTag() const { return TParentTag::Create(); }
  virtual std::u16string ExtUri() const { return {}; }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override {
    return std::unique_ptr<TBaseRecord>(new TFutureStorageRecord(*this));
  }

protected:
  TFutureStorageRecord(const TFutureStorageRecord&) = default;
  struct TRawText {};
  TFutureStorageRecord(std::u16string xml, TRawText) : FXml(std::move(xml)) {}

private:
  std::u16string FXml;
};

// An unknown extension of a workbook or sheet extension list: its XML, the element it is written
// inside (none when the XML is a whole ext element) and the extension's URI.
class TWorkbookOrSheetExtLstRecord : public TFutureStorageRecord {
public:
  TWorkbookOrSheetExtLstRecord(std::u16string_view xml, TParentTag parentTag, std::u16string extUri)
      : TFutureStorageRecord(xml), FParentTag(std::move(parentTag)), FExtUri(std::move(extUri)) {}

  TParentTag ParentTag() const override { return FParentTag; }
  std::u16string ExtUri() const override { return FExtUri; }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override {
    return std::unique_ptr<TBaseRecord>(new TWorkbookOrSheetExtLstRecord(*this));
  }

private:
  TWorkbookOrSheetExtLstRecord(const TWorkbookOrSheetExtLstRecord&) = default;

  TParentTag FParentTag;
  std::u16string FExtUri;
};

// Kept fragments of one owner, in the order they were found.
class TFutureStorage : public TSarvexObject {
public:
  // Creates the storage when absent; an absent record changes nothing.
  static void Add(std::unique_ptr<TFutureStorage>& storage, std::unique_ptr<TFutureStorageRecord> record);
  static std::unique_ptr<TFutureStorage> Clone(const TFutureStorage* storage);

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TFutureStorageRecord& Item(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
  // Same count and the very same record objects at each position.
  bool Equals(const TSarvexObject* other) const override;

private:
  std::vector<std::unique_ptr<TFutureStorageRecord>> FItems;
};

} // namespace sarvex
