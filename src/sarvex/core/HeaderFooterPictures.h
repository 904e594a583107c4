#pragma once
// Where a picture of a page header or footer goes: the kind of page and the section.
#include <cstdint>

namespace sarvex {

enum class THeaderAndFooterKind : int32_t { Default = 0, FirstPage = 1, EvenPages = 2 };

// The left, centre and right sections of the header, then of the footer.
enum class THeaderAndFooterPos : int32_t {
  HeaderLeft = 0,
  HeaderCenter = 1,
  HeaderRight = 2,
  FooterLeft = 3,
  FooterCenter = 4,
  FooterRight = 5
};

} // namespace sarvex
