#include "runtime/TextFile.h"

#include "runtime/AsciiText.h"
#include "runtime/Unicode.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace morvaine::runtime {

EFileError::EFileError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), FPath(path), FReason(reason) {}

namespace {

// Reads a whole file into a buffer of the file's size, grown only for a file that grows meanwhile.
// TBuffer offers size(), data() and grow(n) (a larger size keeping the content). Throws EFileError.
template <class TBuffer>
size_t readWholeFile(const std::string& path, TBuffer& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileError(path, std::strerror(errno));
  auto fail = [&](int e) {
    ::close(fd);
    throw EFileError(path, std::strerror(e));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(errno);
  if (S_ISDIR(st.st_mode)) fail(EISDIR);
  buffer.grow(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
  size_t used = 0;
  for (;;) {
    if (used == buffer.size()) buffer.grow(used + 65536);
    const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  return used;
}

struct TStringBuffer {
  std::string Data;
  size_t size() const { return Data.size(); }
  char* data() { return Data.data(); }
  void grow(size_t n) { Data.resize(n); }
};

// Bytes that are not cleared before they are read over.
struct TRawBuffer {
  std::unique_ptr<char[]> Data;
  size_t Size = 0;
  size_t size() const { return Size; }
  char* data() { return Data.get(); }
  void grow(size_t n) {
    std::unique_ptr<char[]> bigger(new char[n]);
    if (Size > 0) std::memcpy(bigger.get(), Data.get(), Size);
    Data = std::move(bigger);
    Size = n;
  }
};

} // namespace

std::string ReadFileBytes(const std::string& path) {
  TStringBuffer buffer;
  buffer.Data.resize(readWholeFile(path, buffer));
  return std::move(buffer.Data);
}

namespace {

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
  }
  if (bytes.size() % 2 != 0) out.push_back(0xFFFD); // a truncated last unit
  return out;
}

} // namespace

TDecodedText DecodeText(std::string_view bytes, const char* fallbackCodePage) {
  TDecodedText r;
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF) {
    // A UTF-8 mark over bytes that are not UTF-8 is no promise: the text takes the fallback read.
    if (TryDecodeUtf8(bytes.substr(3), r.Text)) {
      r.Encoding = TTextEncoding::Utf8Bom;
    } else {
      r.Encoding = TTextEncoding::CodePage;
      r.Text = DecodeCodePage(bytes.substr(3), fallbackCodePage);
    }
    return r;
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    r.Encoding = TTextEncoding::Utf16LE;
    r.Text = DecodeUtf16(bytes.substr(2), false);
    return r;
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
    r.Encoding = TTextEncoding::Utf16BE;
    r.Text = DecodeUtf16(bytes.substr(2), true);
    return r;
  }
  if (TryDecodeUtf8(bytes, r.Text)) {
    r.Encoding = TTextEncoding::Utf8;
    return r;
  }
  r.Encoding = TTextEncoding::CodePage;
  r.Text = DecodeCodePage(bytes, fallbackCodePage);
  return r;
}

namespace {

// Line breaks found a block of units at a time where the processor allows: bit i of a mask stands for
// unit i of the block.
template <class TChar>
struct TBreakScan {
  struct TMasks {
    unsigned CR, LF;
  };
#if defined(__SSE2__)
  static constexpr size_t Block = 16 / sizeof(TChar);
  static TMasks masks(const TChar* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (sizeof(TChar) == 1) {
      return {static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))),
              static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))))};
    } else {
      const __m128i zero = _mm_setzero_si128();
      const __m128i cr = _mm_packs_epi16(_mm_cmpeq_epi16(v, _mm_set1_epi16('\r')), zero);
      const __m128i lf = _mm_packs_epi16(_mm_cmpeq_epi16(v, _mm_set1_epi16('\n')), zero);
      return {static_cast<unsigned>(_mm_movemask_epi8(cr)), static_cast<unsigned>(_mm_movemask_epi8(lf))};
    }
  }
