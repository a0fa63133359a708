// The structured-exception guard: faults inside one guarded call come back as C++ exceptions,
// faults the callee handles itself stay with it, and the caller's frame and the thread's handler
// chain come out intact every time. The callees stand in for a foreign library's exports.
#include "win32/seh_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "win32/windows_api.h"

namespace {

constexpr std::uint32_t kAccessViolation = 0xC0000005;
constexpr std::uint32_t kIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kCustomCode = 0xE0424242;

bool RunningUnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// Whether `actual` is the fault `expected` stands for. Wine running 32-bit code through
// qemu-user gets no trap number with the signal and reports a bad memory access as an illegal
// instruction; on Windows, and under Wine on x86, it is an access violation.
bool IsFault(std::uint32_t actual, std::uint32_t expected) {
  if (actual == expected) return true;
  return expected == kAccessViolation && actual == kIllegalInstruction && RunningUnderWine();
}

// --- Handler records of the callees' own ---------------------------------------------------

struct OwnRecord {
  OwnRecord* next;
  void* handler;
};

OwnRecord* ReadChain() {
  OwnRecord* head;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head) : : "memory");
  return head;
}

void WriteChain(OwnRecord* head) { __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// Read and written through volatile, so no optimisation level folds the faults away.
int* volatile g_null_pointer = nullptr;
volatile int g_repaired_slot = 0;
volatile int g_cleanup_unwinds = 0;
volatile int g_cleanup_searches = 0;
const void* volatile g_chain_seen_inside = nullptr;
// The link of the record on top of the chain then: read while the record lives (it is on
// the guard's stack, which later calls reuse).
const void* volatile g_link_seen_inside = nullptr;

// A library handler that repairs the fault and resumes: the faulting store goes through ECX,
// which it points at a slot that can be written.
extern "C" EXCEPTION_DISPOSITION __cdecl RepairingHandler(EXCEPTION_RECORD* record, void*, CONTEXT* context, void*) {
  if ((record->ExceptionFlags & EXCEPTION_UNWIND) != 0) return ExceptionContinueSearch;
  // Only the store through a null ECX below is ours to repair.
  if (!IsFault(record->ExceptionCode, kAccessViolation) || context->Ecx != 0) return ExceptionContinueSearch;
  context->Ecx = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&g_repaired_slot));
  return ExceptionContinueExecution;
}

// A library handler that only cleans up: declines the fault, counts the unwind that passes it.
extern "C" EXCEPTION_DISPOSITION __cdecl CleanupHandler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
  if ((record->ExceptionFlags & EXCEPTION_UNWIND) != 0) {
    g_cleanup_unwinds = g_cleanup_unwinds + 1;
  } else {
    g_cleanup_searches = g_cleanup_searches + 1;
  }
  return ExceptionContinueSearch;
}

// --- Callees: the "library" exports -------------------------------------------------------

int __stdcall ReturnsDigits(int a, int b, int c) { return a * 100 + b * 10 + c; }

int __stdcall WritesToNull(int a, int, int) {
  *g_null_pointer = a;
  return -1;
}

int __stdcall RaisesCustomCode(int, int, int) {
  RaiseException(kCustomCode, 0, 0, nullptr);
  return -1;
}

