#include "runtime/TextFile.h"

#include "runtime/AsciiText.h"
#include "runtime/LargeBlock.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace morvaine::runtime {

EFileError::EFileError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), FPath(path), FReason(reason) {}

int OpenReadableFile(const std::string& path, uint64_t& size) {
  // Not blocking: opening a pipe would otherwise wait for a writer before it could be refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw EFileError(path, std::strerror(errno));
  auto fail = [&](const std::string& reason) {
    ::close(fd);
    throw EFileError(path, reason);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) fail(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) fail("Not a regular file");
  if (static_cast<uint64_t>(st.st_size) > MaxTextFileSize)
    fail("The file is larger than " + std::to_string(MaxTextFileSize >> 30) + " GB, the most that is read");
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

namespace {

// Reads a whole regular file into buffer, allocated once at the file's size (alloc(n) returns room for
// n bytes). A file that grows meanwhile is read up to the size it had; one that shrinks, up to its end.
// Throws EFileError.
template <class TAlloc>
size_t readWholeFile(const std::string& path, TAlloc alloc) {
  uint64_t fileSize = 0;
  const int fd = OpenReadableFile(path, fileSize);
  auto fail = [&](const std::string& reason) {
    ::close(fd);
    throw EFileError(path, reason);
  };
  const auto size = static_cast<size_t>(fileSize);
  char* data = alloc(size);
  size_t used = 0;
  while (used < size) {
    const ssize_t n = ::read(fd, data + used, size - used);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fail(std::strerror(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  return used;
}

} // namespace

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  bytes.resize(readWholeFile(path, [&](size_t n) {
    bytes.resize(n);
    return bytes.data();
  }));
  return bytes;
}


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
    r.Text = DecodeUtf16Bytes(bytes.substr(2), false);
    return r;
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
    r.Encoding = TTextEncoding::Utf16BE;
    r.Text = DecodeUtf16Bytes(bytes.substr(2), true);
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

// The position of the first c in text[from, to); to when there is none.
size_t findUnit(std::u16string_view text, char16_t c, size_t from, size_t to) {
  return static_cast<size_t>(std::find(text.data() + from, text.data() + to, c) - text.data());
}

// The number of LF in text.
template <class TChar>
size_t countBreaks(std::basic_string_view<TChar> text) {
  size_t count = 0;
  for (size_t at = 0; (at = findUnit(text, TChar('\n'), at, text.size())) < text.size(); ++at) ++count;
  return count;
}

// Calls add(start, end) for every line of text, split at CR LF, LF or a lone CR; a final line break does
// not make an empty last line.
template <class TChar, class TAdd>
void forEachLine(std::basic_string_view<TChar> text, TAdd add) {
  const size_t n = text.size();
  size_t start = 0;
  while (start < n) {
    // The line ends at the next LF, or at a CR before it.
    const size_t lf = findUnit(text, TChar('\n'), start, n);
    const size_t end = findUnit(text, TChar('\r'), start, lf);
    add(start, end);
    if (end == n) break;
    start = end + (text[end] == TChar('\r') && end + 1 < n && text[end + 1] == TChar('\n') ? 2 : 1);
  }
}

// The bytes of text that are CR or LF in text[i, i + 16), as the bits of a mask.
#if defined(__SSE2__)
unsigned breaksOfBlock(std::string_view text, size_t i) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
}
#endif

// Whether text is plain ASCII (no byte from 0x80 on) and, when it is, the number of its line breaks
// (CR LF, LF or a lone CR), in one pass sixteen bytes at a time: each break ends at one byte, an LF or a
// CR that no LF follows. There is at most one more line.
bool countAsciiBreaks(std::string_view text, size_t& breaks) {
  const size_t n = text.size();
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  // Sixteen byte counters, each taking one (subtracting the all-ones of a match) per block, are added
  // up before any can pass 255. A block is looked at with the byte after it, so it stops one short.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  while (i + 17 <= n) {
    __m128i counters = zero, bytes = zero;
    for (int blocks = 0; blocks < 255 && i + 17 <= n; ++blocks, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
      const __m128i ends =
          _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr)));
      counters = _mm_sub_epi8(counters, ends);
      bytes = _mm_or_si128(bytes, v);
    }
    if (_mm_movemask_epi8(bytes) != 0) return false; // a byte with its top bit set
    const __m128i sums = _mm_sad_epu8(counters, zero); // two sums of eight counters
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    count += text[i] == '\n' || (text[i] == '\r' && (i + 1 == n || text[i + 1] != '\n'));
  }
  breaks = count;
  return true;
}

