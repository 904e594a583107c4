// Reads a DrawingML custom geometry from the XML inside its custGeom element, as a drawing part gives it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "runtime/Stream.h"
#include "sarvex/drawing/XlsxShapeReader.h"
#include "sarvex/xlsx/OpenXmlReader.h"

namespace sarvex::test {

inline IShapeGeomPtr ReadCustomGeometry(const std::string& inner) {
  const std::string xml =
      "<a:custGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" + inner + "</a:custGeom>";
  morvaine::runtime::TReadOnlyMemoryStream stream(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
  const std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(stream);
  EXPECT_TRUE(reader->NextTag());
  IShapeGeomPtr geom;
  TXlsxShapeReader(*reader).ReadShapeDef(u"", geom);
  return geom;
}

} // namespace sarvex::test
