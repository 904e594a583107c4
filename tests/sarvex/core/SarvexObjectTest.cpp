/*
 * Checks the small helpers that the rest of the library builds on: casts, equality and ownership
 * of objects, lazy creation, nullable values, byte copies, streams, embedded resources and file
 * deletion. The object tests use a few tiny classes, and the stream tests use a stream that moves
 * two bytes at a time at most, so the loops in the read and write helpers really have to loop.
 * Several tests compare the exact message of an exception through ExpectMessage. Failure cases
 * also check, where it matters, that the data was left as it was.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/core/FFile.h"
#include "sarvex/core/Nullable.h"
#include "sarvex/core/Resources.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/StreamAux.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_SarvexObjectTest {

using namespace sarvex;
using morvaine::runtime::EReadError;
using morvaine::runtime::EWriteError;

namespace {

struct TBase : TSarvexObject {
  explicit TBase(int v = 0) : Value(v) {}
  bool Equals(const TSarvexObject* other) const override {
    // The cast gives null for a null pointer and for an object of another class, so both simply
    // compare as not equal.
    const TBase* o = TryCast<TBase>::Convert(other);
    return o && o->Value == Value;
  }
  int Value;
};
// Has no Equals of its own, so it equals a TBase with the same value.
struct TDerived : TBase {
  using TBase::TBase;
};
// Keeps the inherited Equals, to show that the default compares identity.
struct TOther : TSarvexObject {};

// Hands out its bytes a few at a time, like a socket or a pipe.
class TTrickleStream : public TStream {
public:
  explicit TTrickleStream(std::vector<uint8_t> data) : FData(std::move(data)) {}
  int32_t Read(void* buffer, int32_t count) override {
    // Gives at most 2 bytes and no more than are left, so a read at the end returns 0 and doesn't
    // fail.
    const int32_t n = std::min<int32_t>({count, 2, static_cast<int32_t>(FData.size() - FPos)});
    std::copy_n(FData.begin() + FPos, n, static_cast<uint8_t*>(buffer));
    FPos += n;
    return n;
  }
  // Takes at most 2 bytes per call and returns how many it took. A caller that ignores the result
  // would lose the rest.
  int32_t Write(const void* buffer, int32_t count) override {
    const int32_t n = std::min(count, 2);
    const auto* p = static_cast<const uint8_t*>(buffer);
    Written.insert(Written.end(), p, p + n);
    return n;
  }
  // Ignores the target and reports the current position, so the stream can be read forwards only.
  int64_t Seek(int64_t, morvaine::runtime::TSeekOrigin) override { return FPos; }
  int64_t Size() const override { return static_cast<int64_t>(FData.size()); }
  std::vector<uint8_t> Written;

private:
  std::vector<uint8_t> FData;
  // The number of bytes already handed out. It doesn't pass the size, because Read limits each
  // step to what is left.
  size_t FPos = 0;
};

// E is named by the caller and F is deduced. Having no exception counts as a failure, and an
// exception of another type is not caught here, so it fails the test as well.
template <class E, class F>
void ExpectMessage(F f, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

} // namespace

TEST(SarvexObjectTest, CastsEqualityAndOwnershipHelpers) {
  TDerived derived(3);
  TOther other;
  TSarvexObject* asBase = &derived;
  EXPECT_EQ(TryCast<TBase>::Convert(asBase), &derived);
  EXPECT_EQ(TryCast<TBase>::Convert(static_cast<TSarvexObject*>(&other)), nullptr);
  EXPECT_EQ(TryCast<TBase>::Convert(static_cast<TSarvexObject*>(nullptr)), nullptr);

  TBase same(3), different(4);
  EXPECT_TRUE(TSarvexObject::EqualsObj(nullptr, nullptr));
  EXPECT_FALSE(TSarvexObject::EqualsObj(nullptr, &same));
  EXPECT_FALSE(TSarvexObject::EqualsObj(&same, nullptr));
  // The objects are of different classes, but the comparison goes through TBase and looks at the
  // value, 3 in both.
  EXPECT_TRUE(TSarvexObject::EqualsObj(&same, &derived));
  EXPECT_FALSE(TSarvexObject::EqualsObj(&same, &different));
  EXPECT_TRUE(TSarvexObject::EqualsObj(&other, &other)); // identity by default
  EXPECT_FALSE(TSarvexObject::EqualsObj(&other, &same));
  EXPECT_EQ(other.GetHashCode(), other.GetHashCode());

  auto a = std::make_unique<TBase>(1);
  auto b = std::make_unique<TBase>(2);
  TBase* bRaw = b.get();
  // Moves the object of b into a and leaves b null, so there is one owner afterwards.
  SwapNil(a, b);
  EXPECT_EQ(a.get(), bRaw);
  EXPECT_EQ(b, nullptr);
  // Given the same pointer twice, the object has to survive: clearing the source after the move
  // would lose it.
  SwapNil(a, a);
  EXPECT_EQ(a.get(), bRaw);
  TBase* raw = new TBase(5);
  // Takes the pointer by reference and sets it to null, which is what makes the second call below
  // harmless.
  FreeObj(raw);
  EXPECT_EQ(raw, nullptr);
  FreeObj(raw); // null allowed
  TrueFree<TBase>(nullptr);
}

TEST(SarvexObjectTest, LazyInitCreatesOneObjectAcrossThreads) {
  std::atomic<TBase*> variable{nullptr};
  std::atomic<int> created{0};
  // There is one slot per thread, sized beforehand, so the threads write to different elements and
  // need no lock.
  std::vector<TBase*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      seen[i] = TLazy<TBase>::Init(variable, [&] {
        ++created;
        return new TBase(7);
      });
    });
  for (auto& t : threads) t.join();
  // Threads may race to create the object, but they all have to get the one that was stored.
  for (TBase* p : seen) EXPECT_EQ(p, variable.load());
  // More than one may have been created in the race, so the count has a lower bound and no exact
  // value.
  EXPECT_GE(created.load(), 1);
  // The variable is already set, so the stored object comes back and its value stays 7, not 8.
  EXPECT_EQ(TLazy<TBase>::Init(variable, [] { return new TBase(8); }), variable.load());
  EXPECT_EQ(variable.load()->Value, 7);
  // The variable is a bare atomic pointer that owns nothing, so the object has to be deleted here,
  // after the threads have been joined.
  delete variable.load();
}

TEST(NullableTest, NullValueAndEquality) {
  Nullable<int> zeroInit{};
  EXPECT_TRUE(zeroInit.GetIsNull());
  EXPECT_FALSE(zeroInit.GetHasValue());
  ExpectMessage<std::logic_error>([&] { zeroInit.GetValue(); }, "Invalid operation, Nullable type has no value");
  ExpectMessage<std::logic_error>([&] { (void)static_cast<int>(zeroInit); }, "Invalid operation, Nullable type has no value");
  // NotNull gives the default of the type for a null and doesn't throw as GetValue does.
  EXPECT_EQ(Nullable<int>::NotNull(zeroInit), 0);

  // A zero is a value and not a null, although NotNull gives 0 for both.
  const Nullable<int> zero = 0;
  EXPECT_TRUE(zero.GetHasValue());
  EXPECT_EQ(static_cast<int>(zero), 0);
  EXPECT_EQ(Nullable<int>::NotNull(Nullable<int>::Create(5)), 5);

  struct Case {
    Nullable<int> a, b;
    bool equal;
  };
  // Two nulls are equal, but a null doesn't equal the default value 0, from either side.
  const Case cases[] = {
      {Nullable<int>::GetNull(), Nullable<int>(), true},
      {Nullable<int>(), 0, false},
      {0, Nullable<int>(), false},
      {3, 3, true},
      {3, 4, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal);
  EXPECT_EQ(Nullable<std::u16string>::NotNull({}), u"");
}

TEST(StreamAuxTest, ByteArrayCopiesAreBoundsChecked) {
  const std::vector<uint8_t> src{1, 2, 3, 4};
  std::vector<uint8_t> dst(6, 0);
  // The arguments are source, source start, destination, destination start and count: bytes 1 to 3
  // of the source go to 2 to 4.
  ValueArray_Copy(src, 1, dst, 2, 3);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0, 0, 2, 3, 4, 0}));
  ValueArray_Copy(src, dst, 2);
  EXPECT_EQ(dst, (std::vector<uint8_t>{1, 2, 2, 3, 4, 0}));
  // With one number after the destination start, the copy takes that many bytes from the beginning
  // of the source.
  ValueArray_Copy(src, dst, 4, 2);
  EXPECT_EQ(dst, (std::vector<uint8_t>{1, 2, 2, 3, 1, 2}));
  ValueArray_Copy(src.data(), 3, dst, 0, 1);
  EXPECT_EQ(dst[0], 4);
  std::vector<uint8_t> eight(9, 0);
  // The integer is written with its lowest byte first. It takes 8 bytes, so start 1 just fits in
  // an array of 9, and start 2 below is refused.
  ValueArray_Copy(int64_t{0x0102030405060708}, eight, 1);
  EXPECT_EQ(eight, (std::vector<uint8_t>{0, 8, 7, 6, 5, 4, 3, 2, 1}));

  const std::vector<uint8_t> before = dst;
  const std::function<void()> bad[] = {
      [&] { ValueArray_Copy(src, 2, dst, 0, 3); },  // past the source
      [&] { ValueArray_Copy(src, 0, dst, 4, 3); },  // past the destination
      [&] { ValueArray_Copy(src, -1, dst, 0, 1); },
      [&] { ValueArray_Copy(src, 0, dst, 0, -1); },
      [&] { ValueArray_Copy(int64_t{1}, eight, 2); },
      [&] { ValueArray_Copy(nullptr, 0, dst, 0, 1); },
  };
  for (const auto& f : bad) ExpectMessage<std::out_of_range>(f, "Index out of bounds");
  // The bounds are checked before the first byte moves, so a refused copy leaves no partial
  // result.
  EXPECT_EQ(dst, before);
  // The positions are far outside both arrays, but with nothing to copy they are not an error.
  ValueArray_Copy(src, 99, dst, 99, 0); // a count of 0 copies nothing

  EXPECT_TRUE(SameBytes({}, {}));
  EXPECT_TRUE(SameBytes(src, MakeDynArray({1, 2, 3, 4})));
  EXPECT_FALSE(SameBytes(src, MakeDynArray({1, 2, 3})));
  EXPECT_FALSE(SameBytes(src, MakeDynArray({1, 2, 3, 5})));
  EXPECT_EQ(MakeDynArray(src.data() + 1, 2), (std::vector<uint8_t>{2, 3}));
  EXPECT_EQ(MakeDynArray({u"a", u"b"}), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(StreamAuxTest, MemoryStreamsAndReadWriteAll) {
  const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
  // Takes 3 bytes from offset 1. In the refused calls below, 3 + 3 goes past the 5 bytes, and a
  // negative start is refused too.
  auto stream = TMemoryStream_Create(bytes, 1, 3);
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(TMemoryStream_ToArray(*stream), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_THROW(TMemoryStream_Create(bytes, 3, 3), std::out_of_range);
  EXPECT_THROW(TMemoryStream_Create(bytes, -1, 1), std::out_of_range);

  uint8_t buffer[4] = {};
  ExpectMessage<EReadError>([&] { StreamReadAll(*stream, buffer, 4); }, "Stream read error"); // 3 bytes, 4 asked
  // The failed read may have used up some bytes, so the stream goes back to the start before the
  // next one.
  stream->SetPosition(0);
  StreamReadAll(*stream, buffer, 3);
  EXPECT_EQ(buffer[2], 4);
  // The position is at the end after reading 3 bytes, so the new byte extends the stream. The
  // array holds the whole content, wherever the position is.
  Stream_WriteByte(*stream, 9);
  EXPECT_EQ(TMemoryStream_ToArray(*stream), (std::vector<uint8_t>{2, 3, 4, 9}));

  TTrickleStream trickle({10, 11, 12, 13, 14});
  uint8_t five[5] = {};
  // Five bytes arrive as 2, 2 and 1, so a single Read would leave the buffer partly filled.
  TStreamAux::ReadAll(trickle, five, 5); // several short reads
  EXPECT_EQ(five[4], 14);
  TStreamAux::WriteAll(trickle, five, 5);
  EXPECT_EQ(trickle.Written.size(), 5u);

  morvaine::runtime::TReadOnlyMemoryStream readOnly(bytes);
  // The stream refuses the byte, and a write that gets nowhere has to end in an error and not in
  // an endless loop.
  ExpectMessage<EWriteError>([&] { StreamWriteAll(readOnly, five, 1); }, "Stream write Error");
}

TEST(ResourcesTest, LookupReplacesDotsAndFailsForMissingNames) {
  // Static, so the bytes stay valid after the test if the registry keeps pointing to them.
  static const uint8_t data[] = {'<', 'x', '/', '>'};
  RegisterResource(u"unittest_shapes_xml", data);
  // The name is asked for with a dot and was registered with an underscore; the lookup turns one
  // into the other. Further down it also ignores case.
  auto stream = GetResourceStream(u"unittest_shapes.xml");
  ASSERT_EQ(stream->Size(), 4);
  uint8_t buffer[4];
  StreamReadAll(*stream, buffer, 4);
  EXPECT_EQ(buffer[1], 'x');
  EXPECT_EQ(stream->Write(buffer, 1), 0); // read-only
  EXPECT_NE(GetResourceStream(u"UNITTEST_SHAPES_XML"), nullptr);
  EXPECT_THROW(GetResourceStream(u"unittest_missing.xml"), EResNotFound);
  EXPECT_EQ(LoadResStringTS(u"Index out of bounds"), u"Index out of bounds");
}

TEST(FFileTest, DeleteRemovesFilesAndIgnoresMissingOnes) {
  // The process id keeps test runs that happen at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("sarvex_ffile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The name has two accented letters written as UTF-8 bytes, so Delete has to turn its UTF-16
  // path back into exactly these bytes.
  const auto file = dir / "d\xc3\xa9j\xc3\xa0.txt";
  // The temporary stream closes at the end of this statement, so the file is complete and closed
  // before it is deleted.
  std::ofstream(file) << "x";
  const std::u16string path = morvaine::runtime::Utf8ToUtf16(file.string());
  TFFile::Delete(path);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_NO_THROW(TFFile::Delete(path));
  // The directory is empty by now and a plain remove would succeed, so the error comes from its
  // being a directory.
  EXPECT_THROW(TFFile::Delete(morvaine::runtime::Utf8ToUtf16(dir.string())), std::filesystem::filesystem_error);
  std::filesystem::remove_all(dir);
}

} // namespace file_SarvexObjectTest
