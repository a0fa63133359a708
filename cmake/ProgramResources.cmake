# addon_add_program_resources(TARGET DESCRIPTION): links the programs' icon, an application
# manifest and a version resource (FileDescription DESCRIPTION, versions from the project's
# VERSION, LegalCopyright naming the licence) into the Windows program TARGET, and gives the
# linked file its correct PE CheckSum. Cross build only (windres).
set(ADDON_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../win32/resources)

function(addon_add_program_resources target description)
  set(ADDON_PROGRAM_NAME ${target})
  set(ADDON_PROGRAM_FILE ${target}${CMAKE_EXECUTABLE_SUFFIX})
  set(ADDON_PROGRAM_DESCRIPTION "${description}")
  set(ADDON_PROGRAM_ICON ${ADDON_RESOURCES_DIR}/addon.ico)
  set(ADDON_PROGRAM_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  # Windows' version numbers have four parts.
  set(ADDON_VERSION_DOTTED ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(ADDON_LEGAL_COPYRIGHT "${ADDON_COPYRIGHT}. zlib licence (see LICENSE)")
  set(ADDON_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  configure_file(${ADDON_RESOURCES_DIR}/program.manifest.in ${ADDON_PROGRAM_MANIFEST} @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${ADDON_RESOURCES_DIR}/program.rc.in ${rc} @ONLY)
  # windres reads the icon and the manifest, which CMake's dependency scan does not see.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ADDON_PROGRAM_ICON};${ADDON_PROGRAM_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  # The linker leaves the CheckSum 0; a correct one is what a stub part read back from a
  # signed installer is given (addon-pack's stub hash), and what checking tools expect.
  find_program(ADDON_BUILD_PYTHON python3 REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ADDON_BUILD_PYTHON} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/set_pe_checksum.py $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
