#pragma once
// Size limits of the spreadsheet formats and the library's numeric settings. The limits follow
// one switch: off (0) gives the XLSX limits, any other value the BIFF8 (XLS) ones. The switch
// belongs to the calling thread and is changed only for the lifetime of a TLimitsScope, so no
// process-wide state is written and tests may run in parallel.
#include <cstdint>

namespace sarvex {

// Compression settings of generated packages and their zlib levels.
enum class CompressionLevel : int32_t { Default = 0, Fastest = 1, NoCompression = 2, Best = 3 };
enum class TZLibCompressionLevel : int32_t { None = 0, Fastest = 1, Default = 2, Best = 3 };

class TVevConsts {
public:
  // The older-limits switch in force on this thread (0 unless a scope changed it).
  static int32_t Get_OlderLimits() noexcept { return FOlderLimits; }

  // Sets the switch on this thread until the scope ends, then restores the previous value.
  class TLimitsScope {
  public:
    explicit TLimitsScope(int32_t olderLimits) noexcept;
    ~TLimitsScope();
    TLimitsScope(const TLimitsScope&) = delete;
    TLimitsScope& operator=(const TLimitsScope&) = delete;

  private:
    int32_t FSaved;
  };

  // Largest 0-based column and row indexes and the counts they give. Every cell access checks
  // against them, so they are answered here from the switch without a call.
  static int32_t Get_Max_Columns() noexcept { return FOlderLimits != 0 ? 255 : 16383; }
  static int32_t Get_MaxColCount() noexcept { return Get_Max_Columns() + 1; }
  static int32_t Get_Max_Rows() noexcept { return FOlderLimits != 0 ? 65535 : 1048575; }
  static int32_t Get_MaxRowCount() noexcept { return Get_Max_Rows() + 1; }
  static int32_t Get_Max_LettersInColumnName() noexcept { return FOlderLimits != 0 ? 2 : 3; }
  static int32_t Get_Max_FormulaLen() noexcept {
    return FOlderLimits != 0 ? Get_Max_FormulaLen97_2003() : Get_Max_FormulaLen2007();
  }

  static constexpr int32_t Get_Max_FormulaStringConstant() noexcept { return 255; }
  static constexpr int32_t Get_Max_FormulaLen97_2003() noexcept { return 1024; }
  static constexpr int32_t Get_Max_FormulaLen2007() noexcept { return 8192; }
  static constexpr int32_t Get_Max_DvErrorTitleLen() noexcept { return 32; }
  static constexpr int32_t Get_Max_DvErrorTextLen() noexcept { return 225; }
  static constexpr int32_t Get_Max_DvInputTitleLen() noexcept { return 32; }
  static constexpr int32_t Get_Max_DvInputTextLen() noexcept { return 255; }
  static constexpr int32_t Get_Max_CommentAuthor() noexcept { return 54; }
  // Row height in twentieths of a point (409.6 points).
  static constexpr int32_t Get_MaxRowHeight() noexcept { return 8192; }

  // Twentieths of a point per pixel at 96 pixels per inch.
  static constexpr double RowMult = 15.0;
  static constexpr double DpiForImages = 96.0;
  static constexpr double DpiForReadingImages = 0.0;
  static constexpr CompressionLevel XlsxCompressionLevel = CompressionLevel::Default;
  static constexpr CompressionLevel PdfPngCompressionLevel = CompressionLevel::Default;

  static TZLibCompressionLevel ConvertZLibCompressionLevel(CompressionLevel level) noexcept;
  static TZLibCompressionLevel XlsxCompressionLevelZLib() noexcept {
    return ConvertZLibCompressionLevel(XlsxCompressionLevel);
  }
  static TZLibCompressionLevel PdfPngCompressionLevelZLib() noexcept {
    return ConvertZLibCompressionLevel(PdfPngCompressionLevel);
  }

private:
  // The switch itself, written only by TLimitsScope. Constant-initialised, so reading it needs no
  // thread-local initialisation call.
  static inline thread_local constinit int32_t FOlderLimits = 0;
};

} // namespace sarvex
