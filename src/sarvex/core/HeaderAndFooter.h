#pragma once
// Page setup values: header and footer texts, page margins and the printer driver's data.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sarvex {

// The default texts are the odd-page texts; the even-page and first-page texts take effect only
// while their flags are set.
class THeaderAndFooter {
public:
  bool DiffEvenPages = false;
  bool DiffFirstPage = false;
  bool ScaleWithDoc = false;
  bool AlignMargins = false;

  static THeaderAndFooter Create() { return {}; }

  const std::u16string& Get_DefaultHeader() const { return FDefaultHeader; }
  const std::u16string& Get_DefaultFooter() const { return FDefaultFooter; }
  const std::u16string& Get_EvenHeader() const { return FEvenHeader; }
  const std::u16string& Get_EvenFooter() const { return FEvenFooter; }
  const std::u16string& Get_FirstHeader() const { return FFirstHeader; }
  const std::u16string& Get_FirstFooter() const { return FFirstFooter; }
  void Set_DefaultHeader(std::u16string value) { FDefaultHeader = std::move(value); }
  void Set_DefaultFooter(std::u16string value) { FDefaultFooter = std::move(value); }
  void Set_EvenHeader(std::u16string value) { FEvenHeader = std::move(value); }
  void Set_EvenFooter(std::u16string value) { FEvenFooter = std::move(value); }
  void Set_FirstHeader(std::u16string value) { FFirstHeader = std::move(value); }
  void Set_FirstFooter(std::u16string value) { FFirstFooter = std::move(value); }

  // One text for every page: the default text, both "different" flags cleared.
  void SetAllHeaders(std::u16string text) {
    FDefaultHeader = std::move(text);
    DiffEvenPages = false;
    DiffFirstPage = false;
  }
  void SetAllFooters(std::u16string text) {
    FDefaultFooter = std::move(text);
    DiffEvenPages = false;
    DiffFirstPage = false;
  }
  bool operator==(const THeaderAndFooter&) const = default;

private:
  std::u16string FDefaultHeader;
  std::u16string FDefaultFooter;
  std::u16string FEvenHeader;
  std::u16string FEvenFooter;
  std::u16string FFirstHeader;
  std::u16string FFirstFooter;
};

// Margins in inches.
struct TXlsMargins {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  double Header = 0;
  double Footer = 0;

  static TXlsMargins Create() { return {}; }
  static TXlsMargins Create(double left, double top, double right, double bottom, double header, double footer) {
    return {left, top, right, bottom, header, footer};
  }
  bool operator==(const TXlsMargins&) const = default;
};

// The printer driver's own settings as a file stores them.
class TPrinterDriverSettings {
public:
  TPrinterDriverSettings() = default;
  static TPrinterDriverSettings Create(std::span<const uint8_t> data) {
    TPrinterDriverSettings r;
    r.FData.assign(data.begin(), data.end());
    return r;
  }
  static TPrinterDriverSettings Null() { return {}; }
  const std::vector<uint8_t>& GetData() const { return FData; }
  bool IsNull() const { return FData.empty(); }
  bool HasValue() const { return !IsNull(); }
  bool operator==(const TPrinterDriverSettings&) const = default;

private:
  std::vector<uint8_t> FData;
};

} // namespace sarvex
