#pragma once
// Texts of constant tables kept inside the tables. A table of string views is a table of pointers,
// which the dynamic linker writes at every start of a position-independent program: each of its
// pages becomes a private copy (a page fault and a 4 KB copy, 10-20 us on a virtual machine)
// whether the program reads the table or not. A table that holds its texts as its own units has
// nothing to relocate and stays in the file's read-only pages, read only by the code that uses it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sarvex {

// A text of at most Capacity UTF-16 units held in place: a field of a table row, made from a
// string literal and read as a string view of the row.
template <size_t Capacity>
class TTableText {
  static_assert(Capacity > 0 && Capacity < 256, "a table text has a one-byte length");

public:
  constexpr TTableText() = default;
  template <size_t N>
  constexpr TTableText(const char16_t (&text)[N]) : FLength(static_cast<uint8_t>(N - 1)) {
    static_assert(N >= 1 && N - 1 <= Capacity, "the text is longer than the table's field");
    for (size_t i = 0; i + 1 < N; ++i) FUnits[i] = text[i];
  }

  // A text from a view while compiling (a table built by a function); a text too long for the
  // field stops the compilation.
  consteval explicit TTableText(std::u16string_view text) : FLength(static_cast<uint8_t>(text.size())) {
    if (text.size() > Capacity) throw "the text is longer than the table's field";
    for (size_t i = 0; i < text.size(); ++i) FUnits[i] = text[i];
  }

  constexpr std::u16string_view View() const { return {FUnits.data(), FLength}; }
  constexpr operator std::u16string_view() const { return View(); }
  constexpr bool empty() const { return FLength == 0; }
  constexpr size_t size() const { return FLength; }
  constexpr const char16_t* begin() const { return FUnits.data(); }
  constexpr const char16_t* end() const { return FUnits.data() + FLength; }

  // Also compares a text with a table text the other way round.
  friend constexpr bool operator==(const TTableText& text, std::u16string_view other) { return text.View() == other; }
  // Two table texts: through the one above, both arguments would convert to a view either way
  // round, which C++20 leaves ambiguous.
  template <size_t OtherCapacity>
  friend constexpr bool operator==(const TTableText& text, const TTableText<OtherCapacity>& other) {
    return text.View() == other.View();
  }

private:
  std::array<char16_t, Capacity> FUnits{};
  uint8_t FLength = 0;
};

// A list of texts packed one after the other into one block of units, each found by where it
// starts: a table that is only a list of texts. Made by MakeTextList.
template <size_t Count, size_t Units>
class TTextList {
public:
  constexpr std::u16string_view operator[](size_t i) const {
    return {FUnits.data() + FStarts[i], FStarts[i + 1] - FStarts[i]};
  }
  static constexpr size_t size() { return Count; }

  class const_iterator {
  public:
    using value_type = std::u16string_view;
    using difference_type = std::ptrdiff_t;
    constexpr const_iterator() = default;
    constexpr const_iterator(const TTextList* list, size_t at) : FList(list), FAt(at) {}
    constexpr std::u16string_view operator*() const { return (*FList)[FAt]; }
    constexpr const_iterator& operator++() {
      ++FAt;
      return *this;
    }
    constexpr const_iterator operator++(int) {
      const_iterator was = *this;
      ++FAt;
      return was;
    }
    constexpr bool operator==(const const_iterator& other) const { return FAt == other.FAt; }
    // The position of the text in the list.
    constexpr size_t Index() const { return FAt; }

  private:
    const TTextList* FList = nullptr;
    size_t FAt = 0;
  };
  constexpr const_iterator begin() const { return {this, 0}; }
  constexpr const_iterator end() const { return {this, Count}; }

  // Filled by MakeTextList.
  std::array<char16_t, Units == 0 ? 1 : Units> FUnits{};
  std::array<uint32_t, Count + 1> FStarts{};
};

// The list of the texts that Texts, a lambda without captures, returns as an array of string
// views; evaluated while compiling, so the views and their literals stay out of the program:
//   constexpr auto Names = MakeTextList<[] { return std::array<std::u16string_view, 2>{u"a", u"b"}; }>();
template <auto Texts>
consteval auto MakeTextList() {
  constexpr auto texts = Texts();
  constexpr size_t units = [] {
    size_t n = 0;
    for (std::u16string_view t : Texts()) n += t.size();
    return n;
  }();
  TTextList<texts.size(), units> list{};
  uint32_t at = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    list.FStarts[i] = at;
    for (char16_t c : texts[i]) list.FUnits[at++] = c;
  }
  list.FStarts[texts.size()] = at;
  return list;
}

} // namespace sarvex
