#pragma once
// The abstract character writer that text exports take, and a writer into a string.
#include <string>
#include <string_view>

namespace morvaine::runtime {

class TTextWriter {
public:
  virtual ~TTextWriter() = default;
  virtual void Close() { Flush(); }
  virtual void Flush() {}
  virtual void Write(char16_t c) = 0;
  virtual void Write(std::u16string_view text) {
    for (char16_t c : text) Write(c);
  }
  // Lines end with a line feed.
  void WriteLine() { Write(u'\n'); }
};

class TStringWriter final : public TTextWriter {
public:
  void Write(char16_t c) override { FText.push_back(c); }
  void Write(std::u16string_view text) override { FText.append(text); }
  const std::u16string& Text() const { return FText; }

private:
  std::u16string FText;
};

} // namespace morvaine::runtime
