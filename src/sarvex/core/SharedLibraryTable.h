#pragma once
// A shared library the spreadsheet library loads on first use (runtime/SharedLibrary.h), with a
// library or function that cannot be loaded reported as the library's own exception.
#include "runtime/SharedLibrary.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"

namespace sarvex {

// The function table of TTable's library; raises ESarvexException naming the library (and the
// function) when it cannot be loaded.
template <class TTable>
const TTable& LoadLibraryTable() {
  try {
    return morvaine::runtime::SharedLibraryTable<TTable>();
  } catch (const morvaine::runtime::ESharedLibraryError& e) {
    throw ESarvexException(morvaine::runtime::Utf8ToUtf16(e.what()));
  }
}

} // namespace sarvex