// forEachLine over bytes, finding the breaks sixteen bytes at a time: lines of statements are short,
// and a search per break costs more than the line.
template <class TAdd>
void forEachLineOfBytes(std::string_view text, TAdd add) {
  const size_t n = text.size();
  size_t start = 0;
  // A CR or LF at p ends the line from start; a CR LF is one break, so its LF is then behind start.
  const auto atBreak = [&](size_t p) {
    if (p < start) return;
    add(start, p);
    start = p + (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n' ? 2 : 1);
  };
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16)
    for (unsigned mask = breaksOfBlock(text, i); mask != 0; mask &= mask - 1)
      atBreak(i + static_cast<size_t>(std::countr_zero(mask)));
#endif
  for (; i < n; ++i)
    if (text[i] == '\r' || text[i] == '\n') atBreak(i);
  if (start < n) add(start, n);
}

} // namespace

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  forEachLine(text, [&](size_t start, size_t end) { lines.emplace_back(text.substr(start, end - start)); });
  return lines;
}

TLineList::TLineList(std::u16string_view text, TTextEncoding encoding) : Encoding(encoding) {
  // A decoded file is never longer than the file (at most MaxTextFileSize), so offsets fit 32 bits.
  if (text.size() > MaxTextFileSize) throw EFileError("", "The text is too long");
  Text.assign(text.begin(), text.end());
  Lines.FBase = Text.data();
  Lines.FSpans.reserve(countBreaks(text) + 1);
  forEachLine(text, [&](size_t start, size_t end) {
    Lines.FSpans.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)});
  });
}

namespace {

// Widens the count ASCII bytes that stand at byte offset room of text (room >= count) to the units
// text[0, count), in place. Unit i takes the bytes [2i, 2i + 2), never beyond byte room + i, so every
// byte is read before it is written over: WidenAscii goes forward sixteen at a time, and a block at i
// is written to [2i, 2i + 32), which ends at byte room + i + 16 at most while i + 16 <= count <= room.
void widenAsciiInPlace(char16_t* text, size_t room, size_t count) {
  WidenAscii(reinterpret_cast<const char*>(text) + room, count, text);
}

// Decodes the count bytes at byte offset from of text into its units from text[0] on, piece by piece,
// and sizes text to them. Each piece is copied out before its units are written, and its units go in
// place only while they end before the first byte not yet read: so they do for UTF-8 and for every code
// page that gives at most one unit a byte. Otherwise the bytes left are moved out of the way first.
void decodeInPlace(std::vector<char16_t, TUnsetAllocator<char16_t>>& text, size_t from, size_t count,
                   const char* codePage) {
  TCodePageDecoder decoder(codePage);
  constexpr size_t pieceSize = size_t(1) << 16;
  std::string piece, rest;
  std::u16string units;
  std::string_view source(reinterpret_cast<const char*>(text.data()) + from, count);
  bool inPlace = true;
  size_t written = 0;
  while (!source.empty()) {
    const size_t n = std::min(pieceSize, source.size());
    piece.assign(source.substr(0, n));
    source.remove_prefix(n);
    decoder.Decode(piece, source.empty(), units);
    const size_t end = written + units.size();
    if (inPlace && (end * sizeof(char16_t) > static_cast<size_t>(source.data() - reinterpret_cast<const char*>(text.data())))) {
      rest.assign(source);
      source = rest;
      inPlace = false;
    }
    if (end > text.size()) text.resize(end);
    std::copy(units.begin(), units.end(), text.data() + written);
    written = end;
  }
  text.resize(written);
}

} // namespace

