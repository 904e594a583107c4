#pragma once
// The option table of one drawing shape, as far as the XLSX drawing writer asks it: the shape's
// cell anchor, its OBJ client data, its picture and its shape id. The Escher option record with
// its option dictionary completes it.
#include <cstdint>
#include <memory>

#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/UrObj.h"

namespace sarvex {

class TEscherOPTRecord {
public:
  TEscherOPTRecord(const TClientAnchor& anchor, std::unique_ptr<RUrObj> obj)
      : FAnchor(anchor), FObj(std::move(obj)) {}

  // The cell anchor, 0-based.
  TClientAnchor GetAnchor() const { return FAnchor; }
  // The OBJ client data; null for a shape without one.
  const RUrObj* GetObj() const { return FObj.get(); }
  // The shape shows a picture of the blip store.
  bool HasBlip() const { return Blip; }
  // The ActiveX control keeps the parts it was read with.
  bool GetRelatedParts() const { return RelatedParts; }

  bool Blip = false;
  bool RelatedParts = false;
  // -1 without a shape record.
  int64_t ShapeId = -1;

private:
  TClientAnchor FAnchor;
  std::unique_ptr<RUrObj> FObj;
};

} // namespace sarvex
