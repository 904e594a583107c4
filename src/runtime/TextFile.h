#pragma once
// Reading text files into lines: byte-order-mark detection, strict UTF-8, and a single-byte
// fallback code page for files that are not valid UTF-8.
#include <compare>
#include <memory>
#include <new>
#include <utility>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/LargeBlock.h"
#include "runtime/Stream.h"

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

// Opens a file for reading with the checks of ReadFileBytes and gives its descriptor (the caller
// closes it) and size. Throws EFileError.
int OpenReadableFile(const std::string& path, uint64_t& size);

// A byte-order mark (UTF-8, UTF-16 LE or BE) decides the encoding; otherwise the bytes are
// decoded as strict UTF-8, and only when that fails in fallbackCodePage. Bytes behind a UTF-8
// mark that are not UTF-8 take the fallback read too, so a mislabelled file keeps its characters.
TDecodedText DecodeText(std::string_view bytes, const char* fallbackCodePage);

// Splits text at CR LF, LF or a lone CR, as a line list does; a final line break does not
// make an empty last line.
std::vector<std::u16string> SplitLines(std::u16string_view text);

// An allocator whose new elements are left unset: for a buffer that is written over at once. An
// array of a megabyte or more (the text of a large file) is mapped in large pages, as a large block
// is: filling it then costs a page fault per 2 MB instead of one per 4 KB.
template <class T>
struct TUnsetAllocator : TLargeArrayAllocator<T> {
  template <class U>
  struct rebind {
    using other = TUnsetAllocator<U>;
  };
  TUnsetAllocator() noexcept : TLargeArrayAllocator<T>(TLargePages::Fitting) {}
  template <class U>
  TUnsetAllocator(const TUnsetAllocator<U>&) noexcept : TUnsetAllocator() {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... TArgs>
  void construct(U* p, TArgs&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<TArgs>(args)...);
  }
};

// The lines of a text, held as offsets into it (8 bytes a line); each line is a view made when asked
// for. The text is a buffer of its TLineList.
struct TLineList;

class TLines {
public:
  class iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::u16string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::u16string_view;

    iterator() = default;
    std::u16string_view operator*() const { return (*FLines)[FIndex]; }
    std::u16string_view operator[](difference_type n) const { return (*FLines)[FIndex + n]; }
    iterator& operator++() { ++FIndex; return *this; }
    iterator operator++(int) { iterator r = *this; ++FIndex; return r; }
    iterator& operator--() { --FIndex; return *this; }
    iterator operator--(int) { iterator r = *this; --FIndex; return r; }
    iterator& operator+=(difference_type n) { FIndex += n; return *this; }
    iterator& operator-=(difference_type n) { FIndex -= n; return *this; }
    friend iterator operator+(iterator i, difference_type n) { return i += n; }
    friend iterator operator+(difference_type n, iterator i) { return i += n; }
    friend iterator operator-(iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return static_cast<difference_type>(a.FIndex) - static_cast<difference_type>(b.FIndex);
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.FIndex == b.FIndex; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.FIndex <=> b.FIndex; }

  private:
    friend class TLines;
    iterator(const TLines* lines, size_t index) : FLines(lines), FIndex(index) {}
    const TLines* FLines = nullptr;
    size_t FIndex = 0;
  };

  size_t size() const { return FSpans.size(); }
  bool empty() const { return FSpans.empty(); }
  std::u16string_view operator[](size_t i) const { return {FBase + FSpans[i].Start, FSpans[i].Length}; }
  std::u16string_view at(size_t i) const {
    if (i >= FSpans.size()) throw std::out_of_range("Index out of bounds");
    return (*this)[i];
  }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, FSpans.size()}; }

private:
  friend struct TLineList;
  friend TLineList LoadLineListFromFile(const std::string& path, const char* fallbackCodePage);
  struct TSpan {
    uint32_t Start, Length; // a text is at most MaxTextFileSize units
  };
  const char16_t* FBase = nullptr; // the start of the list's text buffer
  std::vector<TSpan, TUnsetAllocator<TSpan>> FSpans; // sized before the lines are found, then written
};

// A file's decoded text in one buffer with its lines as offsets into it: far less memory than one
// string per line. The buffer is a vector, whose move hands the storage over, so the lines stay valid
// when the list is moved; a copy is not offered.
struct TLineList {
  std::vector<char16_t, TUnsetAllocator<char16_t>> Text;
  TLines Lines;
  TTextEncoding Encoding = TTextEncoding::Utf8;

  TLineList() = default;
  // Takes the text and splits it into its lines, as SplitLines does. Throws EFileError for a text of
  // more than MaxTextFileSize units.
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

// A file written as a stream with the same guarantee: the bytes go to a temporary file beside path
// (created at the first byte that leaves the buffer), and Commit syncs it once and renames it over
// path. A stream destroyed without Commit removes its temporary file, so a failed write never
// destroys an existing file nor leaves a partial one. Seeking back and reading what was written
// work as in a file. Failures throw EFileError naming path.
class TAtomicFileStream : public TStream {
public:
  explicit TAtomicFileStream(std::string path);
  ~TAtomicFileStream() override;
  TAtomicFileStream(const TAtomicFileStream&) = delete;
  TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return FSize; }

  void Commit();

private:
  void Open();
  void Flush();
  [[noreturn]] void Fail(int error);

  std::string FPath, FTemporary;
  int FFile = -1;
  std::unique_ptr<uint8_t[]> FBuffer;
  // The buffer holds the bytes [FBufferStart, FBufferStart + FBufferUsed) of the file.
  int64_t FBufferStart = 0;
  size_t FBufferUsed = 0;
  int64_t FPosition = 0, FSize = 0;
};

} // namespace morvaine::runtime
