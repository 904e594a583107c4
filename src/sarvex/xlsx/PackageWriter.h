#pragma once
// Writes a package of parts: one zip entry per part, then the relationship parts and
// "[Content_Types].xml" from what was recorded while the parts were created.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/xlsx/ZippyWriter.h"

namespace sarvex {

struct TRelationship {
  std::u16string Id;
  std::u16string Target;
  std::u16string RelType;
  int32_t TargetMode = 0; // 1: external
};

struct TContentType {
  std::u16string PartName;
  std::u16string ContentType;
};

inline constexpr std::u16string_view RelationshipsContentType =
    u"application/vnd.openxmlformats-package.relationships+xml";

// Part names are absolute ("/xl/workbook.xml").
std::u16string Uri2ZipFileName(std::u16string_view partName);
std::u16string MakeAbsolute(std::u16string_view name);
// "/xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; "" (the package) gives "_rels/.rels".
std::u16string GetRelationsPath(std::u16string_view partName);
// After the last "."; the whole name when it has none.
std::u16string GetExtension(std::u16string_view name);

class TPackagePartWriter {
public:
  TPackagePartWriter(TStream& stream, std::u16string partName, std::u16string contentType)
      : FStream(stream), FPartName(std::move(partName)), FContentType(std::move(contentType)) {}
  // Valid until the next part is created or the package is finished.
  TStream& GetStream() const { return FStream; }
  const std::u16string& PartName() const { return FPartName; }
  const std::u16string& ContentType() const { return FContentType; }

private:
  TStream& FStream;
  std::u16string FPartName;
  std::u16string FContentType;
};

class TPackageWriter {
public:
  explicit TPackageWriter(TStream& stream);
  // Finishes the package if Close was not called; call Close to see a failure.
  ~TPackageWriter();

  std::unique_ptr<TPackagePartWriter> CreatePart(std::u16string_view partName, std::u16string_view contentType);
  // sourcePartName "" is the package itself.
  void CreateRelationship(std::u16string_view sourcePartName, std::u16string_view target, int32_t targetMode,
                          std::u16string_view relType, std::u16string_view id);
  // Writes the relationship parts, the content-type part and the zip directory.
  void Close();

private:
  void WriteRelations();
  void WriteContentTypes();

  std::unique_ptr<TZippyWriter> FZip;
  std::vector<TContentType> FContentTypes;
  std::vector<std::u16string> FSources; // in order of their first relationship
  std::unordered_map<std::u16string, std::vector<TRelationship>> FRelations;
  bool FClosed = false;
};

} // namespace sarvex
