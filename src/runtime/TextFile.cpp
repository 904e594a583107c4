#include "runtime/TextFile.h"

#include "runtime/Unicode.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvaine::runtime {

EFileError::EFileError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), FPath(path), FReason(reason) {}

std::string ReadFileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileError(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    throw EFileError(path, std::strerror(e));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw EFileError(path, std::strerror(EISDIR));
  }
  // Read straight into a buffer of the file's size, growing it only for a file that grows meanwhile.
  std::string data;
  data.resize(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(used + 65536);
    const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      throw EFileError(path, std::strerror(e));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  data.resize(used);
  ::close(fd);
  return data;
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
    r.Encoding = TTextEncoding::Utf8Bom;
    r.Text = Utf8ToUtf16(bytes.substr(3));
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

// Lines of text whose units are characters: UTF-16 units, or bytes below 0x80 (widened as they are).
// The lines are counted first so that the list is allocated once at its final size.
template <class TChar>
std::vector<std::u16string> splitLines(std::basic_string_view<TChar> text) {
  const size_t n = text.size();
  const TChar* p = text.data();
  size_t count = 0;
  for (size_t i = 0; i < n; ++i)
    if (p[i] == TChar('\n') || (p[i] == TChar('\r') && (i + 1 == n || p[i + 1] != TChar('\n')))) ++count;
  if (n > 0 && p[n - 1] != TChar('\n') && p[n - 1] != TChar('\r')) ++count;
  std::vector<std::u16string> lines;
  lines.reserve(count);
  size_t start = 0;
  auto add = [&](size_t end) {
    std::u16string& line = lines.emplace_back(end - start, u'\0');
    char16_t* out = line.data();
    for (size_t k = start; k < end; ++k) *out++ = static_cast<char16_t>(p[k]);
  };
  size_t i = 0;
  while (i < n) {
    const TChar c = p[i];
    if (c > TChar('\r') || (c != TChar('\r') && c != TChar('\n'))) {
      ++i;
      continue;
    }
    add(i);
    if (c == TChar('\r') && i + 1 < n && p[i + 1] == TChar('\n')) ++i;
    start = ++i;
  }
  if (start < n) add(n);
  return lines;
}

bool isAscii(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

} // namespace

std::vector<std::u16string> SplitLines(std::u16string_view text) { return splitLines(text); }

TTextLines LoadLinesFromFile(const std::string& path, const char* fallbackCodePage) {
  std::string bytes = ReadFileBytes(path);
  TTextLines r;
  // Plain ASCII (no byte-order mark can be) is valid UTF-8 whose units are its bytes: the lines are
  // made straight from the bytes, without a decoded copy of the whole text.
  if (isAscii(bytes)) {
    r.Encoding = TTextEncoding::Utf8;
    r.Lines = splitLines(std::string_view(bytes));
    return r;
  }
  TDecodedText decoded = DecodeText(bytes, fallbackCodePage);
  std::string().swap(bytes); // not needed any more while the lines are made
  r.Encoding = decoded.Encoding;
  r.Lines = SplitLines(decoded.Text);
  return r;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // A short fixed name, so a target name near the file system's limit can still be written.
  std::string tmpl = dir + "/.morvaine-XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw EFileError(path, std::strerror(errno));
  auto fail = [&](int e) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw EFileError(path, std::strerror(e));
  };
  // Keep the permissions an existing target had; a new file gets the usual 0644 under umask.
  struct stat st {};
  mode_t mode = 0666;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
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
