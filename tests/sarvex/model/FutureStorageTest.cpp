// Kept XML fragments: compatibility blocks reduced to their fallbacks, storage copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "sarvex/model/FutureStorage.h"

using namespace sarvex;

// A compatibility block is replaced by the content of its fallback, or by nothing if it has none.
// The cases guard the scanning: a ">" inside a quoted attribute must not end the tag, a block
// named in an XML comment is left alone, and a fallback nested in another is unwrapped down to its
// content.
TEST(FutureStorageTest, RemoveIncompatibleKeepsOnlyFallbacks) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"<u><mc:AlternateContent><mc:Choice Requires=\"x\"><new/></mc:Choice><mc:Fallback><old a=\">\"/>"
       u"</mc:Fallback></mc:AlternateContent><z/></u>",
       u"<u><old a=\">\"/><z/></u>"},
      {u"<u><mc:AlternateContent><mc:Choice Requires=\"x\"><new/></mc:Choice></mc:AlternateContent></u>", u"<u></u>"},
      {u"<u><mc:AlternateContent/><!-- <mc:AlternateContent> --></u>", u"<u><!-- <mc:AlternateContent> --></u>"},
      {u"<u><mc:AlternateContent><mc:Fallback><mc:AlternateContent><mc:Fallback><deep/></mc:Fallback>"
       u"</mc:AlternateContent></mc:Fallback></mc:AlternateContent></u>",
       u"<u><deep/></u>"},
      {u"", u""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TFutureStorageRecord::RemoveIncompatible(in), out);
}

TEST(FutureStorageTest, AddCloneAndIdentity) {
  std::unique_ptr<TFutureStorage> storage;
  // Adding null creates no storage, so an empty pointer keeps meaning that nothing was kept. The
  // first real record creates it.
  TFutureStorage::Add(storage, nullptr);
  EXPECT_EQ(storage, nullptr);
  TFutureStorage::Add(storage, std::make_unique<TFutureStorageRecord>(u"<a/>"));
  TFutureStorage::Add(storage, std::make_unique<TFutureStorageRecord>(u"<b/>"));
  ASSERT_EQ(storage->Count(), 2);
  const auto copy = TFutureStorage::Clone(storage.get());
  EXPECT_EQ(copy->Item(1).Xml(), u"<b/>");
  // Equals goes by record identity, so even a clone with the same XML differs from its source.
  EXPECT_FALSE(copy->Equals(storage.get())); // copies are other records
  EXPECT_TRUE(storage->Equals(storage.get()));
  EXPECT_EQ(TFutureStorage::Clone(nullptr), nullptr);
}
