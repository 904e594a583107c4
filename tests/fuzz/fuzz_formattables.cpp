// libFuzzer harness of the format-table records: the input is a run of (kind, length, body)
// pieces; each body is read as its record, and a record that reads is written, its size checked
// against the bytes written, and the written body read back to the same value.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/PaletteRecord.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/records/XFExtRecord.h"
#include "sarvex/styles/Biff8GradientConverter.h"
#include "RecordFuzz.h"

using namespace sarvex;
using namespace sarvex::fuzz;

namespace {

std::vector<uint8_t> Body(const std::vector<uint8_t>& written) { return {written.begin() + 4, written.end()}; }

void ReadOne(uint8_t kind, const std::vector<uint8_t>& body) {
  try {
    switch (kind % 7) {
    case 0: {
      TFontRecord font(0x31, body);
      const std::vector<uint8_t> out = Written(font);
      // Colour indices outside the palette and the automatic kinds are written as automatic,
      // so the first write is the stable form.
      TFontRecord back(0x31, Body(out));
      Check(back.Name == font.Name && back.Style == font.Style && Written(back) == out);
      break;
    }
    case 1: {
      TFormatRecord format(body);
      const std::vector<uint8_t> out = Written(format);
      TFormatRecord back(Body(out));
      Check(back.FormatId == format.FormatId && back.Format == format.Format);
      break;
    }
    case 2: {
      TStyleRecord style(body, nullptr);
      const std::vector<uint8_t> out = Written(style);
      TStyleRecord back(std::span<const uint8_t>(out).subspan(4), nullptr);
      Check(back.XF == style.XF);
      break;
    }
    case 3: {
      TStyleExRecord ex(0x892, body);
      TStyleRecord style(u"S", 1, -1, -1, false, false, 0);
      style.Name = ex.Get_Name();
      if (style.Name.empty() || style.Name.size() > 255) break;
      style.AddStyleEx(ex);
      Written(style);
      break;
    }
    case 4: {
      TPaletteRecord palette(0x92, body);
      palette.SetColor(body.size() % 56, TUIColor::FromArgb(1, 2, 3));
      Check(palette.ContainsColor(TUIColor::FromArgb(1, 2, 3)));
      Check(Written(palette).size() >= 4u + 226u);
      break;
    }
    case 5: {
      TXFExtRecord ext(body);
      ext.Get_XF();
      ext.GetProps();
      Written(ext);
      break;
    }
    default: {
      std::shared_ptr<IExcelGradient> gradient;
      TBiff8GradientConverter::FromBiff8(body, 0, gradient);
      break;
    }
    }
  } catch (const ERangeError&) {
  } catch (const ESarvexException&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ForEachPiece(data, size, ReadOne);
  return 0;
}
