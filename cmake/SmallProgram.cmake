# addon_link_small_program(TARGET): links the Windows program TARGET as the installer stub is
# linked: GUI subsystem (no console window), no symbols (-s), and without the sections nothing
# refers to (--gc-sections), the unused functions' unwind tables among them
# (link_kept_unwind_tables.py, which runs the link). Every installer an add-on author ships
# carries the stub; the benchmark's yardsticks are linked the same way, so that they compare
# with it. Cross build only.
find_program(ADDON_BUILD_PYTHON python3 REQUIRED)

function(addon_link_small_program target)
  target_link_options(${target} PRIVATE -mwindows -s -Wl,--gc-sections)
  set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER
    "${ADDON_BUILD_PYTHON};${CMAKE_CURRENT_FUNCTION_LIST_DIR}/link_kept_unwind_tables.py")
  # The link's script is written by the launcher, so changing the launcher relinks.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/link_kept_unwind_tables.py)
endfunction()
