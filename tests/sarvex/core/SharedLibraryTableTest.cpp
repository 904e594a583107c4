#include "sarvex/core/SharedLibraryTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TMissingLibraryTable {
  static constexpr const char* LibraryName = "libsarvex-missing.so.3";
  void Resolve(const morvaine::runtime::TSharedLibrary&) {}
};

} // namespace

// A library that cannot be loaded is reported as the library's own exception, naming it.
TEST(SharedLibraryTable, MissingLibraryRaisesTheLibrarysExceptionNamingIt) {
  try {
    sarvex::LoadLibraryTable<TMissingLibraryTable>();
    ADD_FAILURE() << "no error";
  } catch (const sarvex::ESarvexException& e) {
    EXPECT_NE(e.Message().find(u"The shared library libsarvex-missing.so.3 cannot be loaded"), std::u16string::npos);
  }
}
