#pragma once
// The drawing objects of one sheet, as far as the XLSX drawing writer asks for them: the
// top-level objects in drawing order, each with its option table. The sheet drawing built on the
// Escher record tree completes it; until sheets read their drawing records, no sheet has objects.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/drawing/EscherOPTRecord.h"

namespace sarvex {

class TDrawing {
public:
  // Top-level objects; 0 without any.
  int32_t Get_ObjectCount() const { return static_cast<int32_t>(FObjects.size()); }
  // The option table of the top-level object at index (0-based, in drawing order).
  const TEscherOPTRecord* GetOPT(int32_t index) const;
  // Appends a top-level object.
  void AddObject(std::unique_ptr<TEscherOPTRecord> object) { FObjects.push_back(std::move(object)); }

private:
  std::vector<std::unique_ptr<TEscherOPTRecord>> FObjects;
};

} // namespace sarvex