#else
  static constexpr size_t Block = 0;
  static TMasks masks(const TChar*) { return {0, 0}; }
#endif
};

// The position of the next CR or LF at or after from; n when there is none.
template <class TChar>
size_t findBreak(const TChar* p, size_t from, size_t n) {
  using TScan = TBreakScan<TChar>;
  size_t i = from;
  if constexpr (TScan::Block > 0) {
    for (; i + TScan::Block <= n; i += TScan::Block) {
      const auto m = TScan::masks(p + i);
      if (const unsigned any = m.CR | m.LF) return i + static_cast<size_t>(__builtin_ctz(any));
    }
  }
  for (; i < n; ++i)
    if (p[i] == TChar('\r') || p[i] == TChar('\n')) return i;
  return n;
}

// The number of lines: every LF, every CR not followed by LF, and a last line without a break.
template <class TChar>
size_t countLines(const TChar* p, size_t n) {
  using TScan = TBreakScan<TChar>;
  size_t count = 0, i = 0;
  if constexpr (TScan::Block > 0) {
    constexpr unsigned last = 1u << (TScan::Block - 1);
    for (; i + TScan::Block <= n; i += TScan::Block) {
      const auto m = TScan::masks(p + i);
      if ((m.CR | m.LF) == 0) continue;
      unsigned loneCR = m.CR & ~(m.LF >> 1) & (last - 1);
      if ((m.CR & last) && (i + TScan::Block == n || p[i + TScan::Block] != TChar('\n'))) loneCR |= last;
      // Few bits are set: clearing them one by one beats a library call on processors without a
      // population-count instruction.
      for (unsigned bits = m.LF; bits; bits &= bits - 1) ++count;
      for (unsigned bits = loneCR; bits; bits &= bits - 1) ++count;
    }
  }
  for (; i < n; ++i)
    if (p[i] == TChar('\n') || (p[i] == TChar('\r') && (i + 1 == n || p[i + 1] != TChar('\n')))) ++count;
  if (n > 0 && p[n - 1] != TChar('\n') && p[n - 1] != TChar('\r')) ++count;
  return count;
}

// Calls add(start, end) for every line of text, split at CR LF, LF or a lone CR, after reserve(count)
// with the number of lines, so that a list can be allocated once at its final size.
template <class TChar, class TReserve, class TAdd>
void forEachLine(std::basic_string_view<TChar> text, TReserve reserve, TAdd add) {
  const TChar* p = text.data();
  const size_t n = text.size();
  reserve(countLines(p, n));
  size_t start = 0;
  while (start < n) {
    const size_t end = findBreak(p, start, n);
    add(start, end);
    if (end == n) break;
    start = end + (p[end] == TChar('\r') && end + 1 < n && p[end + 1] == TChar('\n') ? 2 : 1);
  }
}

// Splits text into a line list. Bytes must be ASCII: they are widened as they are.
template <class TChar>
std::vector<std::u16string> splitLines(std::basic_string_view<TChar> text) {
  std::vector<std::u16string> lines;
  forEachLine(
      text, [&](size_t count) { lines.reserve(count); },
      [&](size_t start, size_t end) {
        if constexpr (sizeof(TChar) == 1) {
          std::u16string& line = lines.emplace_back(end - start, u'\0');
          WidenAscii(text.data() + start, end - start, line.data());
        } else {
          lines.emplace_back(text.substr(start, end - start));
        }
      });
  return lines;
}

} // namespace

std::vector<std::u16string> SplitLines(std::u16string_view text) { return splitLines(text); }

std::vector<std::u16string_view> SplitLineViews(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  forEachLine(
      text, [&](size_t count) { lines.reserve(count); },
      [&](size_t start, size_t end) { lines.push_back(text.substr(start, end - start)); });
  return lines;
}

