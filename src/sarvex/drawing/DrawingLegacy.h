#pragma once
// What the XLSX reader knows about a sheet's legacy (VML) shapes while it places the objects of a
// DrawingML drawing: their VML descriptions and the sheet's control definitions, both by legacy
// shape id. The sheet drawing merges them into the DrawingML description of the same shape.
#include <cstdint>
#include <memory>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/drawing/ObjectProperties.h"

namespace sarvex {

class TPartsAndRelationships;

// One control or OLE object of the sheet's control list.
class IControlDefinition {
public:
  virtual ~IControlDefinition() = default;
  virtual bool IsActiveX() const = 0;
  // Merges the control's own settings into a description.
  virtual void MixProps(TObjectProperties& properties) const = 0;
  // A copy of the package parts the control keeps for the XLSX writer; may be null.
  virtual std::unique_ptr<TPartsAndRelationships> RelatedParts() const = 0;
};

class ILegacyContext {
public:
  virtual ~ILegacyContext() = default;
  // Null when the sheet has no control with the id.
  virtual const IControlDefinition* ControlDefinition(int32_t legacyId) const = 0;
  // The VML description of the id, or null; a description handed out here counts as loaded and
  // is not placed again with the shapes no DrawingML anchor named.
  virtual IObjectPropertiesPtr TakeVmlProperties(int32_t legacyId) = 0;
};

} // namespace sarvex
