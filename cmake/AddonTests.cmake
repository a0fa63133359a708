# addon_time_limit(VAR SECONDS): VAR = SECONDS times ADDON_TIME_SCALE, a test's TIMEOUT.
function(addon_time_limit var seconds)
  math(EXPR limit "${seconds} * ${ADDON_TIME_SCALE}")
  set(${var} ${limit} PARENT_SCOPE)
endfunction()

# addon_test_code(TARGET): the target is test code, compiled without optimisation (-O0):
# it is run to check, never timed, and compiles in about half the time. The product code
# it links keeps the release's flags. A target that names its own -O level keeps it.
function(addon_test_code target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT "${options}" MATCHES "(^|;)-O")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# addon_add_tests(TARGET [NAME name] [PROPERTIES ...]): registers a GoogleTest program
# with ctest. Natively each test case becomes its own ctest test. A Windows program
# pays a whole Wine start per run, so it runs once, whole, as one ctest test named
# after the program; its own output still names every failing case.
function(addon_add_tests target)
  cmake_parse_arguments(arg "" "NAME" "PROPERTIES" ${ARGN})
  if(NOT arg_NAME)
    set(arg_NAME ${target})
  endif()
  addon_test_code(${target})
  if(WIN32)
    add_test(NAME ${ADDON_TEST_PREFIX}${arg_NAME} COMMAND ${target} --gtest_color=no)
    if(arg_PROPERTIES)
      set_tests_properties(${ADDON_TEST_PREFIX}${arg_NAME} PROPERTIES ${arg_PROPERTIES})
    endif()
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${ADDON_TEST_PREFIX}"
                         PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
