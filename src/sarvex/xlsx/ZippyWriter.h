#pragma once
// Writes a zip archive in one pass: each entry's local header, its data through the stream Add
// hands out, then the central directory and the end record. No zip64, no data descriptors.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/Stream.h"
#include "sarvex/xlsx/ZipFileList.h"
#include "sarvex/xlsx/ZipStreams.h"

namespace sarvex {

class TZippyWriter {
public:
  TZippyWriter();
  // Destruction finishes the archive; call Close first to see a failure.
  ~TZippyWriter();

  // Finishes any archive in progress, then writes to stream.
  void CreateZip(TStream* stream, bool ownsStream);
  // The entry's stream, valid until the next Add or Close. Method -1 chooses by the name.
  TStream& Add(std::u16string_view name, int32_t method, TDateTime dateTime);
  // Dated 1980-01-01 00:00 (date 0x0021, time 0x0000).
  TStream& Add(std::u16string_view name, int32_t method);
  // Writes the central directory and the end record.
  void Close();

  // 0 (stored) for folders and already compressed files, 8 (deflate) otherwise.
  static int32_t GetCompressionMode(std::u16string_view name);

private:
  void FinalizeLocalFile();
  void FinalizeZipFile();

  TZipFileList FFiles{false};
  TStream* FStream = nullptr;
  std::unique_ptr<TStream> FOwnedStream;
  std::unique_ptr<TStoredStream> FStored;
  std::unique_ptr<TXCompressStream> FCompressed;
};

} // namespace sarvex
