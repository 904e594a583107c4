#pragma once
// Data embedded in the program, looked up by name, and thread-safe reading of message texts.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/Stream.h"

namespace sarvex {

// A resource that is not there.
class EResNotFound : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Makes static bytes available under a resource name ("presetshapes_xml"); names compare
// without regard to the case of ASCII letters. The bytes must live as long as the program.
void RegisterResource(std::u16string_view name, std::span<const uint8_t> data);

// A read-only stream over the resource; every "." in the name is looked up as "_", so
// "presetshapes.xml" finds "presetshapes_xml". A missing resource raises EResNotFound.
std::unique_ptr<morvaine::runtime::TStream> GetResourceStream(std::u16string_view name);

// The text of a message resource, read under one process-wide lock.
std::u16string LoadResStringTS(std::u16string_view resourceString);

} // namespace sarvex
