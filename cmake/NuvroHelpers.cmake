# Shared build helpers: warning and sanitizer flags, libraries from a folder's sources,
# GoogleTest executables with CTest labels, benchmarks.

# The sanitizer builds run the tests, so they also turn on the owner checks that a release
# build leaves out (framework/runtime/ZROwnerCheck.h); NUVRO_OWNER_CHECKS turns them on in
# the other builds that run the tests.
macro(nuvro_setup_flags)
  set(NUVRO_WARNINGS -Wall -Wextra)
  # Test code compiles with less optimisation and line-table debug information only: most of
  # a clean build's time is test files, and their time goes to optimising and generating code.
  # A failing test still reports file and line; the code under test keeps the build's flags.
  set(NUVRO_TEST_FLAGS -O1 -g1)
  if(NUVRO_OWNER_CHECKS AND NOT NUVRO_SANITIZE)
    add_compile_definitions(NUVRO_OWNER_CHECKS=1)
  endif()
  # Every file compiles with -pthread (some libraries' pkg-config flags add it, others not),
  # so that all share one set of predefined macros and can use the same precompiled header.
  add_compile_options(-pthread)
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

# nuvro_include_root(<target> <PUBLIC|INTERFACE> <folder or header>... [BASE <folder>])
# Gives <target> an include root of its own, build/include/<target>, that holds links to the
# given headers and the headers of the given folders (paths from the repository top; sub-folders with a
# CMakeLists.txt of their own belong to another target and are left out). Includes stay
# written from the top ("framework/runtime/ZRThread.h"), or from BASE when given (the test
# code's "peers/FakeMcu.h" is tests/peers/FakeMcu.h), but a header resolves only through
# the roots of the target itself and of the libraries it links, so including a header of a
# library that is not linked fails to compile. The links are made again at every configure;
# a header added or removed re-runs the configure through the globs.
function(nuvro_include_root target scope)
  cmake_parse_arguments(ARG "" "BASE" "" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(folder IN LISTS ARG_UNPARSED_ARGUMENTS)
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
      set(name ${header})
      if(ARG_BASE)
        string(REGEX REPLACE "^${ARG_BASE}/" "" name ${header})
      endif()
      get_filename_component(header_dir ${root}/${name} DIRECTORY)
      file(MAKE_DIRECTORY ${header_dir})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${name} SYMBOLIC)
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

# nuvro_test_library(<target> <STATIC|OBJECT> SOURCES ... [HEADERS ...]): test code that
# several tests or benchmarks share (fakes, fixtures, stages). It compiles as a test does,
# with the repository top and tests/ on its include path, and exports only the headers of its
# own folder, or the HEADERS given (file names in the folder), by their path from tests/
# ("support/TapEngine.h").
function(nuvro_test_library target type)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS" ${ARGN})
  add_library(${target} ${type} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${NUVRO_WARNINGS} ${NUVRO_TEST_FLAGS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_HEADERS)
    list(TRANSFORM ARG_HEADERS PREPEND ${folder}/)
    nuvro_include_root(${target} PUBLIC ${ARG_HEADERS} BASE tests)
  else()
    nuvro_include_root(${target} PUBLIC ${folder} BASE tests)
  endif()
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
  target_compile_options(${name} PRIVATE ${NUVRO_WARNINGS} ${NUVRO_TEST_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} nuvro_gtest_main Threads::Threads)
  nuvro_test_pch(${name} ${ARG_LIBS})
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

# nuvro_test_resource_lock(<name> <lock> [CASES <Suite.Case>...]): every case of the
# nuvro_test <name> (or only the cases named) takes the CTest resource lock <lock>, so they
# run one at a time and apart from other holders of it.
function(nuvro_test_resource_lock name lock)
  cmake_parse_arguments(ARG "" "" "CASES" ${ARGN})
  set(cases "LISTS ${name}_TESTS")
  if(ARG_CASES)
    list(JOIN ARG_CASES " " cases)
    set(cases "ITEMS ${cases}")
  endif()
  set(lock_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_lock.cmake)
  file(WRITE ${lock_file}
    "foreach(t IN ${cases})\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK ${lock})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lock_file})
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
  list(REMOVE_DUPLICATES missing)
  if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "Links to libraries that no folder defines:\n  ${text}")
  endif()
endfunction()

# Precompiled headers. Compile time goes to headers: the standard library, Qt Widgets in the
# window layers and GoogleTest in the tests. Only system headers are precompiled, never the
# tree's own, so that touching a header of ours rebuilds only the files that include it.
# One target of each kind builds the header and the others of the kind reuse it; a precompiled
# header is valid only for the same code-generation flags, so libraries (-fPIC) and test
# executables (-fPIE) have donors of their own.
set(NUVRO_PCH_STD <algorithm> <atomic> <cstdint> <cstring> <functional> <map> <memory> <mutex>
                  <string> <vector>)
set(NUVRO_PCH_QT <QApplication> <QComboBox> <QEvent> <QImage> <QLabel> <QLineEdit> <QPainter>
                 <QPointer> <QScreen> <QString> <QTimer> <QWidget>)
set(NUVRO_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# nuvro_window_pch(<target>): the Qt and standard headers for a window library. The first
# library that asks builds them; the others reuse its header.
function(nuvro_window_pch target)
  get_property(donor GLOBAL PROPERTY NUVRO_WINDOW_PCH_DONOR)
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${target} PRIVATE ${NUVRO_PCH_STD} ${NUVRO_PCH_QT})
    set_property(GLOBAL PROPERTY NUVRO_WINDOW_PCH_DONOR ${target})
  endif()
endfunction()

# Whether <target> reaches Qt Widgets through its links (the result goes to <out>).
function(nuvro_links_widgets out)
  set(todo ${ARGN})
  set(seen)
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib STREQUAL "Qt6::Widgets")
      set(found TRUE)
      break()
    endif()
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND todo ${links})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# nuvro_test_pch(<test> <libs>...): GoogleTest and the standard headers for every test, and
# Qt Widgets for a test that links them. The donors are empty executables made here.
function(nuvro_test_pch target)
  nuvro_links_widgets(widgets ${ARGN})
  if(widgets)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    set(donor nuvro_test_pch_qt)
    set(headers ${NUVRO_PCH_STD} ${NUVRO_PCH_TEST} ${NUVRO_PCH_QT})
    set(libs Qt6::Widgets)
  else()
    set(donor nuvro_test_pch)
    set(headers ${NUVRO_PCH_STD} ${NUVRO_PCH_TEST})
    set(libs)
  endif()
  if(NOT TARGET ${donor})
    set(main ${CMAKE_BINARY_DIR}/pch/${donor}.cpp)
    file(WRITE ${main} "int main() { return 0; }\n")
    add_executable(${donor} EXCLUDE_FROM_ALL ${main})
    target_compile_options(${donor} PRIVATE ${NUVRO_WARNINGS} ${NUVRO_TEST_FLAGS})
    target_link_libraries(${donor} PRIVATE nuvro_gtest_main ${libs})
    target_precompile_headers(${donor} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()