TLineList LoadLineListFromFile(const std::string& path, const char* fallbackCodePage) {
  // The bytes are read into the second half of the text buffer, sized for a text of one unit a byte:
  // plain ASCII, the usual statement, is widened where it stands, without a second buffer.
  TLineList r;
  size_t room = 0;
  const size_t size = readWholeFile(path, [&](size_t n) {
    r.Text.resize(n); // not cleared: read over at once
    // The read fills the second half and the text the first: the pages are backed in one call.
    PrefaultForWriting(r.Text.data(), n * sizeof(char16_t));
    room = n;
    return reinterpret_cast<char*>(r.Text.data()) + room;
  });
  if (size == 0) { // no text and no lines; nor a buffer to search
    r.Encoding = TTextEncoding::Utf8;
    r.Text.clear();
    r.Lines.FBase = r.Text.data();
    return r;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(r.Text.data()) + room, size);
  // Plain ASCII (no byte-order mark can be) is valid UTF-8 whose units are its bytes: the text is the
  // bytes widened, and the breaks are found in the bytes, half the data, at the same positions.
  if (size_t breaks = 0; countAsciiBreaks(bytes, breaks)) {
    r.Encoding = TTextEncoding::Utf8;
    // Room for the lines (one more than the breaks: a final break ends no line), written in place and
    // cut to the number found.
    r.Lines.FSpans.resize(breaks + 1);
    TLines::TSpan* const spans = r.Lines.FSpans.data();
    PrefaultForWriting(spans, (breaks + 1) * sizeof(TLines::TSpan));
    size_t count = 0;
    forEachLineOfBytes(bytes, [&](size_t start, size_t end) {
      spans[count++] = {static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
    });
    r.Lines.FSpans.resize(count);
    widenAsciiInPlace(r.Text.data(), room, size);
    r.Text.resize(size);
    r.Lines.FBase = r.Text.data();
    return r;
  }
  const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (size >= 2 && ((byteAt(0) == 0xFF && byteAt(1) == 0xFE) || (byteAt(0) == 0xFE && byteAt(1) == 0xFF))) {
    TDecodedText decoded = DecodeText(bytes, fallbackCodePage);
    r = TLineList(); // the bytes are not needed any more while the lines are found
    return TLineList(decoded.Text, decoded.Encoding);
  }
  // UTF-8 (with or without its mark) and the code pages are decoded in place as well, as DecodeText
  // would decode them.
  size_t skip = 0;
  if (size >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) skip = 3;
  const bool utf8 = IsStrictUtf8(bytes.substr(skip));
  r.Encoding = utf8 ? (skip ? TTextEncoding::Utf8Bom : TTextEncoding::Utf8) : TTextEncoding::CodePage;
  decodeInPlace(r.Text, room + skip, size - skip, utf8 ? "utf-8" : fallbackCodePage);
  const std::u16string_view text(r.Text.data(), r.Text.size());
  r.Lines.FSpans.reserve(countBreaks(text) + 1);
  forEachLine(text, [&](size_t start, size_t end) {
    r.Lines.FSpans.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)});
  });
  r.Lines.FBase = r.Text.data();
  return r;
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

namespace {
constexpr size_t AtomicBufferSize = 64 * 1024;
}

TAtomicFileStream::TAtomicFileStream(std::string path)
    : FPath(std::move(path)), FBuffer(std::make_unique_for_overwrite<uint8_t[]>(AtomicBufferSize)) {}

TAtomicFileStream::~TAtomicFileStream() {
  if (FFile >= 0) {
    ::close(FFile);
    ::unlink(FTemporary.c_str());
  }
}

