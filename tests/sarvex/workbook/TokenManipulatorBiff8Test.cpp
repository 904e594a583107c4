// Stored formulas in their BIFF8 form: every cell, shared, array and name formula of the sample
// workbooks is read into tokens and written back byte for byte, and the length word and the
// size agree with what is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "../records/RecordingStream.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/INameRecordList.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/workbook/TokenManipulator.h"
#include "sarvex/xls/Ole2File.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

class TNames : public INameRecordList {
public:
  struct TName {
    std::u16string Text;
    bool Addin = false;
  };
  std::vector<TName> Names;
  int32_t GetNamedRangeIndex(std::u16string_view, int32_t, bool) override { return -1; }
  int32_t Get_NameCount() const override { return static_cast<int32_t>(Names.size()); }
  std::u16string GetNameText(int32_t index) const override { return Names.at(static_cast<size_t>(index)).Text; }
  bool GetNameIsAddin(int32_t index) const override { return Names.at(static_cast<size_t>(index)).Addin; }
  bool Get_RecoverInvalidFormulas() const override { return false; }
  std::u16string Get_RecoveryFileName() const override { return {}; }
};

struct TRecord {
  uint16_t Id = 0;
  std::vector<uint8_t> Body;
};

uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }

// The records of the workbook stream, each with its CONTINUE records appended; empty when the
// file holds no BIFF8 workbook stream.
std::vector<TRecord> ReadRecords(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  std::vector<TRecord> records;
  try {
    TOle2File file(input);
    if (file.NotXls97() || !file.SelectStream(u"Workbook", true)) return records;
    std::vector<uint8_t> stream(static_cast<size_t>(file.Length()));
    file.Read(stream);
    for (size_t p = 0; p + 4 <= stream.size();) {
      const uint16_t id = Word(stream, p);
      const size_t size = Word(stream, p + 2);
      if (p + 4 + size > stream.size()) break;
      std::vector<uint8_t> body(stream.begin() + static_cast<ptrdiff_t>(p + 4),
                                stream.begin() + static_cast<ptrdiff_t>(p + 4 + size));
      if (id == 0x003C && !records.empty())
        records.back().Body.insert(records.back().Body.end(), body.begin(), body.end());
      else
        records.push_back({id, std::move(body)});
      p += 4 + size;
    }
  } catch (const ESarvexException&) {
    records.clear();
  }
  // Only unencrypted BIFF8 streams: the first BOF is version 0x0600 and there is no FILEPASS.
  if (records.empty() || records.front().Id != 0x0809 || Word(records.front().Body, 0) != 0x0600) return {};
  for (const TRecord& r : records)
    if (r.Id == 0x002F) return {};
  return records;
}

std::u16string NameText(const std::vector<uint8_t>& body) {
  const size_t count = body.at(3);
  const bool wide = body.at(14) & 1;
  std::u16string text;
  for (size_t i = 0; i < count; ++i)
    text += wide ? static_cast<char16_t>(Word(body, 15 + 2 * i)) : static_cast<char16_t>(body.at(15 + i));
  return text;
}

size_t NameFormulaStart(const std::vector<uint8_t>& body) {
  return 15 + static_cast<size_t>(body.at(3)) * ((body.at(14) & 1) ? 2 : 1);
}

