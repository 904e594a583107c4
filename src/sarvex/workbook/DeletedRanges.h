#pragma once
// The register of one clean-up of defined names: which names formulas refer to, and by how many
// positions each name moves down once the unreferenced ones are removed.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sarvex {

class TReferences;
class TNameRecordList;

class TDeletedRanges {
public:
  TDeletedRanges(int32_t nameCount, TReferences* references, TNameRecordList* names);

  bool Referenced(int32_t position) const { return ReferencedNames.at(CheckedIndex(position)); }
  void Reference(int32_t position) { ReferencedNames.at(CheckedIndex(position)) = true; }
  // Every name from position on moves down by one more.
  void AddNameForDelete(int32_t position);
  int32_t Offset(int32_t position) const { return Offsets.at(CheckedIndex(position)); }
  // At least one removal was recorded.
  bool Get_NeedsUpdate() const { return Count > 0 && Offsets[static_cast<size_t>(Count - 1)] != 0; }

  std::vector<bool> ReferencedNames;
  std::vector<int32_t> Offsets;
  int32_t Count;
  TReferences* References;
  TNameRecordList* Names;
  // False while references are marked, true while they are rewritten.
  bool Update = false;
  // Names marked whose own formulas are still to be walked.
  std::vector<int32_t> Pending;

private:
  size_t CheckedIndex(int32_t position) const;
};

} // namespace sarvex
