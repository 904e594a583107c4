#pragma once
// What the BIFF8 loader does with each record id: the decision depends on the id alone.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sarvex {

enum class TRecordAction : uint8_t {
  // Not a known id: kept as a raw record and written back unchanged.
  Unknown,
  // Built as the record class of the id and placed by the dispatcher.
  Record,
  // Kept as a raw record in the place its own class will take, written back unchanged.
  KeptRaw,
  // Refuses the file as invalid: a record that cannot stand here.
  Invalid,
  // A record of drawing objects, charts or notes, which the model does not hold yet: the file is
  // refused with a message that names the features it holds.
  Unsupported,
  // Read and dropped: rebuilt on save or not kept.
  Dropped,
  // A cell record built after its column and format are read.
  Cell,
  // A MULRK or MULBLANK record split into cells.
  MulCell,
  // BLANK: the shared blank value, no record.
  SharedBlank,
  // LABELSST: an entry of the shared string table, no record.
  SharedString,
  // The body sets a value of the model; no record object.
  Value,
  // FILEPASS: the decryption engine is set up from it.
  FilePass,
};

// The action for a record id read by the loader's record-by-record loop.
TRecordAction RecordActionOf(int32_t id);
// "NAME record" for a known id, "record 0x1234" for another, as messages name a record.
std::u16string RecordNameOf(int32_t id);

// Features of a file that the model does not load yet, as bits.
enum TUnsupportedFeature : uint8_t {
  DrawingObjects = 1,
  Charts = 2,
  Notes = 4,
};
// The feature an OBJ record body stands for by its object type: a chart, a note, or any other
// drawing object.
uint8_t ObjFeature(std::span<const uint8_t> body);
// Refuses the file with the not-implemented message naming the features; drawing objects when
// none is given.
[[noreturn]] void RefuseUnsupportedFeatures(uint8_t features);
// Whether the record's column and format index are read from its body before it is built.
bool HasCellPosition(int32_t id);

// A record whose last bytes are reserved, which some writers leave out: a body from Meaningful
// bytes up to Full is read as if the missing bytes were 0. Shorter bodies stay as they are, for
// the record class to refuse.
struct TReservedTail {
  uint16_t Id;
  uint16_t Meaningful;
  uint16_t Full;
  const char16_t* Name;
};
// Pads a body short of its reserved bytes only to its full length and returns the record's form;
// null when the id has no reserved end or the body is not short that way.
const TReservedTail* PadReservedTail(int32_t id, std::vector<uint8_t>& body);

// An id an older BIFF gave a record, which the application still reads in a BIFF8 stream with the
// BIFF8 layout of the record.
struct TOlderRecordId {
  uint16_t Id;
  uint16_t Biff8Id;
  const char16_t* Name;
};
// The older form of the id; null when the id is no older one.
const TOlderRecordId* OlderRecordIdOf(int32_t id);

} // namespace sarvex
