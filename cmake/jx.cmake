# Helpers that let each folder declare its target in one line. Sources are
# picked up by glob (CONFIGURE_DEPENDS), so adding a file needs no edit here.

# jx_library(<target> NAME <name> [DEPS <libs...>] [PRIVATE_DEPS <libs...>]
#            [SOURCES_FROM <folders...>])
# A library of every .cpp/.c in the calling folder (and in the SOURCES_FROM
# subfolders), static or, with BUILD_SHARED_LIBS, shared; position-
# independent either way. Its headers are reached as "jx/<name>/..." through
# an include root of its own (build/include/<name>), where jx/<name> links to
# the calling folder; installed, they are include/jx/<name>/. The alias
# jx::<name> is the name other projects use, here and once installed.
function(jx_library target)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;PRIVATE_DEPS;SOURCES_FROM" ${ARGN})
  if(NOT ARG_NAME)
    message(FATAL_ERROR "jx_library(${target}) needs a NAME")
  endif()
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(sub ${ARG_SOURCES_FROM})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})

  set(root ${PROJECT_BINARY_DIR}/include/${ARG_NAME})
  file(MAKE_DIRECTORY ${root}/jx)
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/jx/${ARG_NAME} SYMBOLIC)

  add_library(${target} ${srcs})
  set_target_properties(${target} PROPERTIES
      POSITION_INDEPENDENT_CODE ON
      EXPORT_NAME ${ARG_NAME}
      OUTPUT_NAME jx${ARG_NAME}
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(${target} PUBLIC
      $<BUILD_INTERFACE:${root}>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  # Position-independent code need not make calls within a library go
  # through its symbol table.
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  add_library(jx::${ARG_NAME} ALIAS ${target})

  set_property(GLOBAL APPEND PROPERTY JX_LIBRARIES ${target})
  set_property(TARGET ${target} PROPERTY JX_HEADER_DIR ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# jx_require(<library> <what> <found>...)
# Whether the library about to be declared has what it needs: a list of
# pairs, a name to tell and a variable or target that must be set or exist.
# Sets JX_HAVE_ALL in the caller's scope. When something is missing, a build
# that needs every library (programs, tests, benchmarks) stops; a build of
# the libraries alone leaves this one out, and says so.
function(jx_require library)
  set(missing)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args what found)
    if(NOT (TARGET ${found} OR ${found}))
      list(APPEND missing ${what})
    endif()
  endwhile()
  if(missing)
    list(JOIN missing ", " missing_text)
    if(JX_NEED_ALL)
      message(FATAL_ERROR "jx: the ${library} library needs ${missing_text} (scripts/setup installs them)")
    endif()
    message(STATUS "jx: the ${library} library and those above it are left out: ${missing_text} not found")
    set(JX_HAVE_ALL OFF PARENT_SCOPE)
  else()
    set(JX_HAVE_ALL ON PARENT_SCOPE)
  endif()
endfunction()

# jx_test_folder(<name> DEPS <libs...>)
# One GoogleTest executable of every *_test.cpp in the calling folder.
function(jx_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE
      JX_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      JX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES TIMEOUT 600)
endfunction()

# jx_bench_folder(<name> DEPS <libs...>)
# One Google Benchmark executable of every .cpp in the calling folder.
function(jx_bench_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(bench_${name} ${srcs})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(bench_${name} PRIVATE
      JX_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      JX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
