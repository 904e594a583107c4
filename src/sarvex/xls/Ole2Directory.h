/*
 * Holds a directory entry in two forms: as its raw 128 bytes with typed access to the fields, and
 * as a decoded list item with name, links, colour and type. The raw form carries two sizes, the
 * one in the bytes and a running one that starts equal to it and is written back by Save. The list
 * item can own a raw copy as well, for callers that need more than the decoded fields.
 */
#pragma once
// Directory entries of a compound file (128 bytes each) and the flat list of all entries.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

using morvaine::runtime::TStream;

// Values are cast straight from the entry's type byte, so a damaged file can produce one that is
// not listed here.
enum class STGTY : uint8_t { Invalid = 0, Storage = 1, Stream = 2, Root = 5 };

class TOle2Directory : public TSarvexObject {
public:
  static constexpr int32_t EntrySize = 128;

  // Copies the first 128 bytes of entry without checking its length, so the caller must pass at
  // least that many. The source buffer may change or go away afterwards.
  explicit TOle2Directory(std::span<const uint8_t> entry);
  // Stores the current size into the entry and writes the 128 bytes.
  void Save(TStream& stream);

  std::span<const uint8_t> Bytes() const { return FData; }
  std::u16string Name() const { return GetName(FData, 0); }
  STGTY ObjType() const { return GetType(FData, 0); }
  int64_t SectStart() const { return GetSectStart(FData, 0); }
  void SectStart(int64_t value) { SetSectStart(FData, 0, value); }
  // The size the entry records; setting it changes the entry bytes only.
  int64_t xulSize() const { return GetSize(FData, 0); }
  void xulSize(int64_t value) { SetSize(FData, 0, value); }
  // The size a reader reports and a writer grows.
  int64_t CurrentSize() const { return FCurrentSize; }
  // Leaves the entry bytes alone until Save, so xulSize goes on giving the old size until then.
  void CurrentSize(int64_t value) { FCurrentSize = value; }
  void LeftSid(int32_t value) { SetLeftSid(FData, 0, value); }
  void RightSid(int32_t value) { SetRightSid(FData, 0, value); }
  int32_t ChildSid() const { return GetChildSid(FData, 0); }
  void ChildSid(int32_t value) { SetChildSid(FData, 0, value); }

  static int32_t GetNameSize(std::span<const uint8_t> data, int32_t offset);
  static std::u16string GetName(std::span<const uint8_t> data, int32_t offset);
  static STGTY GetType(std::span<const uint8_t> data, int32_t offset);
  static int64_t GetSectStart(std::span<const uint8_t> data, int32_t offset);
  static void SetSectStart(std::span<uint8_t> data, int32_t offset, int64_t value);
  static int64_t GetSize(std::span<const uint8_t> data, int32_t offset);
  static void SetSize(std::span<uint8_t> data, int32_t offset, int64_t value);
  static int32_t GetLeftSid(std::span<const uint8_t> data, int32_t offset);
  static void SetLeftSid(std::span<uint8_t> data, int32_t offset, int32_t value);
  static int32_t GetRightSid(std::span<const uint8_t> data, int32_t offset);
  static void SetRightSid(std::span<uint8_t> data, int32_t offset, int32_t value);
  static int32_t GetChildSid(std::span<const uint8_t> data, int32_t offset);
  static void SetChildSid(std::span<uint8_t> data, int32_t offset, int32_t value);
  static uint8_t GetColor(std::span<const uint8_t> data, int32_t offset);
  static void SetColor(std::span<uint8_t> data, int32_t offset, uint8_t value);
  // Turns the entry into an unused one.
  static void Clear(std::span<uint8_t> data, int32_t offset);

private:
  std::array<uint8_t, EntrySize> FData{};
  int64_t FCurrentSize = 0;
};

// One directory entry taken apart. Left, Right and Child are entry numbers within the same
// directory, with -1 for no link.
class TOneDirEntry : public TSarvexObject {
public:
  // The links arrive as child, right, left, the reverse of the order in which the fields are
  // declared; all three are int32_t, so a swapped argument compiles without complaint.
  TOneDirEntry(std::u16string name, std::unique_ptr<TOle2Directory> dir, STGTY type, uint8_t color, int32_t child,
               int32_t right, int32_t left)
      : Name(std::move(name)), Left(left), Right(right), Child(child), Color(color), ObjType(type), Dir(std::move(dir)) {}

  std::u16string Name;
  int32_t Left;
  int32_t Right;
  int32_t Child;
  bool Deleted = false;
  uint8_t Color;
  STGTY ObjType;
  // Owned by the item, and null when the list was made without copies.
  std::unique_ptr<TOle2Directory> Dir;
};

using TDirEntryList = std::vector<std::unique_ptr<TOneDirEntry>>;

} // namespace sarvex
