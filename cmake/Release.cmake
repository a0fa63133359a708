# What `cmake --install` puts in place, and the release packages cpack makes of it.
#   host build:  bin/addon-pack, the installer stub and the stand-in host library LogFile.dll
#                (from the cross build, found through ADDON_WINDOWS_BUILD_DIR) in
#                share/addon-pack/, the man page addon-pack(1),
#                bash completion, and in share/doc/addon-pack/ README.md, LICENSE,
#                THIRD-PARTY-NOTICES, the Debian copyright file and changelog.gz;
#                cpack: addon-pack_<version>_<arch>.deb.
#   cross build: bin/addon-pack.exe and bin/addon-pack-gui.exe with Addons_install.exe beside them, README.md,
#                LICENSE.txt, THIRD-PARTY-NOTICES.txt and the man page as addon-pack.txt at
#                the top, where a Windows user opening the zip sees them;
#                cpack: addon-pack-<version>-win32.zip.
# addon-pack finds the stub (and try the stand-in host library) at exactly these places when
# create is given no --stub (try no --host-library).
# Every generated file is reproducible: gzip -n (no name, no time), the man page dated
# from SOURCE_DATE_EPOCH, archive members timed at SOURCE_DATE_EPOCH (CPackProject.cmake).

# Who the Debian package names as its maintainer (and in its changelog and copyright
# file): the project's role address unless a distributor builds it under their own.
set(ADDON_DEB_MAINTAINER "Orvalin add-on tools maintainers <addon-tools@orvalin.example>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")

set(ENV{SOURCE_DATE_EPOCH} ${ADDON_SOURCE_DATE_EPOCH})
string(TIMESTAMP ADDON_RELEASE_DATE "%Y-%m-%d" UTC)
set(release_dir ${CMAKE_BINARY_DIR}/release)
configure_file(doc/addon-pack.1.in ${release_dir}/addon-pack.1 @ONLY)

if(WIN32)
  # The man page as plain text for the zip: Windows has no man.
  find_program(ADDON_GROFF groff REQUIRED)
  add_custom_command(OUTPUT ${release_dir}/addon-pack.txt
    COMMAND ${ADDON_GROFF} -man -Tascii -P-cbou ${release_dir}/addon-pack.1 > ${release_dir}/addon-pack.txt
    DEPENDS ${release_dir}/addon-pack.1 VERBATIM)
  add_custom_target(release_files ALL DEPENDS ${release_dir}/addon-pack.txt)

  install(TARGETS addon-pack addon-pack-gui RUNTIME DESTINATION bin)
  # As a file, not a target: stripping would rewrite its header, and the stub must stay
  # byte for byte the one the build made (it is linked stripped already).
  install(PROGRAMS ${ADDON_STUB_FILE} DESTINATION bin)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES THIRD-PARTY-NOTICES DESTINATION . RENAME THIRD-PARTY-NOTICES.txt)
  install(FILES ${release_dir}/addon-pack.txt DESTINATION .)
else()
  configure_file(release/changelog.in ${release_dir}/changelog @ONLY)
  # The machine-readable format's URI, as the system's own packages state it (dpkg is on
  # every Debian machine), so no web address is written into the project.
  file(STRINGS /usr/share/doc/dpkg/copyright ADDON_DEP5_FORMAT REGEX "^Format: " LIMIT_COUNT 1)
  if(NOT ADDON_DEP5_FORMAT)
    message(FATAL_ERROR "no \"Format:\" line in /usr/share/doc/dpkg/copyright to take the copyright format's URI from")
  endif()
  configure_file(release/copyright.in ${release_dir}/copyright @ONLY)
  find_program(ADDON_GZIP gzip REQUIRED)
  foreach(name addon-pack.1 changelog)
    add_custom_command(OUTPUT ${release_dir}/${name}.gz
      COMMAND ${ADDON_GZIP} -9 -n -c ${release_dir}/${name} > ${release_dir}/${name}.gz
      DEPENDS ${release_dir}/${name} VERBATIM)
  endforeach()
  add_custom_target(release_files ALL DEPENDS ${release_dir}/addon-pack.1.gz ${release_dir}/changelog.gz)

  install(TARGETS addon-pack RUNTIME DESTINATION bin)
  if(ADDON_WINDOWS_BUILD_DIR)
    install(FILES ${ADDON_WINDOWS_BUILD_DIR}/installer/Addons_install.exe
                  ${ADDON_WINDOWS_BUILD_DIR}/stand_in_host/LogFile.dll DESTINATION share/addon-pack)
  else()
    message(STATUS "No ADDON_WINDOWS_BUILD_DIR: the install and the Debian package lack the installer stub and the stand-in host library")
  endif()
  install(FILES ${release_dir}/addon-pack.1.gz DESTINATION share/man/man1)
  install(FILES doc/addon-pack.bash-completion DESTINATION share/bash-completion/completions
          RENAME addon-pack)
  install(FILES README.md LICENSE THIRD-PARTY-NOTICES ${release_dir}/copyright ${release_dir}/changelog.gz
          DESTINATION share/doc/addon-pack)
endif()

set(CPACK_PACKAGE_NAME addon-pack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Orvalin add-on tools authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "packer for Orvalin add-on installers")
# Debian's lines: under 80 characters each.
set(CPACK_PACKAGE_DESCRIPTION "addon-pack builds self-extracting installers for add-ons of the
Orvalin media player, and lists, verifies and extracts existing ones. The
installer program it packs behind comes with it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME addon-pack-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Depends: from the shared libraries addon-pack links (dpkg-shlibdeps, of dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ADDON_DEB_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # addon-pack try runs the installer under Wine, 32-bit.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, wine32")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
# Reproducible archives: cpack runs with SOURCE_DATE_EPOCH set (CPackProject.cmake), gives
# the staged files its time and fixed modes (CPackStaging.cmake), and the zip's members are
# put in name order (CPackZipOrder.cmake; the Debian package's are sorted already).
configure_file(cmake/CPackProject.cmake.in ${CMAKE_BINARY_DIR}/CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProject.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CPackStaging.cmake)
if(WIN32)
  configure_file(cmake/CPackZipOrder.cmake.in ${CMAKE_BINARY_DIR}/CPackZipOrder.cmake @ONLY)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/CPackZipOrder.cmake)
endif()
include(CPack)
