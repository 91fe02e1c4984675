# Build helpers shared by every folder.

set(VARN_QT_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::PrintSupport)

# Sources of one folder: every .cpp except tests (*_test.cpp), fuzz targets
# (*_fuzz.cpp) and the shared test main.
function(varn_sources out dir recurse)
  if(recurse)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  else()
    file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  set(keep)
  foreach(f ${all})
    if(NOT f MATCHES "_test\\.cpp$" AND NOT f MATCHES "_fuzz\\.cpp$" AND NOT f MATCHES "gtest_main\\.cpp$")
      list(APPEND keep ${f})
    endif()
  endforeach()
  set(${out} ${keep} PARENT_SCOPE)
endfunction()

function(varn_tests out dir recurse)
  if(recurse)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  else()
    file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  endif()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# One test program: sources, then LIBS to link. Each test case becomes one
# CTest entry, run headless.
function(varn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VARN_TESTS OR NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vrt_testmain ${T_LIBS} GTest::gtest GTest::gmock ${VARN_QT_LIBS} PkgConfig::SODIUM PkgConfig::SQLITE3 PkgConfig::LIBPQ)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # (listing a sanitized program's tests on a busy machine can take longer
  # than the default five seconds; the label names the program, so that a
  # run of some programs only picks them: ctest -L '^vrt_dw_tests$')
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()

# Tests of the test program `program` whose names match `regex` run with no
# other test beside them: they stop, for a while, a server that every test
# of the run shares. (The names are known only once ctest lists the
# program's tests, so the mark is set then, after the program's own list.)
function(varn_run_alone program regex)
  if(NOT VARN_TESTS)
    return()
  endif()
  set(f ${CMAKE_CURRENT_BINARY_DIR}/${program}_alone.cmake)
  file(WRITE ${f}
    "foreach(t IN LISTS ${program}_TESTS)\n"
    "  if(t MATCHES [==[${regex}]==])\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES RUN_SERIAL TRUE)\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${f})
endfunction()

# A subsystem folder of kestrum or lunvex: its sources go into the library,
# its tests into one program that links the library and the shell.
set_property(GLOBAL PROPERTY VARN_LIBRARY_TESTS "")
function(varn_subsystem lib)
  varn_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR} OFF)
  if(srcs)
    target_sources(${lib} PRIVATE ${srcs})
  endif()
  varn_tests(tests ${CMAKE_CURRENT_SOURCE_DIR} OFF)
  if(tests)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    # one entry per program: the files joined by "|", since a plain list
    # would be split into one entry per file
    list(JOIN tests "|" joined)
    set_property(GLOBAL APPEND PROPERTY VARN_LIBRARY_TESTS "${folder}_tests|${joined}")
  endif()
endfunction()

# Test programs of kestrum and lunvex are made once both libraries exist.
function(varn_finish_library_tests)
  get_property(entries GLOBAL PROPERTY VARN_LIBRARY_TESTS)
  foreach(e ${entries})
    string(REPLACE "|" ";" parts "${e}")
    list(POP_FRONT parts name)
    varn_add_test(${name} SOURCES ${parts} LIBS varn_shell kestrum lunvex vsession vrt)
  endforeach()
endfunction()

# DataWindow definitions and pictures become Qt resources of a library.
function(varn_add_resources lib)
  file(GLOB dws CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/datawindows/*.srd)
  if(dws)
    qt_add_resources(${lib} "varn_datawindows" PREFIX "/datawindows" BASE ${CMAKE_SOURCE_DIR}/datawindows FILES ${dws})
  endif()
  file(GLOB imgs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/images/*)
  if(imgs)
    qt_add_resources(${lib} "varn_images" PREFIX "/images" BASE ${CMAKE_SOURCE_DIR}/images FILES ${imgs})
  endif()
endfunction()
