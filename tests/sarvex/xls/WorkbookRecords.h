#pragma once
// The records of an .xls file's workbook stream, one after another, for tests that read a sample
// workbook record by record.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex::test {

class TWorkbookRecords {
public:
  // Opens the "Workbook" stream, or with orBook also the older "Book" one. The compound file
  // reader raises on files that are not compound files.
  TWorkbookRecords(const std::filesystem::path& path, bool orBook)
      : FBytes(ReadFile(path)), FStream(FBytes), FFile(FStream) {
    FFound = FFile.SelectStream(u"Workbook", true) || (orBook && FFile.SelectStream(u"Book", true));
    if (FFound) FLength = FFile.Length();
  }

  // False when the file has no workbook stream.
  bool Found() const { return FFound; }

  // Reads the next record; false at the end of the stream, or when the record would run past it
  // (then Truncated() is true and the body is not read).
  bool Next(int32_t& id, std::vector<uint8_t>& body) {
    if (!FFound || FPos + 4 > FLength) return false;
    uint8_t header[4];
    FFile.Read(header);
    id = header[0] | (header[1] << 8);
    const int32_t size = header[2] | (header[3] << 8);
    FPos += 4;
    if (FPos + size > FLength) {
      FTruncated = true;
      return false;
    }
    body.assign(static_cast<size_t>(size), 0);
    FFile.Read(body);
    FBodyPosition = FPos;
    FPos += size;
    return true;
  }

  bool Truncated() const { return FTruncated; }
  // Where the body of the record last read starts in the stream.
  int64_t BodyPosition() const { return FBodyPosition; }

private:
  static std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::vector<uint8_t> FBytes;
  morvaine::runtime::TReadOnlyMemoryStream FStream;
  TOle2File FFile;
  bool FFound = false;
  int64_t FLength = 0;
  int64_t FPos = 0;
  int64_t FBodyPosition = 0;
  bool FTruncated = false;
};

} // namespace sarvex::test
