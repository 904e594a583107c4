// Kept XML fragments: compatibility blocks reduced to their fallbacks, storage copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "sarvex/records/FutureStorage.h"

using namespace sarvex;

// Each block is replaced by the content of its fallback, or by nothing when it has none or is
// self-closed. The cases also require that a ">" inside an attribute value does not end the tag,
// that block text inside an XML comment stays, and that a block nested in a fallback is reduced
// too.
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
  // Adding null must leave the storage uncreated. The first real record creates it, which is why
  // Add takes the owning pointer by reference.
  TFutureStorage::Add(storage, nullptr);
  EXPECT_EQ(storage, nullptr);
  TFutureStorage::Add(storage, std::make_unique<TFutureStorageRecord>(u"<a/>"));
  TFutureStorage::Add(storage, std::make_unique<TFutureStorageRecord>(u"<b/>"));
  ASSERT_EQ(storage->Count(), 2);
  const auto copy = TFutureStorage::Clone(storage.get());
  // Item 1 is the second record added, so the copy keeps the order.
  EXPECT_EQ(copy->Item(1).Xml(), u"<b/>");
  EXPECT_FALSE(copy->Equals(storage.get())); // copies are other records
  EXPECT_TRUE(storage->Equals(storage.get()));
  EXPECT_EQ(TFutureStorage::Clone(nullptr), nullptr);
}

// An unknown extension keeps its URI and parent element through a copy, and its XML is kept as
// any other fragment.
TEST(FutureStorageTest, ExtensionRecordKeepsItsUriAndParentThroughACopy) {
  TParentTag parent = TParentTag::Create();
  parent.LocalName = u"extLst";
  parent.Attributes.push_back(TXlsxAttribute::Create(u"", u"a", u"1"));
  // The URI is passed apart from the XML, and ExtUri must return that argument.
  const TWorkbookOrSheetExtLstRecord record(u"<ext uri=\"{X}\"><y/></ext>", parent, u"{X}");
  const auto copy = record.MemberwiseClone();
  // The copy comes back through a base pointer. The cast fails if only the base part was cloned,
  // which would lose the URI and the parent.
  const auto* ext = dynamic_cast<const TWorkbookOrSheetExtLstRecord*>(copy.get());
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->Xml(), u"<ext uri=\"{X}\"><y/></ext>");
  EXPECT_EQ(ext->ExtUri(), u"{X}");
  EXPECT_EQ(ext->ParentTag().LocalName, u"extLst");
  ASSERT_EQ(ext->ParentTag().Attributes.size(), 1u);
  EXPECT_EQ(ext->ParentTag().Attributes[0].Value, u"1");
  // A parent tag with nothing filled in counts as empty.
  EXPECT_TRUE(TWorkbookOrSheetExtLstRecord(u"<x/>", TParentTag::Create(), u"").ParentTag().IsEmpty());
}
