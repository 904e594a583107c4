// libFuzzer harness of password-protected packages: recognises the container, deciphers it with
// the password "fuzz", checks the package's HMAC and reads the whole plain package, then opens
// the input as the part reader does and walks the workbook part. Seeds made by
// tests/sarvex/xls/scripts/encrypted_seeds.py include tampered packages the HMAC check refuses.
// Inputs asking for more than 100000 hash rounds are passed over: the reader accepts up to ten
// million, which is slow by design, not a fault.
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xls/EncryptedDocReader.h"
#include "sarvex/xlsx/OpenXmlReader.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string_view>
#include <vector>

using namespace sarvex;

namespace {

bool AsksForManyRounds(std::string_view text) {
  constexpr std::string_view key = "spinCount";
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    size_t p = at + key.size();
    while (p < text.size() && (text[p] == '=' || text[p] == '"' || text[p] == '\'' || text[p] == ' ')) ++p;
    size_t digits = 0;
    while (p + digits < text.size() && text[p + digits] >= '0' && text[p + digits] <= '9') ++digits;
    if (digits == 0 || digits > 5) return true;
  }
  return false;
}

std::unique_ptr<TEncryptionData> Password() {
  auto data = std::make_unique<TEncryptionData>();
  data->Password = u"fuzz";
  return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (AsksForManyRounds(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  try {
    morvaine::runtime::TReadOnlyMemoryStream source(bytes);
    if (!EncryptedDocReader::IsValidFile(source)) return 0;
    auto encryption = Password();
    auto plain = EncryptedDocReader::Decrypt(source, *encryption);
    std::vector<uint8_t> piece(5000);
    while (plain->Read(piece.data(), static_cast<int32_t>(piece.size())) > 0) {
    }

    source.SetPosition(0);
    bool strict = false;
    TOpenXmlReader reader(source, true, Password(), u"fuzz.xlsx", ErrorActionMissingPart, false, true, strict);
    if (reader.NotAPackage()) return 0;
    bool macros = false, isTemplate = false;
    reader.SelectWorkbook(macros, isTemplate);
    for (int tags = 0; tags < 100000 && reader.NextTag(); ++tags) reader.RecordName();
  } catch (const ESarvexException&) {
  } catch (const EReadError&) {
  } catch (const EConvertError&) {
  } catch (const morvaine::runtime::EStreamError&) {
  }
  return 0;
}
