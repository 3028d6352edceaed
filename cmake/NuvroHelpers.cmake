# Shared build helpers: warning and sanitizer flags, libraries from a folder's sources,
# GoogleTest executables with CTest labels, benchmarks.

# The sanitizer builds run the tests, so they also turn on the owner checks that a release
# build leaves out (framework/runtime/ZROwnerCheck.h).
macro(nuvro_setup_flags)
  set(NUVRO_WARNINGS -Wall -Wextra)
  if(NUVRO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    add_compile_definitions(NUVRO_SANITIZE_ADDRESS=1 NUVRO_OWNER_CHECKS=1)
  elseif(NUVRO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    add_compile_definitions(NUVRO_SANITIZE_THREAD=1 NUVRO_OWNER_CHECKS=1)
  elseif(NUVRO_SANITIZE)
    message(FATAL_ERROR "NUVRO_SANITIZE must be empty, address or thread")
  endif()
endmacro()

# nuvro_library(<target> [GLOB_DIR dir] [SOURCES ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Builds the .cpp files of the calling folder (not its sub-folders that have their own
# CMakeLists.txt) into a static library whose include root is the repository top.
function(nuvro_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${target} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${NUVRO_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# nuvro_test(<name> SOURCES ... LIBS ... [LABELS unit|integration|gui|slow ...]
#            [ENV VAR=value ...] [TIMEOUT seconds])
# One GoogleTest executable; each test case becomes its own CTest test so the suite runs in
# parallel. Without LABELS the label is "unit".
function(nuvro_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NUVRO_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} nuvro_gtest_main Threads::Threads)
  set(envs "NUVRO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
           "NUVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "NUVRO_BINARY_DIR=${CMAKE_BINARY_DIR}"
           "QT_QPA_PLATFORM=offscreen" ${ARG_ENV})
  if(NUVRO_SANITIZE STREQUAL "thread")
    list(APPEND envs "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
  elseif(NUVRO_SANITIZE STREQUAL "address")
    list(APPEND envs "ASAN_OPTIONS=detect_leaks=1" "UBSAN_OPTIONS=print_stacktrace=1")
  endif()
  # gtest_discover_tests passes PROPERTIES on as one flat list, which splits an ENVIRONMENT
  # of several entries; the environment is set by running each test through env instead.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${envs}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # The same flattening would split several labels, so they are set by a file that CTest
  # reads after the discovered tests.
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_file}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

# nuvro_bench(<name> SOURCES ... LIBS ...): a Google Benchmark executable in bench/.
function(nuvro_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NUVRO_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
