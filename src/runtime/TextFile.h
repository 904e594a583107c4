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

// Reads a whole file. Throws EFileError.
std::string ReadFileBytes(const std::string& path);

// A byte-order mark (UTF-8, UTF-16 LE or BE) decides the encoding; otherwise the bytes are
// decoded as strict UTF-8, and only when that fails in fallbackCodePage. Bytes behind a UTF-8
// mark that are not UTF-8 take the fallback read too, so a mislabelled file keeps its characters.
TDecodedText DecodeText(std::string_view bytes, const char* fallbackCodePage);

// Splits text at CR LF, LF or a lone CR, as a line list does; a final line break does not
// make an empty last line.
std::vector<std::u16string> SplitLines(std::u16string_view text);

struct TTextLines {
  std::vector<std::u16string> Lines;
  TTextEncoding Encoding = TTextEncoding::Utf8;
};

// ReadFileBytes + DecodeText + SplitLines. Throws EFileError.
TTextLines LoadLinesFromFile(const std::string& path, const char* fallbackCodePage);

// The lines of text as views into it, split as SplitLines does. The views are valid while text is
// neither changed nor destroyed.
std::vector<std::u16string_view> SplitLineViews(std::u16string_view text);

// A file's decoded text in one buffer with its lines as views into it: far less memory than one
// string per line. Moving keeps the views valid; a copy is not offered (copying would need them
// re-pointed).
struct TLineList {
  std::u16string Text;
  std::vector<std::u16string_view> Lines;
  TTextEncoding Encoding = TTextEncoding::Utf8;

  TLineList() = default;
  // Takes the text and splits it into its lines.
  TLineList(std::u16string text, TTextEncoding encoding);
  TLineList(TLineList&& other) noexcept;
  TLineList& operator=(TLineList&& other) noexcept;
  TLineList(const TLineList&) = delete;
  TLineList& operator=(const TLineList&) = delete;
};

// The same decoding and the same lines as LoadLinesFromFile, kept as a TLineList. Throws EFileError.
TLineList LoadLineListFromFile(const std::string& path, const char* fallbackCodePage);

// Writes bytes to a temporary file beside path and renames it over path only once the write
// has succeeded, so a failed write never destroys an existing file. Throws EFileError.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace morvaine::runtime
