// The structured-exception guard: a handler record on the thread's exception chain (FS:[0])
// around one call, and the jump back to the call site when a fault reaches it.
#include "win32/seh_guard.h"

#include "text/message_text.h"
#include "win32/windows_api.h"

namespace win32 {

namespace {

std::string CodeText(std::uint32_t code) {
  std::string text = "Structured exception 0x";
  addon::AppendHex(text, code, 8);
  return text;
}

// The system walks the chain through the first two fields (the layout of an exception
// registration record); the rest is ours, reached from the record's address.
struct GuardRecord {
  GuardRecord* next;
  void* handler;
  void* jump_buffer[5];  // __builtin_setjmp's five words
  std::uint32_t code;
};

GuardRecord* ReadChain() {
  GuardRecord* head;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head) : : "memory");
  return head;
}

void WriteChain(GuardRecord* head) { __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// RtlUnwind up to (not including) `target`: calls every handler above it with the unwinding flag,
// so the library's cleanups run, and leaves `target` at the head of the chain. Windows' RtlUnwind
// does not keep EBX, ESI, EDI and EBP for its caller, so they are saved around it here.
void UnwindTo(GuardRecord* target, EXCEPTION_RECORD* record) {
  void* unwind = reinterpret_cast<void*>(&RtlUnwind);
  __asm__ __volatile__(
      "pushl %%ebp\n\t"
      "pushl %%ebx\n\t"
      "pushl %%esi\n\t"
      "pushl %%edi\n\t"
      "pushl $0\n\t"  // ReturnValue
      "pushl %1\n\t"  // ExceptionRecord
      "pushl $0\n\t"  // TargetIp: unused on x86
      "pushl %0\n\t"  // TargetFrame
      "call *%2\n\t"  // stdcall: pops its four arguments
      "popl %%edi\n\t"
      "popl %%esi\n\t"
      "popl %%ebx\n\t"
      "popl %%ebp"
      : "+a"(target), "+d"(record), "+c"(unwind)
      :
      : "memory", "cc");
}

// Called by the system's dispatcher for a fault that every handler above ours has declined.
// Windows only calls a handler that its image allows: ours lives in an image without a SafeSEH
// table (the mingw linker writes none) and not marked NO_SEH, which lets any of its code handle.
extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT*,
                                                      void*) {
  // During an unwind (ours, or one that passes through us) there is nothing to clean up here.
  if ((record->ExceptionFlags & EXCEPTION_UNWIND) != 0) return ExceptionContinueSearch;
  auto* guard = static_cast<GuardRecord*>(establisher);
  guard->code = record->ExceptionCode;
  UnwindTo(guard, record);
  __builtin_longjmp(guard->jump_buffer, 1);
}

}  // namespace

StructuredException::StructuredException(std::uint32_t code) : std::runtime_error(CodeText(code)), code_(code) {}

std::uint32_t StructuredException::code() const { return code_; }

const void* CurrentHandlerChain() { return ReadChain(); }

namespace seh_detail {

// Not inlined and not cloned: the jump buffer must belong to this one frame, which outlives the
// guarded call. Between the set-up and the jump back only the raw call runs.
__attribute__((noinline, noclone)) bool RunGuarded(void (*thunk)(void*), void* context, std::uint32_t* code) {
  GuardRecord guard;
  guard.next = ReadChain();
  guard.handler = reinterpret_cast<void*>(&GuardHandler);
  guard.code = 0;
  if (__builtin_setjmp(guard.jump_buffer) == 0) {
    WriteChain(&guard);
    thunk(context);
    WriteChain(guard.next);
    return true;
  }
  // Back from GuardHandler: RtlUnwind left our record at the head; take it off. The record was
  // written behind the compiler's back, so read it through volatile.
  const volatile GuardRecord& landed = guard;
  WriteChain(landed.next);
  *code = landed.code;
  return false;
}

}  // namespace seh_detail

}  // namespace win32
