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
  const auto expectNamed = [](const ESharedLibraryError& error, const std::string& library, const std::string& symbol,
                              const std::string& message) {
    EXPECT_EQ(error.Library(), library);
    EXPECT_EQ(error.Symbol(), symbol);
    EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    expectNamed(LoadError<TMissingLibraryTable>(), "libmorvaine-missing.so.7", "",
                "The shared library libmorvaine-missing.so.7 cannot be loaded");
    expectNamed(LoadError<TMissingFunctionTable>(), "libz.so.1", "morvaine_no_such_function",
                "The shared library libz.so.1 has no function morvaine_no_such_function");
  }
}

TEST(SharedLibraryTest, SecureZeroClearsEveryByte) {
  char secret[] = "password";
  SecureZero(secret, sizeof secret);
  for (char c : secret) EXPECT_EQ(c, 0);
  SecureZero(nullptr, 0);
}
