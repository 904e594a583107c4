#pragma once
// Reading text files into lines: byte-order-mark detection, strict UTF-8, and a single-byte
// fallback code page for files that are not valid UTF-8.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine::runtime {

// A file that cannot be opened or read. what() names the path and the reason (UTF-8).
class EFileError : public std::runtime_error {
public:
  EFileError(const std::string& path, const std::string& reason);
  const std::string& Path() const { return FPath; }
  const std::string& Reason() const { return FReason; }

private:
  std::string FPath;
  std::string FReason;
};

enum class TTextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, CodePage };

struct TDecodedText {
  std::u16string Text;
  TTextEncoding Encoding = TTextEncoding::Utf8;
};

// The largest file read as text: statements and settings are far smaller, and a larger file would
// need several times its size in memory once decoded and split.
inline constexpr uint64_t MaxTextFileSize = uint64_t(1) << 30; // 1 GB

// Reads a whole regular file in one allocation of its size. Throws EFileError for a file that cannot
// be opened or read, for anything but a regular file (a directory, a pipe, a device: these could
// block or never end) and for a file larger than MaxTextFileSize.
std::string ReadFileBytes(const std::string& path);

// A byte-order mark (UTF-8, UTF-16 LE or BE) decides the encoding; otherwise the bytes are
// decoded as strict UTF-8, and only when that fails in fallbackCodePage. Bytes behind a UTF-8
// mark that are not UTF-8 take the fallback read too, so a mislabelled file keeps its characters.
TDecodedText DecodeText(std::string_view bytes, const char* fallbackCodePage);

// Splits text at CR LF, LF or a lone CR, as a line list does; a final line break does not
// make an empty last line.
std::vector<std::u16string> SplitLines(std::u16string_view text);

// A file's decoded text in one buffer with its lines as views into it: far less memory than one
// string per line. The buffer is a vector, whose move hands the storage over, so the views stay valid
// when the list is moved; a copy is not offered.
struct TLineList {
  std::vector<char16_t> Text;
  std::vector<std::u16string_view> Lines;
  TTextEncoding Encoding = TTextEncoding::Utf8;

  TLineList() = default;
  // Takes the text and splits it into its lines, as SplitLines does.
  explicit TLineList(std::u16string_view text, TTextEncoding encoding = TTextEncoding::Utf8);
  TLineList(TLineList&&) noexcept = default;
  TLineList& operator=(TLineList&&) noexcept = default;
  TLineList(const TLineList&) = delete;
  TLineList& operator=(const TLineList&) = delete;
};

// ReadFileBytes + DecodeText, split as SplitLines does. Throws EFileError.
TLineList LoadLineListFromFile(const std::string& path, const char* fallbackCodePage);

// Writes bytes to a temporary file beside path and renames it over path only once the write
// has succeeded, so a failed write never destroys an existing file. Throws EFileError.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace morvaine::runtime