int __stdcall RaisesNonContinuable(int, int, int) {
  RaiseException(kCustomCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return -1;
}

// Faults deeper down, two calls below the guarded one.
__attribute__((noinline)) int FaultTwoLevelsDown(int a) {
  *g_null_pointer = a;
  return -1;
}
__attribute__((noinline)) int FaultOneLevelDown(int a) { return FaultTwoLevelsDown(a) + 1; }
int __stdcall FaultsInNestedCalls(int a, int, int) { return FaultOneLevelDown(a) + 1; }

// Faults and repairs the fault itself: the guard must never hear of it.
int __stdcall FaultsAndRepairsItself(int a, int b, int c) {
  OwnRecord record{ReadChain(), reinterpret_cast<void*>(&RepairingHandler)};
  WriteChain(&record);
  g_repaired_slot = 0;
  __asm__ __volatile__(
      "xorl %%ecx, %%ecx\n\t"
      "movl %0, (%%ecx)"
      :
      : "r"(a)
      : "ecx", "memory");
  WriteChain(record.next);
  return g_repaired_slot * 100 + b * 10 + c;
}

// Contains a fault of its own with a guard of its own and returns normally.
int __stdcall CatchesItsOwnFault(int a, int b, int c) {
  try {
    win32::CallGuarded(&WritesToNull, a, b, c);
  } catch (const win32::StructuredException& fault) {
    return IsFault(fault.code(), kAccessViolation) ? a * 100 + b * 10 + c : -1;
  }
  return -2;
}

// Leaves a cleanup record on the chain and faults below it; the guard's unwind must run it.
int __stdcall FaultsUnderItsCleanup(int a, int, int) {
  OwnRecord record{ReadChain(), reinterpret_cast<void*>(&CleanupHandler)};
  WriteChain(&record);
  const int result = FaultOneLevelDown(a);
  WriteChain(record.next);
  return result;
}

int __stdcall ThrowsCppException(int, int, int) { throw std::logic_error("thrown by a C++ callee"); }

int __stdcall RecordsTheChain(int a, int, int) {
  g_chain_seen_inside = win32::CurrentHandlerChain();
  g_link_seen_inside = *static_cast<const void* const*>(g_chain_seen_inside);
  return a;
}

// --- The table ----------------------------------------------------------------------------

enum class Outcome { Returns, StructuredFault, CppException };

struct GuardCase {
  const char* label;
  int (__stdcall* callee)(int, int, int);
  int repeat;
  Outcome outcome;
  int value;               // the result for Returns
  std::uint32_t code;      // the exception code for StructuredFault
  int cleanup_visits;      // per call: times the callee's cleanup record is offered the fault, and unwound
};

constexpr GuardCase kGuardCases[] = {
    {"normal return passes the value and the arguments in order", &ReturnsDigits, 1, Outcome::Returns, 123, 0, 0},
    {"write through a null pointer", &WritesToNull, 1, Outcome::StructuredFault, 0, kAccessViolation, 0},
    {"RaiseException with a custom code", &RaisesCustomCode, 1, Outcome::StructuredFault, 0, kCustomCode, 0},
    {"non-continuable RaiseException", &RaisesNonContinuable, 1, Outcome::StructuredFault, 0, kCustomCode, 0},
    {"fault two calls below the export", &FaultsInNestedCalls, 1, Outcome::StructuredFault, 0, kAccessViolation, 0},
    {"library repairs its own fault and resumes", &FaultsAndRepairsItself, 1, Outcome::Returns, 123, 0, 0},
    {"library contains its own fault with its own guard", &CatchesItsOwnFault, 1, Outcome::Returns, 123, 0, 0},
    {"library cleanup runs during the unwind", &FaultsUnderItsCleanup, 1, Outcome::StructuredFault, 0,
     kAccessViolation, 1},
    {"C++ exception from a C++ callee passes unchanged", &ThrowsCppException, 1, Outcome::CppException, 0, 0, 0},
    {"ten faults in a row", &WritesToNull, 10, Outcome::StructuredFault, 0, kAccessViolation, 0},
    {"ten raised exceptions in a row", &RaisesCustomCode, 10, Outcome::StructuredFault, 0, kCustomCode, 0},
    {"ten repaired faults in a row", &FaultsAndRepairsItself, 10, Outcome::Returns, 123, 0, 0},
    {"ten faults under a cleanup in a row", &FaultsUnderItsCleanup, 10, Outcome::StructuredFault, 0,
     kAccessViolation, 1},
};

// Lives in the caller's frame around the guarded call; counts its own destruction.
class DestructionCounter {
 public:
  explicit DestructionCounter(int& count) : count_(count) {}
  DestructionCounter(const DestructionCounter&) = delete;
  DestructionCounter& operator=(const DestructionCounter&) = delete;
  ~DestructionCounter() { ++count_; }

 private:
  int& count_;
};

TEST(CallGuardedTest, Table) {
  for (const GuardCase& row : kGuardCases) {
    const void* const chain_before = win32::CurrentHandlerChain();
    g_cleanup_unwinds = 0;
    g_cleanup_searches = 0;
    int destroyed = 0;
    for (int round = 0; round < row.repeat; ++round) {
      const int destroyed_before = destroyed;
      try {
        DestructionCounter counter(destroyed);
        const int result = win32::CallGuarded(row.callee, 1, 2, 3);
        EXPECT_EQ(row.outcome, Outcome::Returns) << row.label << ", round " << round;
        EXPECT_EQ(result, row.value) << row.label << ", round " << round;
      } catch (const win32::StructuredException& fault) {
        EXPECT_EQ(row.outcome, Outcome::StructuredFault) << row.label << ", round " << round;
        EXPECT_TRUE(IsFault(fault.code(), row.code)) << row.label << ", round " << round << ": " << fault.what();
      } catch (const std::logic_error& error) {
        EXPECT_EQ(row.outcome, Outcome::CppException) << row.label << ", round " << round;
        EXPECT_STREQ(error.what(), "thrown by a C++ callee") << row.label;
      }
      EXPECT_EQ(destroyed, destroyed_before + 1) << row.label << ", round " << round;
      EXPECT_EQ(win32::CurrentHandlerChain(), chain_before) << row.label << ", round " << round;
    }
    EXPECT_EQ(destroyed, row.repeat) << row.label;
    // The library's own record is offered the fault before the guard, and unwound by it.
    EXPECT_EQ(g_cleanup_searches, row.cleanup_visits * row.repeat) << row.label;
    EXPECT_EQ(g_cleanup_unwinds, row.cleanup_visits * row.repeat) << row.label;
  }
}

TEST(CallGuardedTest, RecordIsOnTheChainOnlyDuringTheCall) {
  const void* const chain_before = win32::CurrentHandlerChain();
  g_chain_seen_inside = nullptr;
  EXPECT_EQ(win32::CallGuarded(&RecordsTheChain, 7, 0, 0), 7);
  const void* const inside = g_chain_seen_inside;
  ASSERT_NE(inside, nullptr);
  EXPECT_NE(inside, chain_before);
  // The guard's record links to the chain as it was found.
  EXPECT_EQ(g_link_seen_inside, chain_before);
  EXPECT_EQ(win32::CurrentHandlerChain(), chain_before);
}

int __stdcall TakesMixedWords(const char* text, std::uint32_t number, std::uint16_t small) {
  return static_cast<int>(std::string(text).size() * 1000 + number * 10 + small);
}

void __stdcall StoresItsArgument(int* slot, int value) { *slot = value; }

void __stdcall FaultsWithoutResult(int* slot, int value) {
  *slot = value;
  *g_null_pointer = value;
}

TEST(CallGuardedTest, ArgumentsConvertToTheParameterTypes) {
  EXPECT_EQ(win32::CallGuarded(&TakesMixedWords, "abcd", 5, 6), 4056);
  int slot = 0;
  win32::CallGuarded(&StoresItsArgument, &slot, 42);
  EXPECT_EQ(slot, 42);
}

TEST(CallGuardedTest, FaultInAVoidCallIsReportedAfterItsEffects) {
  int slot = 0;
  const void* const chain_before = win32::CurrentHandlerChain();
  try {
    win32::CallGuarded(&FaultsWithoutResult, &slot, 9);
    ADD_FAILURE() << "the fault did not come back as an exception";
  } catch (const win32::StructuredException& fault) {
    EXPECT_TRUE(IsFault(fault.code(), kAccessViolation)) << fault.what();
    char expected[64];
    std::snprintf(expected, sizeof expected, "Structured exception 0x%08X", static_cast<unsigned>(fault.code()));
    EXPECT_STREQ(fault.what(), expected);
  }
  EXPECT_EQ(slot, 9);
  EXPECT_EQ(win32::CurrentHandlerChain(), chain_before);
}

TEST(CallGuardedTest, FaultOutsideAGuardIsNotTaken) {
  // After guarded calls have come and gone, a fault in our own code goes to our own handler
  // record, not to a stale guard record.
  win32::CallGuarded(&ReturnsDigits, 1, 2, 3);
  EXPECT_THROW(win32::CallGuarded(&WritesToNull, 1, 2, 3), win32::StructuredException);
  const void* const chain_before = win32::CurrentHandlerChain();
  EXPECT_EQ(FaultsAndRepairsItself(4, 5, 6), 456);
  EXPECT_EQ(win32::CurrentHandlerChain(), chain_before);
}

}  // namespace
