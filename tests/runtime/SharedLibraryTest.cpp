#include "runtime/SharedLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

using namespace morvaine::runtime;

namespace {

// Declared as the library's own tables are.
#define ZLIB_TEST_FUNCTIONS(F) F(zlibVersion) F(crc32)
MORVAINE_LIBRARY_TABLE(TZlibTable, "libz.so.1", ZLIB_TEST_FUNCTIONS)
#undef ZLIB_TEST_FUNCTIONS

struct TMissingLibraryTable {
  static constexpr const char* LibraryName = "libmorvaine-missing.so.7";
  void Resolve(const TSharedLibrary&) {}
};

struct TMissingFunctionTable {
  static constexpr const char* LibraryName = "libz.so.1";
  void (*NoSuchFunction)() = nullptr;
  void Resolve(const TSharedLibrary& library) { library.Resolve(NoSuchFunction, "morvaine_no_such_function"); }
};

template <class TTable>
ESharedLibraryError LoadError() {
  try {
    SharedLibraryTable<TTable>();
  } catch (const ESharedLibraryError& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << TTable::LibraryName;
  return ESharedLibraryError("", "", "");
}

} // namespace

// The table is loaded once: a second call gives the same table, whose functions are the
// library's own.
TEST(SharedLibraryTest, LoadsATableOnceAndCallsThroughIt) {
  const TZlibTable& table = SharedLibraryTable<TZlibTable>();
  EXPECT_EQ(&table, &SharedLibraryTable<TZlibTable>());
  EXPECT_STREQ(table.zlibVersion(), ZLIB_VERSION);
  const unsigned char text[] = "123456789";
  EXPECT_EQ(table.crc32(0, text, 9), 0xCBF43926u);
}

// A library or a function that is not there raises an error naming it, every time it is asked
// for (a failed load is not remembered as a table).
TEST(SharedLibraryTest, MissingLibraryOrFunctionIsNamed) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const ESharedLibraryError library = LoadError<TMissingLibraryTable>();
    EXPECT_EQ(library.Library(), "libmorvaine-missing.so.7");
    EXPECT_EQ(library.Symbol(), "");
    EXPECT_NE(std::string(library.what()).find("The shared library libmorvaine-missing.so.7 cannot be loaded"),
              std::string::npos)
        << library.what();

    const ESharedLibraryError function = LoadError<TMissingFunctionTable>();
    EXPECT_EQ(function.Library(), "libz.so.1");
    EXPECT_EQ(function.Symbol(), "morvaine_no_such_function");
    EXPECT_NE(std::string(function.what()).find("The shared library libz.so.1 has no function morvaine_no_such_function"),
              std::string::npos)
        << function.what();
  }
}

TEST(SharedLibraryTest, SecureZeroClearsEveryByte) {
  char secret[] = "password";
  SecureZero(secret, sizeof secret);
  for (char c : secret) EXPECT_EQ(c, 0);
  SecureZero(nullptr, 0);
}
