/*
 * Opens shared libraries through the dynamic loader, looks up their symbols, and turns a failure
 * of either into an exception carrying the loader's own reason. The constructor must succeed
 * before a symbol can be looked up, so a lookup has a valid handle.
 */
#include "runtime/SharedLibrary.h"

#include <dlfcn.h>
#include <string.h>

#include <utility>

namespace morvaine::runtime {

namespace {

std::string Describe(const std::string& library, const std::string& symbol, const std::string& reason) {
  std::string text = symbol.empty() ? "The shared library " + library + " cannot be loaded"
                                    : "The shared library " + library + " has no function " + symbol;
  if (!reason.empty()) text += " (" + reason + ")";
  return text;
}

std::string LastError() {
  const char* error = dlerror();
  return error ? error : "";
}

} // namespace

ESharedLibraryError::ESharedLibraryError(std::string library, std::string symbol, const std::string& reason)
    : std::runtime_error(Describe(library, symbol, reason)), FLibrary(std::move(library)), FSymbol(std::move(symbol)) {}

TSharedLibrary::TSharedLibrary(std::string name) : FName(std::move(name)) {
  FHandle = dlopen(FName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) throw ESharedLibraryError(FName, "", LastError());
}

void* TSharedLibrary::Symbol(const char* name) const {
  // Clears an error left by an earlier loader call, so that LastError below can only report this
  // lookup. When the loader gives no reason, the text is empty and Describe leaves out the
  // parentheses.
  dlerror();
  void* address = dlsym(FHandle, name);
  if (!address) throw ESharedLibraryError(FName, name, LastError());
  return address;
}

void SecureZero(void* data, std::size_t size) noexcept {
  if (size != 0) explicit_bzero(data, size);
}

} // namespace morvaine::runtime
