# What `cmake --install` puts in place, and the release packages cpack makes of it.
#   host build:  bin/addon-pack, the installer stub (from the cross build, found through
#                ADDON_WINDOWS_BUILD_DIR) in share/addon-pack/, README.md and LICENSE in
#                share/doc/addon-pack/; cpack: addon-pack_<version>_<arch>.deb.
#   cross build: bin/addon-pack.exe with Addons_install.exe beside it, README.md and
#                LICENSE.txt at the top, where a Windows user opening the zip sees them;
#                cpack: addon-pack-<version>-win32.zip.
# addon-pack finds the stub at exactly these places when create is given no --stub.
if(WIN32)
  install(TARGETS addon-pack RUNTIME DESTINATION bin)
  # As a file, not a target: stripping would rewrite its header, and the stub must stay
  # byte for byte the one the build made (it is linked stripped already).
  install(PROGRAMS $<TARGET_FILE:Addons_install> DESTINATION bin)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(TARGETS addon-pack RUNTIME DESTINATION bin)
  if(ADDON_WINDOWS_BUILD_DIR)
    install(FILES ${ADDON_WINDOWS_BUILD_DIR}/installer/Addons_install.exe DESTINATION share/addon-pack)
  else()
    message(STATUS "No ADDON_WINDOWS_BUILD_DIR: the install and the Debian package lack the installer stub")
  endif()
  install(FILES README.md LICENSE DESTINATION share/doc/addon-pack)
endif()

set(CPACK_PACKAGE_NAME addon-pack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Orvalin add-on tools authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "packer for Orvalin add-on installers")
set(CPACK_PACKAGE_DESCRIPTION "addon-pack builds self-extracting installers for add-ons of the \
Orvalin media player, and lists and verifies existing ones. The installer program it packs \
behind comes with it.")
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
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Orvalin add-on tools authors")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
endif()
include(CPack)
