# Run by cpack on the staged files before it archives them (CPACK_PRE_BUILD_SCRIPTS): the
# archives take their members' times and modes from the staging folder, where they are the
# build's and the umask's. Every member gets SOURCE_DATE_EPOCH's time and a mode of 644,
# or 755 for folders and programs, so two builds give the same archives.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
if(staged)
  execute_process(COMMAND chmod u=rwX,go=rX ${staged} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${staged} COMMAND_ERROR_IS_FATAL ANY)
endif()
