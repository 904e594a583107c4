#include "app/ExcelToIIF.h"

#include "runtime/FileName.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/core/EncodingHelper.h"

#include <exception>
#include <string>

namespace morvaine {

namespace {

// IIF text is read by its importer in the Windows ANSI code page.
constexpr int32_t IIFCodePage = 1252;

} // namespace

std::u16string TExcelToIIF::TargetOf(std::u16string_view workbookPath) {
  return runtime::ChangeFileExt(workbookPath, u".IIF");
}

void TExcelToIIF::Convert(TPlatform& platform, const std::u16string& workbookPath, const TWorkbookFactory& makeWorkbook) {
  const std::u16string target = TargetOf(workbookPath);
  // The file the failing step was working on, named in the message.
  std::u16string current = workbookPath;
  std::u16string detail;
  try {
    std::unique_ptr<sarvex::TExcelFile> book = makeWorkbook();
    {
      const std::string bytes = runtime::ReadFileBytes(runtime::Utf16ToUtf8(workbookPath));
      runtime::TMemoryStream input(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      book->Open(input);
    }
    if (runtime::FileExists(target) &&
        platform.MesBox(u"File " + target + u" exists. Overwrite?", MB_YESNO | MB_ICONQUESTION, u"") != mrYes)
      return;
    current = target;
    runtime::TMemoryStream output;
    const sarvex::TEncoding ansi(IIFCodePage);
    book->Save(output, sarvex::TFileFormats::Text, u'\t', &ansi);
    book.reset();
    // The existing file is replaced only once the new one is completely written.
    const auto data = output.Memory();
    runtime::WriteFileAtomically(runtime::Utf16ToUtf8(target),
                                 std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    platform.MesBox(target + u" is created.", MB_ICONINFORMATION, u"");
    return;
  } catch (const runtime::EFileError& e) {
    detail = runtime::Utf8ToUtf16(e.what());
  } catch (const std::exception& e) {
    detail = current + u": " + runtime::Utf8ToUtf16(e.what());
  }
  platform.MesBox(std::u16string(CannotOpenExcelMessage) + u"\n\n" + detail, MB_ICONINFORMATION, u"");
}

} // namespace morvaine
