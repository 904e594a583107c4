/*
 * Hands errors to the calling thread's current listener, if set; scopes restore the previous one,
 * so they must end in reverse order on the thread that opened them.
 */
#include "sarvex/core/SarvexTrace.h"

namespace sarvex {

namespace {
thread_local ISarvexTraceListener* Listener = nullptr;
} // namespace

void TSarvexTrace::Write(std::unique_ptr<TSarvexErrorInfo> errorInfo) {
  if (Listener && errorInfo) Listener->OnError(*errorInfo);
}

bool TSarvexTrace::Get_HasListeners() noexcept { return Listener != nullptr; }

TSarvexTrace::TListenerScope::TListenerScope(ISarvexTraceListener& listener) noexcept : FPrevious(Listener) {
  Listener = &listener;
}

TSarvexTrace::TListenerScope::~TListenerScope() { Listener = FPrevious; }

} // namespace sarvex
