#pragma once
// What the BIFF8 loader does with each record id: the decision depends on the id alone.
#include <cstdint>

namespace sarvex {

enum class TRecordAction : uint8_t {
  // Not a known id: kept as a raw record and written back unchanged.
  Unknown,
  // Built as the record class of the id and placed by the dispatcher.
  Record,
  // Kept as a raw record in the place its own class will take, written back unchanged.
  KeptRaw,
  // Refuses the file: a record that cannot stand here, or one the model cannot load faithfully.
  Invalid,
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
// Whether the record's column and format index are read from its body before it is built.
bool HasCellPosition(int32_t id);

} // namespace sarvex
