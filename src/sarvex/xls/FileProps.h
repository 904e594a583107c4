#pragma once
// The document properties of a workbook in plain objects: the core ones (title, creator,
// dates...), the extended ones (manager, company, template) and the custom named values. The
// XLSX side reads and writes them; a workbook read from an XLS file fills the core and extended
// ones from its property-set streams on demand.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sarvex/core/DocumentProperties.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TXmlWriter;

// Answers a standard property of the OLE property sets as text: an id of 65535 or more names
// property id - 65535 of the document summary information, a smaller one the summary
// information; an absent stream or property gives the empty text.
using TOlePropertySource = std::function<std::u16string(int32_t id)>;

class TCoreFileProps : public TSarvexObject {
public:
  std::u16string Category;
  std::u16string ContentStatus;
  std::u16string Creator;
  std::u16string LastModifiedBy;
  std::u16string Description;
  std::u16string Keywords;
  std::u16string Revision;
  std::u16string Subject;
  std::u16string Title;
  std::u16string Created;  // ISO 8601
  std::u16string Modified; // ISO 8601
  std::u16string Version;
  std::u16string ApplicationName;
  // The XLSX writer keeps these stored values instead of putting in its own.
  bool KeepLastModifiedBy = false;
  bool KeepCreationTime = false;
  bool KeepModificationTime = false;
  bool KeepApplicationName = false;

  static std::unique_ptr<TCoreFileProps> FromOle2(const TOlePropertySource& workbook);
  // The last author a save writes: the one stored when there is one or it is to be kept, else the
  // creator.
  const std::u16string& LastModifiedByToWrite() const {
    return KeepLastModifiedBy || !LastModifiedBy.empty() ? LastModifiedBy : Creator;
  }
};

class TExtendedFileProps : public TSarvexObject {
public:
  std::u16string Manager;
  std::u16string Company;
  std::u16string Template;
  // The base that relative hyperlinks of the document start from.
  std::u16string HyperlinkBase;

  static std::unique_ptr<TExtendedFileProps> FromOle2(const TOlePropertySource& workbook);
};

// The key of a custom property: its id and the FMTID of its property set (exact text).
struct TIdAndFmtId {
  std::u16string FmtId;
  int32_t Id = 0;
  bool operator==(const TIdAndFmtId&) const = default;
  int32_t GetHashCode() const;
};

struct TIdAndFmtIdComparer {
  size_t operator()(const TIdAndFmtId& key) const { return static_cast<size_t>(static_cast<uint32_t>(key.GetHashCode())); }
};

class TCustomFileProps : public TSarvexObject {
public:
  // The FMTID of the user-defined property set, used wherever an FMTID is empty.
  static constexpr std::u16string_view UserDefinedFmtId = u"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
  static std::u16string FmtIdNotNull(std::u16string_view fmtId);

  TCustomFileProps();
  ~TCustomFileProps() override;

  // Stores under both keys; an entry with the same key or name is replaced.
  void Add(std::u16string_view name, std::u16string_view fmtId, int32_t id, int32_t kind,
           std::u16string_view customElementName, std::u16string_view value);
  void Add(std::u16string_view name, std::u16string_view fmtId, int32_t id, std::u16string_view linkTarget);
  // Stores the property as given (an empty FMTID becomes the user-defined one).
  void Add(TDocumentCustomProperty property) { Store(std::move(property)); }
  bool HasProps() const { return !FByName.empty(); }
  // The property of that name (ignoring case), or the empty property.
  TDocumentCustomProperty GetProperty(std::u16string_view name) const;
  std::vector<std::u16string> AllProperties() const;
  // An empty value removes every property of that name; otherwise stores a user-defined one.
  void SetProperty(std::u16string_view name, int32_t kind, int32_t id, std::u16string_view value);
  // Every property by name, sorted by id, then FMTID (ordinal), then name.
  std::vector<TDocumentCustomProperty> GetSortedProperties() const;
  // The property elements of the custom-properties part; vtNamespace is the value-types URI.
  void Save(TXmlWriter& writer, std::u16string_view vtNamespace) const;

private:
  void Store(TDocumentCustomProperty property);
  struct TNameHash {
    size_t operator()(const std::u16string& s) const;
  };
  struct TNameEq {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
  std::unordered_map<TIdAndFmtId, std::shared_ptr<const TDocumentCustomProperty>, TIdAndFmtIdComparer> FByKey;
  std::unordered_map<std::u16string, std::shared_ptr<const TDocumentCustomProperty>, TNameHash, TNameEq> FByName;
};

class TOle2Properties;

// The user-defined section of a document-summary property set as the workbook keeps it: the
// values a custom property holds, the hyperlink base (the blob named "_PID_LINKBASE"), and the
// names of the entries it keeps neither way (other blobs such as the hyperlink list, vectors,
// empty values), which an XLS save writes back as they were.
struct TOleUserDefined {
  static constexpr std::u16string_view HyperlinkBaseName = u"_PID_LINKBASE";
  // Null when the section holds no custom property.
  std::unique_ptr<TCustomFileProps> Custom;
  std::u16string HyperlinkBase;
  // Entries kept neither way: their ids, and their names ("property N" for an entry without one).
  std::vector<uint32_t> NotReadIds;
  std::vector<std::u16string> NotRead;
  // The section's dictionary: property id -> name.
  std::map<uint32_t, std::u16string> Names;
  // The entry of a custom property's link target has its id with this bit set.
  static constexpr uint32_t LinkFlag = 0x01000000u;
  static TOleUserDefined Read(const TOle2Properties& section);
  // Whether the id names a property of the section rather than its dictionary, code page,
  // locale or behaviour (ids 0 and 1 and those with the top bit set).
  static bool IsPropertyId(uint32_t id) { return id > 1 && (id & 0x80000000u) == 0; }
};

class TFileProps : public TSarvexObject {
public:
  std::unique_ptr<TCoreFileProps> Core;
  std::unique_ptr<TExtendedFileProps> Extended;
  std::unique_ptr<TCustomFileProps> Custom;
  void Clear() {
    Core.reset();
    Extended.reset();
    Custom.reset();
  }
};

} // namespace sarvex
