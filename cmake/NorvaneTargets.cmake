# Helpers that keep each folder's CMakeLists short.

# norvane_add_subfolders(): adds every subfolder of the current folder that has
# a CMakeLists.txt, so a new folder joins the build without editing its parent.
macro(norvane_add_subfolders)
  file(GLOB _norvane_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_norvane_child IN LISTS _norvane_children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_norvane_child}/CMakeLists.txt)
      add_subdirectory(${_norvane_child})
    endif()
  endforeach()
endmacro()

# norvane_test(NAME src... LIBS lib... [XVFB] [PROCESSORS n] [LABELS l...])
# A GoogleTest program whose cases ctest runs one by one, each through
# norvane-testrun (tests/support/TestRun.cpp): a private home, temp and runtime
# folder per case, and with XVFB an X server of its own. Tests find the run
# folder in the environment (NORVANE_RUN_DIR) and the sources through the
# macros NORVANE_SOURCE_DIR and NORVANE_TEST_DATA. PROCESSORS: the cores a
# case keeps busy (cases that run the programs as processes of their own), so
# that ctest -j does not stack them past the machine.
function(norvane_test name)
  cmake_parse_arguments(T "XVFB" "PROCESSORS" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The test code itself is not optimised: it only drives the libraries, which
  # keep their level, and GoogleTest's macros under the sanitizers cost two to
  # three times as much to compile optimised.
  target_compile_options(${name} PRIVATE -O0)
  # Shared test helpers are included as "tests/support/...".
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Discovered tests take one environment entry only; the source folders
  # reach the tests as compile definitions instead.
  target_compile_definitions(${name} PRIVATE
    NORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" NORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  set(props ENVIRONMENT "NORVANE_RUN_DIR=${NORVANE_RUN_DIR}")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_PROCESSORS)
    list(APPEND props PROCESSORS ${T_PROCESSORS})
  endif()
  # CMake 3.25's gtest_discover_tests has no TEST_EXECUTOR; it runs discovery
  # and every case through the target's emulator property instead.
  set(launcher ${CMAKE_BINARY_DIR}/tests/norvane-testrun)
  if(T_XVFB)
    set(launcher ${launcher} --screen 1600x1000x24)
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher};--")
  add_dependencies(${name} norvane_testrun)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# norvane_fuzz(NAME src... LIBS lib... [CORPUS dir])
# A libFuzzer target; ctest runs it for a bounded time over its seed corpus:
# NORVANE_FUZZ_SECONDS (environment, default 20) each. With some 29 targets
# run two at a time on a two-core machine the stage takes about 5 minutes;
# longer runs are for a developer's machine.
function(norvane_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "LIBS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # Shared helpers are included as "tests/support/..." and "fuzz/...".
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(seconds $ENV{NORVANE_FUZZ_SECONDS})
  if(NOT seconds)
    set(seconds 20)
  endif()
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus)
  file(MAKE_DIRECTORY ${work})
  set(dirs ${work})
  if(F_CORPUS)
    list(APPEND dirs ${F_CORPUS})
  endif()
  add_test(NAME fuzz.${name}
    COMMAND ${name} -max_total_time=${seconds} -rss_limit_mb=2048 -print_final_stats=1 ${dirs})
  add_dependencies(fuzz_all ${name})
endfunction()

# norvane_bench(NAME src... LIBS lib...)
function(norvane_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
