#pragma once
// The abstract character reader that text imports take, and a reader over a string.
#include <cstdint>
#include <optional>
#include <string>

namespace morvaine::runtime {

class TTextReader {
public:
  virtual ~TTextReader() = default;
  virtual void Close() {}
  // The next character without taking it, or -1 at the end.
  virtual int32_t Peek() = 0;
  // The next character, or -1 at the end.
  virtual int32_t Read() = 0;
  // Up to count characters into buffer from index on; how many were read (0 at the end).
  virtual int32_t Read(char16_t* buffer, int32_t index, int32_t count);
  // As Read, but reads count characters unless the end comes first.
  virtual int32_t ReadBlock(char16_t* buffer, int32_t index, int32_t count) { return Read(buffer, index, count); }
  // The next line without its break (CR, LF or CR LF); none at the end.
  virtual std::optional<std::u16string> ReadLine();
  virtual std::u16string ReadToEnd();
};

class TStringReader final : public TTextReader {
public:
  explicit TStringReader(std::u16string text) : FText(std::move(text)) {}
  int32_t Peek() override { return FPos < FText.size() ? FText[FPos] : -1; }
  int32_t Read() override { return FPos < FText.size() ? FText[FPos++] : -1; }
  using TTextReader::Read;
  std::u16string ReadToEnd() override;

private:
  std::u16string FText;
  size_t FPos = 0;
};

} // namespace morvaine::runtime
