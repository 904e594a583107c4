#pragma once
// Helpers shared by the statement readers (OFX and QIF) and their dispatch: file-name parts as
// the platform's file-name functions give them.
//
// Owned by the OFX reader's maintainers; the QIF reader uses it as it stands. Add to it rather
// than copying these helpers into a reader.
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// The name part of a path: the text after the last '/' (the whole text when there is none).
std::u16string ExtractFileName(std::u16string_view path);

// The extension of the name part, dot included (".ofx"); empty when the name has no dot.
std::u16string ExtractFileExt(std::u16string_view path);

} // namespace morvaine
