# tovak_add_layer(<name> SOURCES <file>... [DEPENDS <target>...])
# One layer of the module, as the static library tovak_<name>.
function(tovak_add_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(tovak_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tovak_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(tovak_${name} PRIVATE ${TOVAK_FRAME_LIMIT})
  target_link_libraries(tovak_${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# tovak_add_test(<name> SOURCES <file>... [DEPENDS <target>...] [PROPERTIES <name> <value>...])
# The GoogleTest program <name>_test. CTest runs each case in a process of its own.
function(tovak_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PROPERTIES" ${ARGN})
  add_executable(${name}_test ${ARG_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${ARG_DEPENDS} tovak_test_support GTest::gmock_main)
  gtest_discover_tests(${name}_test TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# tovak_add_fuzzer(<name> [DEPENDS <target>...])
# <name>_fuzz.cpp as a libFuzzer program when TOVAK_FUZZ is on, and otherwise as a test that
# replays the inputs in corpus/<name>.
function(tovak_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  add_executable(${name}_fuzz ${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE ${ARG_DEPENDS} tovak_test_support)
  if(TOVAK_FUZZ)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name}_fuzz PRIVATE tovak_fuzz_replay)
    add_test(NAME fuzz.${name} COMMAND ${name}_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
endfunction()
