#pragma once
// Byte streams: the abstract stream, a growable memory stream and a read-only view over bytes
// that live elsewhere (embedded data). Sizes and positions are 64-bit; one call moves at most
// 2^31 - 1 bytes.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine::runtime {

class EStreamError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
  virtual ~TStream() = default;
  // Up to count bytes; returns how many were read (0 at the end).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Returns how many bytes were written.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // The new position. A position before the start raises EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }
};

// Owns its bytes; writing past the end grows it (a gap is filled with zeros). The buffer grows
// geometrically through realloc, which can move a large block's pages instead of copying them,
// and only the bytes a caller skips over are zeroed: many small writes in a row cost a copy
// each, not a resize.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return FSize; }

  void SetSize(int64_t size);
  void Clear();
  std::span<const uint8_t> Memory() const { return {FData.get(), static_cast<size_t>(FSize)}; }

private:
  void Grow(int64_t needed);

  struct TFree {
    void operator()(uint8_t* p) const noexcept;
  };
  std::unique_ptr<uint8_t, TFree> FData;
  int64_t FSize = 0;
  int64_t FCapacity = 0;
  int64_t FPosition = 0;
};

// Reads bytes owned by someone else, which must outlive the stream; it writes nothing.
class TReadOnlyMemoryStream : public TStream {
public:
  explicit TReadOnlyMemoryStream(std::span<const uint8_t> bytes) : FData(bytes) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return static_cast<int64_t>(FData.size()); }

private:
  std::span<const uint8_t> FData;
  int64_t FPosition = 0;
};

// Reads a text as its UTF-8 bytes, which it owns; it writes nothing.
class TStringStream : public TStream {
public:
  explicit TStringStream(std::u16string_view text);
  TStringStream(const TStringStream&) = delete;
  TStringStream& operator=(const TStringStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override { return FView.Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override { return FView.Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FView.Seek(offset, origin); }
  int64_t Size() const override { return FView.Size(); }

private:
  std::string FBytes;
  TReadOnlyMemoryStream FView;
};

} // namespace morvaine::runtime
