// The zip writer's bytes and the zip reader, including damaged and hostile archives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xlsx/ZippyReader.h"
#include "sarvex/xlsx/ZippyWriter.h"
#include "ExceptionText.h"
#include "RawDeflate.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ZipTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

using sarvex::test::WhatOf;
using sarvex::test::RawDeflate;

namespace {

// Zip fields are little-endian: the bytes 50 4B read as 0x4B50. The index is not checked, so the
// caller must know that at + 1 lies within the vector.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// The cast comes before the shift because a uint16_t would be promoted to signed int, where a high
// word of 0x8000 or more overflows.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16); }

std::vector<uint8_t> ToVector(const TMemoryStream& s) { return std::vector<uint8_t>(s.Memory().begin(), s.Memory().end()); }

// Reads from the current position until Read gives 0 or less. Entries over 1000 bytes take several
// reads, and an exception from Read passes through to the caller.
std::string ReadAllOf(TStream& s) {
  std::string out;
  char buf[1000];
  for (int32_t n; (n = s.Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A hand-made archive: every field can be set wrong on purpose.
struct TRawEntry {
  std::string Name;
  std::string Data; // as stored in the archive
  // 0 is stored, 8 is deflate.
  uint16_t Method = 0;
  // The CRC-32 of the data before compression. BuildZip copies it and both sizes into the two
  // headers unchecked.
  uint32_t Crc = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  // Bit 11 marks the name as UTF-8; without it the reader takes the name as code page 437.
  uint16_t Flags = 0x0800;
  int64_t OffsetDelta = 0; // added to the local header offset in the directory
};

// Writes the low 16 bits, low byte first, and drops the rest.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The initializers follow the field order of TRawEntry; Flags and OffsetDelta keep their defaults.
// The data is copied, not moved, because its CRC and size are still read after it.
TRawEntry Stored(std::string name, std::string data) {
  TRawEntry e{std::move(name), data, 0, Crc(data), static_cast<uint32_t>(data.size()), static_cast<uint32_t>(data.size())};
  return e;
}
// The CRC and the uncompressed size come from the plain data, the compressed size from the packed
// bytes.
TRawEntry Deflated(std::string name, const std::string& data) {
  const std::string packed = RawDeflate(data);
  return TRawEntry{std::move(name), packed, 8, Crc(data), static_cast<uint32_t>(packed.size()),
                   static_cast<uint32_t>(data.size())};
}

// Builds the local entries and the directory side by side, then joins them and adds the end
// record. The deltas change only the recorded numbers, not the layout: one entry with a countDelta
// of 60000 is announced as 60001.
std::string BuildZip(const std::vector<TRawEntry>& entries, const std::string& comment = "", int64_t dirDelta = 0,
                     int32_t countDelta = 0) {
  std::string zip, dir;
  for (const auto& e : entries) {
    // Taken before the header is appended, so that it points at the header's signature.
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    Put32(zip, 0x04034B50);
    Put16(zip, 20);
    Put16(zip, e.Flags);
    Put16(zip, e.Method);
    // Time and date, two 16-bit fields written as one zero.
    Put32(zip, 0);
    Put32(zip, e.Crc);
    Put32(zip, e.CompressedSize);
    Put32(zip, e.UncompressedSize);
    Put16(zip, static_cast<uint32_t>(e.Name.size()));
    Put16(zip, 0);
    zip += e.Name + e.Data;
    Put32(dir, 0x02014B50);
    Put16(dir, 20);
    Put16(dir, 20);
    Put16(dir, e.Flags);
    Put16(dir, e.Method);
    Put32(dir, 0);
    Put32(dir, e.Crc);
    Put32(dir, e.CompressedSize);
    Put32(dir, e.UncompressedSize);
    Put16(dir, static_cast<uint32_t>(e.Name.size()));
    // This zero covers the extra and comment lengths, the next the disk number and internal
    // attributes, the third the external attributes. Together they bring the fixed part of the
    // header to 46 bytes.
    Put32(dir, 0);
    Put32(dir, 0);
    Put32(dir, 0);
    Put32(dir, static_cast<uint32_t>(offset + e.OffsetDelta));
    dir += e.Name;
  }
  const uint32_t dirStart = static_cast<uint32_t>(zip.size());
  zip += dir;
  Put32(zip, 0x06054B50);
  // The two 16-bit disk numbers.
  Put32(zip, 0);
  Put16(zip, static_cast<uint32_t>(entries.size() + countDelta));
  Put16(zip, static_cast<uint32_t>(entries.size() + countDelta));
  // The size stays true when dirDelta moves the start, so the directory then seems to reach past
  // the end record.
  Put32(zip, static_cast<uint32_t>(dir.size()));
  Put32(zip, static_cast<uint32_t>(dirStart + dirDelta));
  Put16(zip, static_cast<uint32_t>(comment.size()));
  return zip + comment;
}

TMemoryStream StreamOf(const std::string& bytes) { return TMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

// The common start of the messages for a broken entry; the tests append the entry's name and the
// reason.
std::string FileInvalid() { return "Error reading Excel records. File invalid"; }

} // namespace

TEST(ZipWriterTest, EmptyArchiveIsTheEndRecordAlone) {
  TMemoryStream s;
  {
    // The writer has no explicit close here: its destruction at the end of the block writes the
    // end record, so the bytes may be compared only after it.
    TZippyWriter w;
    w.CreateZip(&s, false);
  }
  // The signature and 18 zero bytes: no entries, an empty directory at offset 0 and no comment.
  std::vector<uint8_t> expected{0x50, 0x4B, 0x05, 0x06};
  expected.resize(22, 0);
  EXPECT_EQ(ToVector(s), expected);
}

TEST(ZipWriterTest, HeadersMethodsAndRoundTrip) {
  struct TCase {
    std::u16string Name;
    int32_t Method;
    std::string Data;
  };
  const std::string xml = "<?xml version=\"1.0\"?><a>" + std::string(5000, 'z') + "</a>";
  // The number is the method the writer must choose by itself when Add gets -1. Names with a
  // picture extension in any letter case and folders are stored; the rest is deflated, even an
  // empty part.
  const TCase cases[] = {
      {u"xl/workbook.xml", 8, xml},
      {u"xl/media/image1.PNG", 0, std::string("\x89PNG\r\n\x1A\n", 8) + std::string(300, '\x01')},
      {u"xl/vbaProject.bin", 8, std::string(100, '\0')},
      {u"folder/", 0, ""},
      {u"d\u00E9j\u00E0.jpeg", 0, "jpeg"},
      {u"empty.xml", 8, ""},
  };
  TMemoryStream s;
  {
    TZippyWriter w;
    w.CreateZip(&s, false);
    for (const auto& c : cases) {
      // Nothing ends an entry explicitly: the next Add does, or the writer's destruction for the
      // last one.
      TStream& e = w.Add(c.Name, -1);
      // Written in two calls, as part writers do.
      e.Write(c.Data.data(), static_cast<int32_t>(c.Data.size() / 2));
      e.Write(c.Data.data() + c.Data.size() / 2, static_cast<int32_t>(c.Data.size() - c.Data.size() / 2));
    }
  }
  const auto b = ToVector(s);
  // Walks from one local header to the next and ends at the start of the central directory.
  size_t at = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name.begin(), c.Name.end()));
    // An assertion that stops the test, since after a wrong signature the later offsets would mean
    // nothing.
    ASSERT_EQ(U32(b, at), 0x04034B50u);
    EXPECT_EQ(U16(b, at + 4), 20);
    EXPECT_EQ(U16(b, at + 6), 0x0800);
    EXPECT_EQ(U16(b, at + 8), c.Method);
    EXPECT_EQ(U16(b, at + 10), 0x0000);
    // 0x0021 is day 1 + 32 * month 1 + 512 * 0 years, the first day of 1980.
    EXPECT_EQ(U16(b, at + 12), 0x0021);
    EXPECT_EQ(U32(b, at + 14), Crc(c.Data));
    EXPECT_EQ(U32(b, at + 22), c.Data.size());
    // The compressed size is predictable for stored data alone.
    if (c.Method == 0) EXPECT_EQ(U32(b, at + 18), c.Data.size());
    EXPECT_EQ(U16(b, at + 28), 0);
    // 30 fixed bytes, the name and the packed data; the extra length was just checked to be 0. For
    // "folder/" the step is 30 + 7 + 0 = 37.
    at += 30 + U16(b, at + 26) + U32(b, at + 18);
  }
  // The central directory follows, one header per entry, then the end record.
  EXPECT_EQ(U32(b, at), 0x02014B50u);
  EXPECT_EQ(U16(b, at + 4), 20);
  EXPECT_EQ(U16(b, at + 8), 0x0800);
  EXPECT_EQ(U32(b, at + 38), 0u);
  // With no archive comment the end record is exactly the last 22 bytes.
  const size_t end = b.size() - 22;
  EXPECT_EQ(U32(b, end), 0x06054B50u);
  EXPECT_EQ(U16(b, end + 8), std::size(cases));
  EXPECT_EQ(U16(b, end + 10), std::size(cases));
  EXPECT_EQ(U32(b, end + 16), at);
  EXPECT_EQ(U32(b, end + 12), end - at);

  TZippyReader r(true);
  s.SetPosition(0);
  r.Open(&s, false);
  ASSERT_EQ(r.Files().Count(), static_cast<int32_t>(std::size(cases)));
  for (const auto& c : cases) {
    auto e = r.GetFile(c.Name);
    EXPECT_EQ(ReadAllOf(*e), c.Data);
  }
  EXPECT_EQ(r.Files()[0].DateTime, TZippyReader::GetDateTime(0x21, 0));
}

TEST(ZipWriterTest, CompressionModeAndDates) {
  // The last extension decides, whatever its letter case. In "a.png/b" the dot belongs to a
  // folder, so the entry is deflated.
  EXPECT_EQ(TZippyWriter::GetCompressionMode(u"a/b.JPG"), 0);
  EXPECT_EQ(TZippyWriter::GetCompressionMode(u"x.zip"), 0);
  EXPECT_EQ(TZippyWriter::GetCompressionMode(u"a.png/b"), 8);
  EXPECT_EQ(TZippyWriter::GetCompressionMode(u"a.xml"), 8);
  // Starting from 1 shows that the zeros expected below were really written.
  uint16_t date = 1, time = 1;
  SetFileDateTime(TZippyReader::GetDateTime(0, 0) - 1, date, time); // 1979
  EXPECT_EQ(date, 0);
  EXPECT_EQ(time, 0);
  // The year has 7 bits counted from 1980, so 2107 is the last one that fits.
  TDateTime d2108 = 0;
  morvaine::runtime::TryEncodeDate(2108, 1, 1, d2108);
  SetFileDateTime(d2108, date, time);
  EXPECT_EQ(date, 0);
  TDateTime d = 0, t = 0;
  morvaine::runtime::TryEncodeDate(2024, 4, 30, d);
  morvaine::runtime::TryEncodeTime(17, 45, 59, 0, t);
  SetFileDateTime(d + t, date, time);
  // Seconds are kept in steps of two: 59 / 2 gives 29. The hour sits in the top five bits.
  EXPECT_EQ(time & 31, 29);
  EXPECT_EQ(time >> 11, 17);
  // Day 30, month 4 and year 2024 - 1980 = 44.
  EXPECT_EQ(date, 30 + 32 * 4 + 512 * 44);
  // 31 April does not exist: the date is dropped, the archive still opens.
  EXPECT_EQ(TZippyReader::GetDateTime(static_cast<uint16_t>(31 + 32 * 4 + 512 * 44), 0), 0);

  TMemoryStream s;
  TZippyWriter w;
  w.CreateZip(&s, false);
  EXPECT_EQ(WhatOf([&] { w.Add(u"a", 12); }), "Compression mode not supported.");
  // The name's length field has 16 bits, so more than 65535 bytes cannot be recorded.
  EXPECT_EQ(WhatOf([&] { w.Add(std::u16string(70000, u'a'), 0); }), "File name is too long.");
}

TEST(ZipReaderTest, FindsEntriesByNameAndEndRecordAfterComment) {
  // Byte 0x81 is u with diaeresis in code page 437, which applies once the UTF-8 flag is cleared.
  TRawEntry dos = Stored("x\x81.txt", "cp437");
  dos.Flags = 0;
  TRawEntry slashes = Stored("xl\\Work.xml", "w");
  std::string comment(100, 'c');
  // Searching back from the end meets this signature first. Its length field would hold "cc",
  // 0x6363 or 25443, while only 100 - 10 - 22 = 68 bytes follow.
  std::memcpy(comment.data() + 10, "PK\x05\x06", 4); // a stray signature whose length does not fit
  const std::string zip = BuildZip({dos, slashes}, comment);
  TMemoryStream s = StreamOf(zip);
  TZippyReader r(true);
  r.Open(&s, false);
  EXPECT_EQ(r.Files()[0].Name, u"x\u00FC.txt");
  EXPECT_TRUE(r.FileExists(u"xl/work.xml"));
  EXPECT_EQ(ReadAllOf(*r.GetFile(u"XL\\WORK.XML")), "w");
  EXPECT_THROW(r.GetFile(u"missing"), std::out_of_range);
  TZippyReader exact(false);
  exact.Open(&s, false);
  EXPECT_FALSE(exact.FileExists(u"xl/work.xml"));
}

TEST(ZipReaderTest, DamagedAndHostileArchivesAreRefused) {
  const std::string data = "<a>" + std::string(100000, 'q') + "</a>";
  TRawEntry badStoredCrc = Stored("s.bin", "stored");
  // Flipping one bit is enough to make the checksum certainly differ.
  badStoredCrc.Crc ^= 1;
  TRawEntry badDeflatedCrc = Deflated("d.xml", data);
  badDeflatedCrc.Crc ^= 1;
  TRawEntry longer = Deflated("bomb.xml", data);
  longer.UncompressedSize = 1000; // inflates far past its declared size
  TRawEntry shorter = Deflated("short.xml", data);
  shorter.UncompressedSize = 0xFFFFFFFF; // declares 4 GB, holds 100 KB
  TRawEntry garbage = Stored("g.xml", "not deflate data at all");
  // Set after Stored, so that plain text is handed to the inflater.
  garbage.Method = 8;
  garbage.UncompressedSize = 100;
  TRawEntry pastEnd = Stored("p", "x");
  pastEnd.OffsetDelta = 1000000;
  TRawEntry hugeSize = Stored("h", "x");
  hugeSize.CompressedSize = 0x7FFFFFFF;
  TRawEntry unknownMethod = Stored("m", "x");
  unknownMethod.Method = 14;

  const std::string openError = "Invalid zip file.";
  struct TCase {
    const char* What;
    std::string Zip;
    std::string Error;
  };
  // An archive without entries is refused on reading, although TZippyWriter can produce one.
  const TCase cases[] = {
      {"wrong CRC, stored", BuildZip({badStoredCrc}), FileInvalid() + ". Zip entry s.bin: its data does not match its CRC-32."},
      {"wrong CRC, deflated", BuildZip({badDeflatedCrc}),
       FileInvalid() + ". Zip entry d.xml: its data does not match its CRC-32."},
      {"inflates past its size", BuildZip({longer}), FileInvalid() + ". Zip entry bomb.xml: it inflates past its declared size."},
      {"ends before its size", BuildZip({shorter}),
       FileInvalid() + ". Zip entry short.xml: its compressed data ends before its declared size."},
      {"not deflate data", BuildZip({garbage}), FileInvalid() + ". Zip entry g.xml: its compressed data is broken."},
      {"unknown method", BuildZip({unknownMethod}), "Compression mode not supported. Zip entry m: compression method 14."},
      {"local header past the file", BuildZip({pastEnd}), openError},
      {"size past the file", BuildZip({hugeSize}), openError},
      {"directory past the end record", BuildZip({Stored("a", "b")}, "", 1000000), openError},
      {"more entries than the directory holds", BuildZip({Stored("a", "b")}, "", 0, 60000), openError},
      {"empty directory", BuildZip({}), openError},
      {"too short", "PK\x05\x06", openError},
      {"not a zip", std::string(5000, 'x'), openError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Opening and reading share one lambda, so an error from either stage is caught. Each entry is
    // read to its end because a CRC can be judged only when all its data has been seen.
    EXPECT_EQ(WhatOf([&] {
                TMemoryStream s = StreamOf(c.Zip);
                TZippyReader r(true);
                r.Open(&s, false);
                for (int32_t i = 0; i < r.Files().Count(); ++i) ReadAllOf(*r.GetFile(r.Files()[i]));
              }),
              c.Error);
  }
}

TEST(ZipReaderTest, EntryStreamsSeekWithinTheirEntry) {
  const std::string data = "0123456789";
  TMemoryStream s = StreamOf(BuildZip({Stored("s", data), Deflated("d", data)}));
  TZippyReader r(true);
  r.Open(&s, false);
  for (const char16_t* name : {u"s", u"d"}) {
    auto e = r.GetFile(name);
    EXPECT_EQ(e->Size(), 10);
    e->Seek(7, TSeekOrigin::Beginning);
    EXPECT_EQ(ReadAllOf(*e), "789");
    // Going back from the end to 2 matters most for the deflated entry, as deflate data can be
    // decoded only forwards.
    e->Seek(2, TSeekOrigin::Beginning);
    EXPECT_EQ(ReadAllOf(*e), "23456789");
    // Position 11 is one past the size of 10, and the seek itself fails, not a later read.
    EXPECT_EQ(WhatOf([&] { e->Seek(11, TSeekOrigin::Beginning); }), "Trying to read after the end of the stream.");
  }
}

TEST(ZipReaderTest, AnEntryInflatingFarBeyondItsCompressedSizeStopsAtTheBound) {
  // 1.25 GB of zeros in about 1.2 MB, declared honestly as 4 GB - 1: far past 100 times its
  // compressed size and past 1 GB. The deflate data is one block of a megabyte of zeros, ended
  // with a full flush so that each copy stands alone, repeated, then an empty final block.
  z_stream z{};
  // Negative window bits give raw deflate data without the zlib header and trailer, as zip entries
  // hold it.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  const std::string mega(1 << 20, '\0');
  // The 64 spare bytes leave room for the flush marker beyond deflateBound's estimate.
  std::string block(deflateBound(&z, mega.size()) + 64, '\0'), last(64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mega.data()));
  z.avail_in = static_cast<uInt>(mega.size());
  z.next_out = reinterpret_cast<Bytef*>(block.data());
  z.avail_out = static_cast<uInt>(block.size());
  // A full flush ends on a byte boundary and forgets earlier data, so copies of the block can be
  // joined without referring to each other.
  ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
  block.resize(z.total_out);
  z.next_out = reinterpret_cast<Bytef*>(last.data());
  z.avail_out = static_cast<uInt>(last.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // total_out counts from deflateInit2, so the first block's bytes are taken off.
  last.resize(z.total_out - block.size());
  deflateEnd(&z);
  std::string packed;
  for (int i = 0; i < 1280; ++i) packed += block;
  packed += last;
  // The CRC of 0 plays no part: reading must fail before the end, where it would be compared.
  TRawEntry bomb{"xl/worksheets/sheet1.xml", packed, 8, 0, static_cast<uint32_t>(packed.size()), 0xFFFFFFFF};

  TMemoryStream s = StreamOf(BuildZip({bomb}));
  TZippyReader r(true);
  r.Open(&s, false);
  auto entry = r.GetFile(r.Files()[0]);
  std::vector<char> buf(1 << 16);
  int64_t total = 0;
  EXPECT_EQ(WhatOf([&] {
              // Only reads that succeed are added, so the total is what was delivered before the
              // exception.
              for (int32_t n; (n = entry->Read(buf.data(), static_cast<int32_t>(buf.size()))) > 0;) total += n;
            }),
            FileInvalid() + ". Zip entry xl/worksheets/sheet1.xml: it declares more data than its compressed size can give.");
  // 100 times the packed size is only about 120 MB, so the 1 GB limit applies. Exactly that much
  // is delivered, 16384 full buffers of 64 KB, and then the next read throws.
  EXPECT_EQ(total, int64_t{1} << 30);
}

} // namespace file_ZipTest
