#pragma once
// Opens a package of parts: finds parts by name, answers their content types and relationships,
// and opens a part for reading.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/BufferedStream.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "sarvex/xlsx/ZippyReader.h"

namespace sarvex {

// A part's relationships by Id, in file order.
class TRelationshipList {
public:
  // A repeated Id raises the dictionary's duplicate-key error.
  void Add(TRelationship relationship);
  // The dictionary's key-not-found error when absent.
  const TRelationship& Get(std::u16string_view id) const;
  // Null when absent.
  const TRelationship* Find(std::u16string_view id) const;
  const std::vector<TRelationship>& Items() const { return FItems; }

private:
  std::vector<TRelationship> FItems;
  std::unordered_map<std::u16string, size_t> FById;
};

class TContentTypes {
public:
  void Read(TStream& stream);
  // Override first, then the default of the extension, both ignoring case;
  // "File doesn't have a valid content-type", naming the part, when neither exists.
  std::u16string GetContentType(std::u16string_view absolutePartName) const;

private:
  std::unordered_map<std::u16string, std::u16string> FDefaults;  // upper-cased extension
  std::unordered_map<std::u16string, std::u16string> FOverrides; // upper-cased absolute name
};

class TPackagePartReader {
public:
  TPackagePartReader(std::unique_ptr<TStream> stream, std::u16string partName, std::u16string contentType,
                     const TRelationshipList& relations);
  TStream& GetStream() const { return *FStream; }
  const std::u16string& PartName() const { return FPartName; }
  const std::u16string& ContentType() const { return FContentType; }
  const TRelationship& GetRelationship(std::u16string_view id) const { return FRelations.Get(id); }
  const TRelationship* FindRelationship(std::u16string_view id) const { return FRelations.Find(id); }
  std::vector<TRelationship> GetRelationshipsByType(std::u16string_view relType) const;
  // Sorted by Id in code-unit order ("rId10" before "rId2").
  std::vector<TRelationship> GetAllRelations() const;

  // A refusal names partName, the relationships part read, when it is given.
  static void ReadRelationships(TStream& stream, TRelationshipList& relations, std::u16string_view partName = {});

private:
  std::unique_ptr<TStream> FStream;
  std::u16string FPartName;
  std::u16string FContentType;
  const TRelationshipList& FRelations;
};

class TPackageReader {
public:
  // The stream must stay open while the reader lives; "Invalid zip file." when it holds no zip.
  explicit TPackageReader(TStream& stream);
  ~TPackageReader();

  std::unique_ptr<TPackagePartReader> GetPart(std::u16string_view partName);
  bool PartExists(std::u16string_view partName) const;
  std::u16string GetContentType(std::u16string_view partName);
  const TRelationshipList& GetRelations(std::u16string_view partName);
  const TRelationship& GetRelationship(std::u16string_view partName, std::u16string_view id) {
    return GetRelations(partName).Get(id);
  }
  std::vector<TRelationship> GetRelationshipsByType(std::u16string_view partName, std::u16string_view relType);
  // The absolute target of the first package relationship of that type; "" when none.
  std::u16string GetRelationshipByType(std::u16string_view relType);
  void ReadContentTypes();
  const TZippyReader& Zip() const { return *FZip; }

private:
  std::unique_ptr<TBufferedReadStream> FBuffered;
  std::unique_ptr<TZippyReader> FZip;
  std::unique_ptr<TContentTypes> FContentTypes;
  std::unordered_map<std::u16string, std::unique_ptr<TRelationshipList>> FRelations;
};

} // namespace sarvex
