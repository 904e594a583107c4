#pragma once
// The XLSX package writer as the workbook object sees it. The writer lives in the package layer
// above this one, so a workbook object is handed one (XlsxWriter of TXlsFile); without one, a
// save as XLSX reports that the format is not supported.
#include <cstdint>
#include <vector>

#include "runtime/Stream.h"

namespace sarvex {

using morvaine::runtime::TStream;

class TXlsFile;
class TWorkbook;
class TSheet;
class TFileProps;
struct TMemberUse;
class IThemePackageIO;

class IXlsxWriterFactory {
public:
  virtual ~IXlsxWriterFactory() = default;
  // Writes the whole package of the workbook into target; macros writes the macro project and
  // the macro-enabled content types, isTemplate the template ones. Nothing is finished on
  // failure: the exception passes to the caller.
  virtual void SaveAsXlsx(TXlsFile& file, TWorkbook& workbook, TFileProps& properties, TStream& target, bool macros,
                          bool isTemplate) const = 0;
  // Adds to refused each kind of drawing object, per sheet, that this writer cannot write yet,
  // and to leftOut each object the package has no form for.
  virtual void AddDrawingsNotWritten(const TWorkbook& /*workbook*/, bool /*strict*/,
                                     std::vector<TMemberUse>& /*refused*/, std::vector<TMemberUse>& /*leftOut*/) const {}
  // Whether the top-level object (0-based) of the sheet's drawing is a chart this writer writes;
  // other charts are left out of the package.
  virtual bool WritesChart(const TSheet& /*sheet*/, int32_t /*objectIndex*/) const { return false; }
  // Reads and writes the theme package of the XLS THEME record; null without the package layer,
  // and then an XLS theme stays the bytes read and a theme without them is not written to XLS.
  virtual IThemePackageIO* ThemePackages() const { return nullptr; }
};

} // namespace sarvex
