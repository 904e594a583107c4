#pragma once
// Reads a zip archive from a seekable stream: the entry list from the central directory, and one
// read stream per entry. Every size, count and offset is checked against the archive before use;
// entry data is verified against its CRC-32 as it is read.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/Stream.h"
#include "sarvex/xlsx/ZipFileList.h"

namespace sarvex {

using morvaine::runtime::TStream;

class TZippyReader {
public:
  explicit TZippyReader(bool caseInsensitiveNames);
  ~TZippyReader();

  // "Invalid zip file." when the stream holds no archive.
  void Open(TStream* stream, bool ownsStream);
  bool TryOpen(TStream* stream, bool ownsStream);
  bool FileExists(std::u16string_view name) const { return FFiles.Find(name) != nullptr; }
  // The entry's bytes; the caller owns the stream. Backslashes in name count as slashes.
  std::unique_ptr<TStream> GetFile(std::u16string_view name);
  std::unique_ptr<TStream> GetFile(const TZipFileInfo& entry);
  const TZipFileList& Files() const { return FFiles; }
  void Close();

  static TDateTime GetDateTime(uint16_t dosDate, uint16_t dosTime) { return ZipDateTime(dosDate, dosTime); }

private:
  bool LoadCentralDirectory();

  TZipFileList FFiles;
  // What all entries together may inflate: 1 GiB.
  std::shared_ptr<int64_t> FInflateBudget = std::make_shared<int64_t>(int64_t{1} << 30);
  TStream* FStream = nullptr;
  std::unique_ptr<TStream> FOwnedStream;
  int64_t FDirectoryStart = 0;
};

} // namespace sarvex
