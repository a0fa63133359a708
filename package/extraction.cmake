# The Windows side of the package: extraction onto disk through the win32 layer.
add_library(addon_extract STATIC
  ${CMAKE_CURRENT_LIST_DIR}/extract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/staged_file.cpp)
target_include_directories(addon_extract PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(addon_extract PUBLIC addon_package addon_win32)
