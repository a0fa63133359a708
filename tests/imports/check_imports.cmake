# Fails when a Windows program imports a DLL that Windows itself does not ship.
# A dynamic zlib or libgcc would still run under Wine (which has a builtin zlib1.dll)
# and only fail on a real machine, so the import table is read, not the run.
# With -DALLOWED=known_dlls the program may import only KnownDLLs: Windows loads those from
# System32 whatever lies beside the program, so none can be planted in its folder (the
# installer is started from Downloads).
# Usage: cmake -DOBJDUMP=... -DBINARY=... [-DALLOWED=known_dlls|load_time|window_load_time] -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
set(windows_own
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ntdll.dll
  ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll version.dll ws2_32.dll)
# The KnownDLLs of Windows 7 to 11 (HKLM\SYSTEM\CurrentControlSet\Control\Session
# Manager\KnownDLLs) that a program like ours might import; ntdll is mapped into every process.
set(known_dlls
  advapi32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll
  oleaut32.dll psapi.dll rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll ws2_32.dll)
# What may be imported at load time by a program started from a folder anyone can write to:
# KnownDLLs whose own static imports are KnownDLLs or the system's core too. shell32 and
# ole32 are KnownDLLs, but what they import (shlwapi, shcore, ...) is resolved before the
# program's first line, and under Wine looked for beside the program: such libraries are
# loaded at run time instead.
set(load_time advapi32.dll kernel32.dll msvcrt.dll ntdll.dll user32.dll)
# A window program (the packer's) may import gdi32 too: user32 imports it itself, so it is
# loaded before the program's first line whatever the program imports.
set(window_load_time ${load_time} gdi32.dll)
if(NOT ALLOWED)
  set(ALLOWED windows_own)
endif()

execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the import table of ${BINARY}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "${BINARY} has no import table")
endif()
set(foreign "")
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST ${ALLOWED})
    list(APPEND foreign "${dll}")
  endif()
endforeach()
if(foreign)
  message(STATUS "foreign imports: ${foreign}")
  message(FATAL_ERROR "${BINARY} imports DLLs outside ${ALLOWED}: ${foreign}")
endif()
message(STATUS "${BINARY}: imports only ${ALLOWED}")
