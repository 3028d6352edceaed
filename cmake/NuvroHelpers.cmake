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

# nuvro_include_root(<target> <PUBLIC|INTERFACE> <folder or header>...)
# Gives <target> an include root of its own, build/include/<target>, that holds links to the
# given headers and the headers of the given folders (paths from the repository top; sub-folders with a
# CMakeLists.txt of their own belong to another target and are left out). Includes stay
# written from the top ("framework/runtime/ZRThread.h"), but a header resolves only through
# the roots of the target itself and of the libraries it links, so including a header of a
# library that is not linked fails to compile. The links are made again at every configure;
# a header added or removed re-runs the configure through the globs.
function(nuvro_include_root target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(folder IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      # A single header that the target's own headers are built from.
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder})
        message(FATAL_ERROR "${target}: no header or folder ${folder}")
      endif()
      set(headers ${folder})
    else()
      file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
        ${PROJECT_SOURCE_DIR}/${folder}/*.h)
      file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
        ${PROJECT_SOURCE_DIR}/${folder}/*/CMakeLists.txt)
      foreach(list_file IN LISTS own_lists)
        get_filename_component(own_dir ${list_file} DIRECTORY)
        list(FILTER headers EXCLUDE REGEX "^${own_dir}/")
      endforeach()
    endif()
    foreach(header IN LISTS headers)
      get_filename_component(header_dir ${root}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${header_dir})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  file(MAKE_DIRECTORY ${root})
  target_include_directories(${target} ${scope} ${root})
endfunction()

# nuvro_library(<target> [SOURCES ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [EXCLUDE ...])
# Builds the .cpp files of the calling folder (not its sub-folders that have their own
# CMakeLists.txt) into a static library that exports the headers of its folder only
# (nuvro_include_root).
function(nuvro_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${target} STATIC ${srcs} ${ARG_SOURCES})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  nuvro_include_root(${target} PUBLIC ${folder})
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

# nuvro_check_links(): called once at the end of the top list. A name of the build's own
# libraries (nuvro_*, framix*) that some target links but no target defines would otherwise
# reach the linker as a plain -l flag; this makes it fail the configure instead.
function(nuvro_check_links)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(missing)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      set(links)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(own ${target} LINK_LIBRARIES)
        if(own)
          list(APPEND links ${own})
        endif()
      endif()
      get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
      if(iface)
        list(APPEND links ${iface})
      endif()
      foreach(lib IN LISTS links)
        if(lib MATCHES "^(nuvro|framix)" AND NOT TARGET ${lib})
          list(APPEND missing "${target} -> ${lib}")
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "Links to libraries that no folder defines:\n  ${text}")
  endif()
endfunction()
