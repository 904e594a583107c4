// The notes of a sheet: the NOTE record as read and written with its author limits, and the
// rows of notes (growing, looking up, taking out, authors in order, copies).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/NoteList.h"

using namespace sarvex;
using namespace sarvex::test;
using Bytes = std::vector<uint8_t>;

namespace {

// The record of a one-note list at (row, col) as the sheet writes it, checked against its size.
Bytes Written(std::unique_ptr<TNoteRecord> note, int32_t row, int32_t col) {
  TNoteList notes;
  notes.AddRecord(std::move(note), row, col);
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  notes.SaveToStream(stream, saveData, nullptr);
  EXPECT_EQ(static_cast<int64_t>(stream.Bytes.size()), notes.TotalSizeAll());
  return stream.Bytes;
}

} // namespace

TEST(NoteRecordTest, WritesCellFlagsIdAndTheAuthorWithinItsLimits) {
  struct TCase {
    const char* Name;
    std::u16string Author;
    std::u16string Written;
  };
  const std::u16string sixty(60, u'x');
  const TCase cases[] = {
      {"plain", u"Ann", u"Ann"},
      {"60 characters are cut to 54", sixty, sixty.substr(0, 54)},
      {"empty becomes a", u"", u"a"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes b = Written(std::make_unique<TNoteRecord>(2, 7, c.Author), 0x1234, 3);
    const size_t n = c.Written.size();
    Bytes expected = {0x1C, 0, static_cast<uint8_t>(8 + 3 + n + 1), 0, 0x34, 0x12, 3, 0, 2, 0, 7, 0,
                      static_cast<uint8_t>(n), 0, 0};
    for (char16_t ch : c.Written) expected.push_back(static_cast<uint8_t>(ch));
    expected.push_back(0);
    EXPECT_EQ(b, expected);
  }
  // A character past Latin-1 makes the author 16-bit.
  const Bytes wide = Written(std::make_unique<TNoteRecord>(0, 1, u"\u0160"), 0, 0);
  EXPECT_EQ(wide, (Bytes{0x1C, 0, 14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0x60, 0x01, 0}));
}

TEST(NoteRecordTest, ReadsItsBodyAndRefusesOneThatEndsEarly) {
  const Bytes body = {5, 0, 2, 0, 2, 0, 9, 0, 3, 0, 0, 'B', 'o', 'b', 0};
  const auto note = TNoteRecord::CreateFromData(body);
  EXPECT_EQ(note->Flags, 2);
  EXPECT_EQ(note->ObjId, 9);
  EXPECT_EQ(note->Author, u"Bob");
  EXPECT_EQ(note->Dwg, nullptr);
  // Bytes after the author are written back as read.
  const Bytes padded = {5, 0, 2, 0, 2, 0, 9, 0, 1, 0, 0, 'B', 0x98};
  EXPECT_EQ(Written(TNoteRecord::CreateFromData(padded), 5, 2), (Bytes{0x1C, 0, 13, 0, 5, 0, 2, 0, 2, 0, 9, 0, 1, 0, 0, 'B', 0x98}));
  // Too short for the object id; an author count past the body.
  EXPECT_THROW(TNoteRecord::CreateFromData(Bytes{5, 0, 2, 0, 2, 0}), ESarvexException);
  EXPECT_THROW(TNoteRecord::CreateFromData(Bytes{5, 0, 2, 0, 2, 0, 9, 0, 200, 0, 0, 'B'}), ESarvexException);
}

TEST(NoteListTest, RowsGrowOnDemandAndNotesAreFoundTakenAndListedInOrder) {
  TNoteList notes;
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 3, u"Cy"), 10, 4);
  EXPECT_EQ(notes.Get_Count(), 11);
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 2, u"Bo"), 10, 1);
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 1, u"Al"), 2, 7);
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 4, u"Al"), 3, 0);
  for (int32_t row : {-1, 0, 5, 11, 99}) EXPECT_FALSE(notes.HasNotes(row)) << row;
  EXPECT_TRUE(notes.HasNotes(10));
  EXPECT_EQ(notes.Notes(10).Count(), 2);
  EXPECT_EQ(notes.Notes(10).Note(0).ObjId, 2); // by column
  EXPECT_THROW(notes.Notes(5), std::exception);

  std::vector<int32_t> ids;
  for (const auto& at : notes.All()) ids.push_back(at.Note->ObjId);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 4, 2, 3}));
  EXPECT_EQ(notes.GetAuthors()->AuthorsById(), (std::vector<std::u16string>{u"Al", u"Bo", u"Cy"}));

  // A second note on a cell replaces the first.
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 5, u"Di"), 3, 0);
  EXPECT_EQ(notes.Find(3, 0)->ObjId, 5);
  EXPECT_EQ(notes.NoteCount(), 4);

  // Taking the last notes out shortens the list to its last note.
  EXPECT_EQ(notes.Take(10, 2), nullptr);
  EXPECT_EQ(notes.Take(10, 4)->ObjId, 3);
  EXPECT_EQ(notes.Take(10, 1)->ObjId, 2);
  EXPECT_EQ(notes.Get_Count(), 4);
  EXPECT_EQ(notes.Find(10, 1), nullptr);

  // A cell outside the grid changes nothing.
  EXPECT_THROW(notes.AddRecord(std::make_unique<TNoteRecord>(), -1, 0), ESarvexException);
  EXPECT_THROW(notes.AddRecord(std::make_unique<TNoteRecord>(), 0, 20000), ESarvexException);
  EXPECT_EQ(notes.NoteCount(), 2);
}

TEST(NoteListTest, CopiesLeaveTheIdOfABoundNoteToItsCopiedShape) {
  TNoteList notes;
  auto bound = std::make_unique<TNoteRecord>(1, 8, u"Al");
  // Any address stands for a shape here: the copy only carries it.
  bound->Dwg = reinterpret_cast<TEscherClientDataRecord*>(&notes);
  notes.AddRecord(std::move(bound), 0, 0);
  notes.AddRecord(std::make_unique<TNoteRecord>(0, 9, u"Bo"), 0, 1);
  const auto copy = notes.Clone(nullptr);
  EXPECT_EQ(copy->Find(0, 0)->ObjId, 0);
  EXPECT_EQ(copy->Find(0, 0)->Dwg, notes.Find(0, 0)->Dwg);
  EXPECT_EQ(copy->Find(0, 0)->Author, u"Al");
  EXPECT_EQ(copy->Find(0, 1)->ObjId, 9);
}
