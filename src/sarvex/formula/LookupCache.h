#pragma once
// The two caches the workbook object keeps for the calculation engine. A recalculation pass gets
// a fresh lookup cache and starts the aggregate cache; at its end the lookup cache goes and the
// aggregate cache stops. Without a calculation engine nothing fills them.
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

// The lookups of one recalculation pass; a fresh instance replaces it to reset it.
class TLookupCache : public TSarvexObject {};

// Aggregates kept while a recalculation pass runs; Start resets it.
class TAggregateCache : public TSarvexObject {
public:
  void Start() noexcept { FRunning = true; }
  void Stop() noexcept { FRunning = false; }
  bool Get_Running() const noexcept { return FRunning; }

private:
  bool FRunning = false;
};

} // namespace sarvex