TLineList::TLineList(std::u16string text, TTextEncoding encoding)
    : Text(std::move(text)), Lines(SplitLineViews(Text)), Encoding(encoding) {}

TLineList::TLineList(TLineList&& other) noexcept { *this = std::move(other); }

TLineList& TLineList::operator=(TLineList&& other) noexcept {
  if (this == &other) return *this;
  const char16_t* const oldData = other.Text.data();
  Text = std::move(other.Text);
  Lines = std::move(other.Lines);
  Encoding = other.Encoding;
  // A short text lives inside the string object itself and is copied, not handed over, by the move.
  if (Text.data() != oldData)
    for (std::u16string_view& line : Lines) line = std::u16string_view(Text.data() + (line.data() - oldData), line.size());
  other.Text.clear();
  other.Lines.clear();
  return *this;
}

TTextLines LoadLinesFromFile(const std::string& path, const char* fallbackCodePage) {
  TRawBuffer buffer;
  const size_t size = readWholeFile(path, buffer);
  const std::string_view bytes(buffer.Data.get(), size);
  TTextLines r;
  // Plain ASCII (no byte-order mark can be) is valid UTF-8 whose units are its bytes: the lines are
  // made straight from the bytes, without a decoded copy of the whole text.
  if (IsAsciiText(bytes)) {
    r.Encoding = TTextEncoding::Utf8;
    r.Lines = splitLines(bytes);
    return r;
  }
  TDecodedText decoded = DecodeText(bytes, fallbackCodePage);
  buffer = TRawBuffer(); // not needed any more while the lines are made
  r.Encoding = decoded.Encoding;
  r.Lines = SplitLines(decoded.Text);
  return r;
}

TLineList LoadLineListFromFile(const std::string& path, const char* fallbackCodePage) {
  TRawBuffer buffer;
  const size_t size = readWholeFile(path, buffer);
  const std::string_view bytes(buffer.Data.get(), size);
  // Plain ASCII (no byte-order mark can be) is valid UTF-8 whose units are its bytes: the breaks are
  // found in the bytes, half the data, at the same positions as in the widened text.
  if (IsAsciiText(bytes)) {
    TLineList r;
    r.Encoding = TTextEncoding::Utf8;
    r.Text.resize(size);
    WidenAscii(bytes.data(), size, r.Text.data());
    const std::u16string_view text = r.Text;
    forEachLine(
        bytes, [&](size_t count) { r.Lines.reserve(count); },
        [&](size_t start, size_t end) { r.Lines.push_back(text.substr(start, end - start)); });
    return r;
  }
  TDecodedText decoded = DecodeText(bytes, fallbackCodePage);
  buffer = TRawBuffer(); // not needed any more while the lines are found
  return TLineList(std::move(decoded.Text), decoded.Encoding);
}

namespace {

// A name for a temporary file that is not likely to exist: the process, a counter and the clock.
std::string temporaryName(const std::string& dir) {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = (static_cast<uint64_t>(::getpid()) << 32) ^ (static_cast<uint64_t>(counter.fetch_add(1)) << 20) ^
               static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 40;
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // A short fixed name, so a target name near the file system's limit can still be written.
  std::string name = dir + "/.morvaine-";
  for (int i = 0; i < 8; ++i, x /= 36) name += digits[x % 36];
  return name;
}

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // Created exclusively with mode 0666, so the kernel applies the process's umask; nothing
  // process-wide is changed to learn it.
  std::string tmpl;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    tmpl = temporaryName(dir);
    fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw EFileError(path, std::strerror(errno));
  auto fail = [&](int e) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw EFileError(path, std::strerror(e));
  };
  // A file that is replaced keeps its permissions.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0) fail(errno);
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    off += static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmpl.c_str());
    throw EFileError(path, std::strerror(e));
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmpl.c_str());
    throw EFileError(path, std::strerror(e));
  }
}

} // namespace morvaine::runtime