// The formula's bytes with the fields zeroed that carry no data and that the writer writes as
// zeros: the 7 bytes after tArray, the 4 bytes before the length of tMemArea and tMemNoMem (3 after
// the error byte of tMemErr), the word after a name index, and the data word of the volatile
// and SUM attributes. Everything else must come back as it was.
std::vector<uint8_t> WithoutUnusedBytes(std::vector<uint8_t> b, size_t start, size_t cce) {
  const auto zero = [&](size_t at, size_t count) {
    for (size_t i = at; i < at + count && i < b.size(); ++i) b[i] = 0;
  };
  for (size_t p = start; p < start + cce && p < b.size();) {
    const int id = b[p];
    const int base = (id & 0x40) ? ((id | 0x20) & 0x3F) : (id & 0x3F);
    size_t size = 0; // operand bytes
    switch (base) {
    case 0x01: case 0x02: case 0x24: case 0x2A: case 0x2C: size = 4; break;
    case 0x17: size = 2 + static_cast<size_t>(b.at(p + 1)) * ((b.at(p + 2) & 1) ? 2 : 1); break;
    case 0x19: {
      const int options = b.at(p + 1);
      size = 3;
      if ((options & 0x04) && !(options & 0x40)) size += 2 * (static_cast<size_t>(Word(b, p + 2)) + 1);
      else if ((options & 0x11) && !(options & 0x40)) zero(p + 2, 2);
      break;
    }
    case 0x1C: case 0x1D: size = 1; break;
    case 0x1E: case 0x29: case 0x2E: case 0x2F: size = 2; break;
    case 0x1F: size = 8; break;
    case 0x20: size = 7; zero(p + 1, 7); break;
    case 0x21: size = 2; break;
    case 0x22: size = 3; break;
    case 0x23: size = 4; zero(p + 3, 2); break;
    case 0x25: case 0x2B: case 0x2D: size = 8; break;
    case 0x26: case 0x28: size = 6; zero(p + 1, 4); break;
    case 0x27: size = 6; zero(p + 2, 3); break;
    case 0x39: size = 6; zero(p + 5, 2); break;
    case 0x3A: case 0x3C: size = 6; break;
    case 0x3B: case 0x3D: size = 10; break;
    default: size = b.size(); break; // unknown: the rest stays as it is
    }
    p += 1 + size;
  }
  return b;
}

struct TRoundTrip {
  int Formulas = 0;
  int Identical = 0;
  std::vector<std::string> Differences;
};

// Reads one formula, writes it back and compares the bytes with the file's.
void RoundTrip(TNames& names, TFunctionCache& cache, const std::string& where, const std::vector<uint8_t>& body,
               size_t start, int32_t cce, bool relative, TFormulaType kind, TRoundTrip& result) {
  ++result.Formulas;
  bool subtotal = false;
  bool aggregate = false;
  auto tokens = TTokenManipulator::CreateFromBiff8(&names, 0, 0, &cache, relative, body, static_cast<int32_t>(start),
                                                   cce, subtotal, aggregate);
  test::TRecordingStream out;
  TTokenManipulator::SaveToStream(&names, out, kind, true, *tokens);
  ASSERT_GE(out.Bytes.size(), 2u) << where;
  EXPECT_EQ(static_cast<int32_t>(out.Bytes.size()) - 2, TTokenManipulator::TotalSizeWithArray(*tokens, kind)) << where;
  const std::vector<uint8_t> written(out.Bytes.begin() + 2, out.Bytes.end());
  const std::vector<uint8_t> expected = WithoutUnusedBytes(body, start, static_cast<size_t>(cce));
  const size_t n = std::min(written.size(), body.size() - start);
  const bool same = Word(out.Bytes, 0) == cce && written.size() <= body.size() - start &&
                    std::equal(written.begin(), written.begin() + static_cast<ptrdiff_t>(n),
                               expected.begin() + static_cast<ptrdiff_t>(start));
  if (same) {
    ++result.Identical;
    return;
  }
  std::string hex;
  char buf[4];
  for (size_t i = start; i < std::min(body.size(), start + static_cast<size_t>(cce) + 16); ++i) {
    snprintf(buf, sizeof buf, "%02x ", body[i]);
    hex += buf;
  }
  hex += "-> ";
  for (uint8_t b : written) {
    snprintf(buf, sizeof buf, "%02x ", b);
    hex += buf;
  }
  result.Differences.push_back(where + ": " + hex);
}

} // namespace