void TAtomicFileStream::Fail(int error) {
  if (FFile >= 0) {
    ::close(FFile);
    ::unlink(FTemporary.c_str());
    FFile = -1;
  }
  throw EFileError(FPath, std::strerror(error));
}

void TAtomicFileStream::Open() {
  const size_t slash = FPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : FPath.substr(0, slash));
  // Created exclusively with mode 0666, so the kernel applies the process's umask.
  for (int attempt = 0; FFile < 0 && attempt < 100; ++attempt) {
    FTemporary = temporaryName(dir);
    FFile = ::open(FTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FFile < 0 && errno != EEXIST) break;
  }
  if (FFile < 0) throw EFileError(FPath, std::strerror(errno));
  // A file that is replaced keeps its permissions.
  struct stat st {};
  if (::stat(FPath.c_str(), &st) == 0 && ::fchmod(FFile, st.st_mode & 07777) != 0) Fail(errno);
}

void TAtomicFileStream::Flush() {
  if (FBufferUsed == 0) return;
  if (FFile < 0) Open();
  size_t off = 0;
  while (off < FBufferUsed) {
    const ssize_t w = ::pwrite(FFile, FBuffer.get() + off, FBufferUsed - off, FBufferStart + static_cast<int64_t>(off));
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    off += static_cast<size_t>(w);
  }
  FBufferUsed = 0;
}

int32_t TAtomicFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const auto n = static_cast<size_t>(count);
  // The buffer only ever holds one run of bytes ending where the next write starts.
  if (FBufferUsed > 0 && FBufferStart + static_cast<int64_t>(FBufferUsed) != FPosition) Flush();
  if (FBufferUsed + n > AtomicBufferSize) Flush();
  if (FBufferUsed == 0) FBufferStart = FPosition;
  if (n > AtomicBufferSize) {
    if (FFile < 0) Open();
    size_t off = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (off < n) {
      const ssize_t w = ::pwrite(FFile, bytes + off, n - off, FPosition + static_cast<int64_t>(off));
      if (w < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      off += static_cast<size_t>(w);
    }
  } else {
    std::memcpy(FBuffer.get() + FBufferUsed, buffer, n);
    FBufferUsed += n;
  }
  FPosition += count;
  FSize = std::max(FSize, FPosition);
  return count;
}

int32_t TAtomicFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || FPosition >= FSize) return 0;
  Flush();
  const auto n = static_cast<size_t>(std::min<int64_t>(count, FSize - FPosition));
  if (FFile < 0) return 0;
  size_t off = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (off < n) {
    const ssize_t r = ::pread(FFile, bytes + off, n - off, FPosition + static_cast<int64_t>(off));
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (r == 0) break;
    off += static_cast<size_t>(r);
  }
  FPosition += static_cast<int64_t>(off);
  return static_cast<int32_t>(off);
}

int64_t TAtomicFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? FPosition : FSize;
  const int64_t target = base + offset;
  if (target < 0) throw EStreamError("Seek before the start of the stream");
  FPosition = target;
  return FPosition;
}

void TAtomicFileStream::Commit() {
  // An empty file still replaces the target.
  if (FFile < 0) Open();
  Flush();
  // Bytes skipped over at the end, as a memory stream would hold them.
  if (::ftruncate(FFile, FSize) != 0) Fail(errno);
  if (::fsync(FFile) != 0) Fail(errno);
  const int file = FFile;
  FFile = -1;
  if (::close(file) != 0) {
    const int e = errno;
    ::unlink(FTemporary.c_str());
    throw EFileError(FPath, std::strerror(e));
  }
  if (::rename(FTemporary.c_str(), FPath.c_str()) != 0) {
    const int e = errno;
    ::unlink(FTemporary.c_str());
    throw EFileError(FPath, std::strerror(e));
  }
}

} // namespace morvaine::runtime
