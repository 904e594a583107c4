#pragma once
// Shared libraries loaded when a feature first needs them, so that a process that never uses
// the feature does not pay for loading them at start. A library's functions are resolved into
// one table of typed function pointers, kept for the rest of the process.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace morvaine::runtime {

// A library that cannot be loaded, or a function it lacks; the message names both.
class ESharedLibraryError : public std::runtime_error {
public:
  ESharedLibraryError(std::string library, std::string symbol, const std::string& reason);
  const std::string& Library() const noexcept { return FLibrary; }
  // Empty when the library itself could not be loaded.
  const std::string& Symbol() const noexcept { return FSymbol; }

private:
  std::string FLibrary;
  std::string FSymbol;
};

// One library, opened by its versioned name ("libcrypto.so.3") with every symbol bound at once
// and none made visible to other libraries. It stays loaded for the life of the process: the
// function tables point into it.
class TSharedLibrary {
public:
  // Raises ESharedLibraryError naming the library when it cannot be loaded.
  explicit TSharedLibrary(std::string name);

  const std::string& Name() const noexcept { return FName; }
  // The address of a symbol; raises ESharedLibraryError naming the library and the symbol when
  // the library has none of that name.
  void* Symbol(const char* name) const;
  // Sets function to the library's function of that name.
  template <class TFunction>
  void Resolve(TFunction*& function, const char* name) const {
    function = reinterpret_cast<TFunction*>(Symbol(name));
  }

private:
  std::string FName;
  void* FHandle = nullptr;
};

// The function table TTable of one library, loaded on the first call and the same table on
// every later one; safe to call from several threads. TTable names its library
// (`static constexpr const char* LibraryName`) and fills itself from it
// (`void Resolve(const TSharedLibrary&)`), usually made by MORVAINE_LIBRARY_TABLE below from a
// list of the library's functions. A failed load raises ESharedLibraryError, and is tried again
// at the next call.
template <class TTable>
const TTable& SharedLibraryTable() {
  static const TTable table = [] {
    TTable loaded{};
    loaded.Resolve(TSharedLibrary(TTable::LibraryName));
    return loaded;
  }();
  return table;
}

// Wipes secret bytes in a way the compiler cannot leave out because they are not read again.
void SecureZero(void* data, std::size_t size) noexcept;

} // namespace morvaine::runtime

// Helpers for a table listed once as an X-macro of function names: declares a member of the
// function's own type, as the library's header declares it (so every call is type-checked) ...
#define MORVAINE_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
// ... and, inside Resolve(const TSharedLibrary& library), sets it from the library.
#define MORVAINE_RESOLVE_FUNCTION(name) library.Resolve(name, #name);
// A whole table: its type, the library's versioned name and the X-macro listing its functions.
#define MORVAINE_LIBRARY_TABLE(Table, libraryName, FUNCTIONS)                                             \
  struct Table {                                                                                       \
    static constexpr const char* LibraryName = libraryName;                                            \
    FUNCTIONS(MORVAINE_LIBRARY_FUNCTION)                                                               \
    void Resolve(const ::morvaine::runtime::TSharedLibrary& library) { FUNCTIONS(MORVAINE_RESOLVE_FUNCTION) } \
  };