// Every formula of the sample files comes back unchanged, apart from the bytes that carry no
// data (see WithoutUnusedBytes).
TEST(TokenManipulatorBiff8, CorpusFormulasWriteBackByteForByte) {
  const fs::path corpus = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::is_directory(corpus)) MORVAINE_SKIP_MISSING() << "the sample corpus is missing: " << corpus;
  const TVevConsts::TLimitsScope biff8Limits(1);
  TRoundTrip total;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".xls") continue;
    const std::vector<TRecord> records = ReadRecords(entry.path());
    if (records.empty()) continue;
    ++files;
    const std::string file = entry.path().filename().string();
    TNames names;
    TFunctionCache cache;
    for (const TRecord& r : records)
      if (r.Id == 0x0018 && r.Body.size() >= 15) names.Names.push_back({NameText(r.Body), (Word(r.Body, 0) & 0x0A) == 0x0A});
    int index = 0;
    for (const TRecord& r : records) {
      ++index;
      const std::string where = file + " record " + std::to_string(index);
      SCOPED_TRACE(where);
      try {
        if (r.Id == 0x0006 && r.Body.size() >= 22)
          RoundTrip(names, cache, where, r.Body, 22, Word(r.Body, 20), false, TFormulaType::Normal, total);
        else if (r.Id == 0x04BC && r.Body.size() >= 10)
          RoundTrip(names, cache, where, r.Body, 10, Word(r.Body, 8), true, TFormulaType::Normal, total);
        else if (r.Id == 0x0221 && r.Body.size() >= 14)
          RoundTrip(names, cache, where, r.Body, 14, Word(r.Body, 12), false, TFormulaType::Normal, total);
        else if (r.Id == 0x0018 && r.Body.size() >= 15 && Word(r.Body, 4) > 0)
          RoundTrip(names, cache, where, r.Body, NameFormulaStart(r.Body), Word(r.Body, 4), true, TFormulaType::Name,
                    total);
      } catch (const std::exception& e) {
        ADD_FAILURE() << where << ": " << e.what();
      }
    }
  }
  for (const auto& d : total.Differences) ADD_FAILURE() << d;
  EXPECT_GT(files, 20);
  EXPECT_GT(total.Formulas, 500);
  EXPECT_EQ(total.Identical, total.Formulas);
}

TEST(TokenManipulatorBiff8, ObjectFormulasLengthWordAndTheFormulaLimit) {
  TNames names;
  TFunctionCache cache;
  const std::vector<uint8_t> table = {0x02, 0x01, 0x00, 0x02, 0x00};
  bool subtotal = false;
  bool aggregate = false;
  auto cell = TTokenManipulator::CreateFromBiff8(&names, 0, 0, &cache, false, table, 0, 5, subtotal, aggregate);
  EXPECT_EQ(typeid(*cell->GetToken(0)), typeid(TTableToken));
  auto object = TTokenManipulator::CreateObjFmlaFromBiff8(&names, 0, 0, &cache, false, table, 0, 5);
  EXPECT_EQ(typeid(*object->GetToken(0)), typeid(TTableObjToken));

  // Without the length word only the tokens are written.
  test::TRecordingStream out;
  TTokenManipulator::SaveToStream(&names, out, TFormulaType::Normal, false, *object);
  EXPECT_EQ(out.Bytes, table);
  EXPECT_EQ(TTokenManipulator::TotalSizeWithArray(*object, TFormulaType::Normal), 5);

  // A list parsed from a text longer than 1024 characters is refused for BIFF8; one read from
  // a file (text length 0) always passes.
  TParsedTokenList tooLong({new TIntDataToken(1)});
  tooLong.TextLength = 1025;
  EXPECT_THROW(TTokenManipulator::TotalSizeWithArray(tooLong, TFormulaType::Normal), ESarvexException);
  EXPECT_THROW(TTokenManipulator::SaveToStream(&names, out, TFormulaType::Normal, true, tooLong), ESarvexException);
  tooLong.TextLength = 1024;
  EXPECT_EQ(TTokenManipulator::TotalSizeWithArray(tooLong, TFormulaType::Normal), 3);
}
