// Turns a structured exception (access violation, RaiseException) raised inside one call into a
// foreign library into a C++ exception. GCC on i686 has no __try, and its DWARF-2 C++ exceptions
// never see structured exceptions, so a fault inside a library would otherwise end the process.
//
// How: a handler record is pushed on the thread's exception chain (FS:[0]) for the duration of
// the call only. The system offers a fault to the library's own handlers first; only one that
// they leave unhandled reaches ours. Ours unwinds the frames above it (RtlUnwind, so the library's
// cleanups run), jumps back to the call site (__builtin_setjmp/__builtin_longjmp), takes itself
// off the chain, and the call site throws StructuredException outside the guarded region.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <type_traits>

namespace win32 {

class StructuredException : public std::runtime_error {
 public:
  explicit StructuredException(std::uint32_t code);
  std::uint32_t code() const;  // the exception code, e.g. 0xC0000005 for an access violation

 private:
  std::uint32_t code_;
};

// The head of the calling thread's exception handler chain (FS:[0]); for tests that check the
// chain is left as it was found.
const void* CurrentHandlerChain();

namespace seh_detail {

// Runs thunk(context) with the guard's handler record on the chain. Returns true when the call
// returned; false when a structured exception ended it, with its code in *code. The jump back skips every
// frame between here and the fault, so thunk must hold nothing that needs destroying.
bool RunGuarded(void (*thunk)(void*), void* context, std::uint32_t* code);

template <class R>
inline constexpr bool kPlainResult = std::is_trivially_copyable_v<R> && sizeof(R) <= 8;
template <>
inline constexpr bool kPlainResult<void> = true;

template <class R, class... Args>
struct GuardedCall {
  R (__stdcall* fn)(Args...);
  std::tuple<Args...> args;
  std::conditional_t<std::is_void_v<R>, char, R> result;
  std::exception_ptr cpp_exception;  // a C++ exception that left fn; only for C++ test doubles
};

// The only code inside the guarded region: the raw call. Not inlined, so the jump back lands in
// RunGuarded's frame, never in the caller's.
template <class R, class... Args>
__attribute__((noinline)) void CallThunk(void* context) {
  auto* call = static_cast<GuardedCall<R, Args...>*>(context);
  try {
    if constexpr (std::is_void_v<R>) {
      std::apply(call->fn, call->args);
    } else {
      call->result = std::apply(call->fn, call->args);
    }
  } catch (...) {
    // Passing a C++ exception through RunGuarded would leave our record on the chain.
    call->cpp_exception = std::current_exception();
  }
}

}  // namespace seh_detail

// Calls fn(args...) (an __stdcall function pointer, each argument a 32-bit word) with a handler frame registered on the
// thread's exception chain (FS:[0]) for the duration of the call only. On a fault: the handler (which sees it AFTER the
// library's own handlers) unwinds the frames above it (RtlUnwind), restores the chain, and control returns to the call
// site (__builtin_setjmp/__builtin_longjmp), which then throws StructuredException(code) OUTSIDE the guarded region.
// The arguments convert to fn's parameter types (CallGuarded(fn, 0) for a DWORD parameter works).
// A C++ exception that leaves fn (only possible for a C++ callee) is rethrown unchanged, also outside.
template <class R, class... Args>
R CallGuarded(R (__stdcall* fn)(Args...), std::type_identity_t<Args>... args) {
  static_assert(((std::is_trivially_copyable_v<Args> && sizeof(Args) <= 4) && ...),
                "each argument must be one 32-bit word");
  static_assert(seh_detail::kPlainResult<R>, "the result must be a plain value returned in registers");
  seh_detail::GuardedCall<R, Args...> call{fn, std::tuple<Args...>(args...), {}, {}};
  std::uint32_t code = 0;
  if (!seh_detail::RunGuarded(&seh_detail::CallThunk<R, Args...>, &call, &code)) throw StructuredException(code);
  if (call.cpp_exception) std::rethrow_exception(call.cpp_exception);
  if constexpr (!std::is_void_v<R>) return call.result;
}

}  // namespace win32
