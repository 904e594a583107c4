#pragma once
// The built-in table and pivot styles as the library embeds them: generated from a compact
// description of each family (PresetTableStyles.cpp) into the XML the library reads, then
// compressed in the zlib format. The committed resource must equal what this produces.
#include <cstdint>
#include <string>
#include <vector>

namespace sarvex::templates {

// The style names in resource order.
std::vector<std::string> PresetTableStyleNames();
// The UTF-8 XML text, with its byte-order mark and declaration.
std::string PresetTableStylesXml();
// The XML compressed in the zlib format (header included), at the best compression.
std::vector<uint8_t> PresetTableStylesResource();
// Where the committed resource lives, relative to the source tree.
inline constexpr const char* PresetTableStylesPath = "src/sarvex/xlsx/Resources/PresetTableStyles.xml.z";

} // namespace sarvex::templates
