# Build helpers shared by every folder.

set(VARN_QT_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::PrintSupport)

# The build's cost. Unity builds: each library's and test program's files
# are compiled a few at a time, as one unit (most of a file's time is the
# Qt, standard and GoogleTest headers it includes, which a unit reads once).
# Precompiled headers: those headers (cmake/pch/) are compiled once for the
# libraries and once for the programs, and every unit starts from them.
# Both change nothing of what is built; -DVARN_UNITY=OFF -DVARN_PCH=OFF build
# file by file, as a check that every file includes what it uses.
#
# A unit is a handful of files that share one scope, so their file-local
# names (an anonymous namespace, a static function) must differ: each file
# goes into a unit none of whose files defines a name it defines or sees
# declared by a header of the tree, nor sees declared a name it defines
# (varn_file_scope_names, varn_included_names). What that cannot see (a using-directive of one
# file meeting a name of the next) is an error of the unit's compile; such a
# file goes into VARN_UNITY_APART (paths from the top of the tree) and is
# compiled alone.
# Files whose paths begin with one of VARN_UNITY_TOGETHER share a unit of
# their own: the files of the CUPS client all compile its session's header.
set(VARN_UNITY_TOGETHER runtime/sys/cups)
option(VARN_UNITY "Compile the files of a target a few at a time, as one unit" ON)
option(VARN_PCH "Precompile the Qt, standard and GoogleTest headers" ON)
# How long one test may run before ctest ends it as hung (seconds): the
# sanitizer trees, built unoptimised and checking every access, take longer.
set(VARN_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run before it is ended as hung")
set(VARN_UNITY_FILES 8 CACHE STRING "About how many files a unit of a unity build holds")
set(VARN_UNITY_APART
  runtime/sql/pgwatcher.cpp   # its seconds() meets a using-directive of std::chrono
)

if(VARN_PCH)
  # The holders of the two precompiled headers: one for the libraries
  # (position-independent code), one for the programs (position-independent
  # executables); the compiler takes a header only under the flags it was
  # made with.
  add_library(varn_pch_lib OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/holder.cpp)
  target_include_directories(varn_pch_lib PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(varn_pch_lib PRIVATE ${VARN_QT_LIBS} PkgConfig::SODIUM PkgConfig::SQLITE3 PkgConfig::LIBPQ)
  target_precompile_headers(varn_pch_lib PRIVATE "<cmake/pch/common.h>")
  if(VARN_TESTS)
    # (not Qt's test library: its definitions name each folder's build
    # directory, and the header is taken only where they are the same)
    add_executable(varn_pch_exe EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/pch/holder_main.cpp)
    target_include_directories(varn_pch_exe PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(varn_pch_exe PRIVATE ${VARN_QT_LIBS} GTest::gtest GTest::gmock PkgConfig::SODIUM PkgConfig::SQLITE3 PkgConfig::LIBPQ)
    target_precompile_headers(varn_pch_exe PRIVATE "<cmake/pch/tests.h>")
  endif()
endif()

# The names a source file defines at the top of its scope (its lines that
# start in the first column: this tree indents nothing inside a namespace),
# as far as a unit of a unity build would see them collide.
function(varn_file_scope_names out file)
  file(STRINGS ${file} lines REGEX "^(template <[^>]*> |\\[\\[[a-z_]+\\]\\] )?([A-Za-z_][A-Za-z0-9_:<>,]*[ *&]+)+[A-Za-z_][A-Za-z0-9_]*( *[({;=[]|$)|^(template <[^>]*> |\\[\\[[a-z_]+\\]\\] )?(struct|class|enum|enum class|union|using|namespace) [A-Za-z_][A-Za-z0-9_]*")
  # the declarations only (a function's, a class's ahead of its definition),
  # which two headers may both hold
  file(STRINGS ${file} declared REGEX "^([A-Za-z_][A-Za-z0-9_:<>,]*[ *&]+)+[A-Za-z_][A-Za-z0-9_]*\\(.*\\)( const)?;$|^(struct|class) [A-Za-z_][A-Za-z0-9_]*;$")
  set(names)
  set(defined)
  foreach(l ${lines})
    set(nm)
    string(REGEX REPLACE "^(template <[^>]*>|\\[\\[[a-z_]+\\]\\]) " "" l "${l}")
    if(l MATCHES "^(struct|class|enum class|enum|union) ([A-Za-z_][A-Za-z0-9_]*)")
      set(nm ${CMAKE_MATCH_2})
    elseif(l MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) *=")
      set(nm ${CMAKE_MATCH_1})
    elseif(l MATCHES "^(namespace|using) ")
    elseif(l MATCHES "^(return|delete|else|case|goto|throw) ")
    elseif(l MATCHES "[ *&]([A-Za-z_][A-Za-z0-9_]*) *([({;=[]|$)")
      set(nm ${CMAKE_MATCH_1})
    endif()
    if(nm)
      list(APPEND names ${nm})
      if(NOT l IN_LIST declared)
        list(APPEND defined ${nm})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(REMOVE_DUPLICATES defined)
  set(${out} ${names} PARENT_SCOPE)
  set(${out}_defined ${defined} PARENT_SCOPE)
endfunction()

# The names the project's headers that `file` includes declare, and the
# headers they include in turn (each header read once a configure); and in
# ${out}_from those they define, each as "name|header".
function(varn_included_names out file)
  file(STRINGS ${file} incs REGEX "^#include \"[^\"]+\"")
  set(names)
  set(from)
  foreach(i ${incs})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" h "${i}")
    set(path ${CMAKE_SOURCE_DIR}/${h})
    if(NOT EXISTS ${path})
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${h}" key)
    get_property(known GLOBAL PROPERTY VARN_HEADER_NAMES_${key} SET)
    if(NOT known)
      set_property(GLOBAL PROPERTY VARN_HEADER_NAMES_${key} "")
      set_property(GLOBAL PROPERTY VARN_HEADER_FROM_${key} "")
      varn_file_scope_names(own ${path})
      list(TRANSFORM own_defined APPEND "|${key}")
      varn_included_names(below ${path})
      set(all ${own} ${below})
      set(allFrom ${own_defined} ${below_from})
      list(REMOVE_DUPLICATES all)
      list(REMOVE_DUPLICATES allFrom)
      set_property(GLOBAL PROPERTY VARN_HEADER_NAMES_${key} "${all}")
      set_property(GLOBAL PROPERTY VARN_HEADER_FROM_${key} "${allFrom}")
    endif()
    get_property(hn GLOBAL PROPERTY VARN_HEADER_NAMES_${key})
    get_property(hf GLOBAL PROPERTY VARN_HEADER_FROM_${key})
    list(APPEND names ${hn})
    list(APPEND from ${hf})
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(REMOVE_DUPLICATES from)
  set(${out} ${names} PARENT_SCOPE)
  set(${out}_from ${from} PARENT_SCOPE)
endfunction()

# Unity build and precompiled header for one target: KIND is "library",
# "program" (a test program) or "bench" (a benchmark: it does not link
# GoogleTest, whose definitions the programs' header was made under, so it
# is built without a precompiled header).
function(varn_fast_build target kind)
  if(VARN_PCH)
    if(kind STREQUAL "library")
      target_precompile_headers(${target} REUSE_FROM varn_pch_lib)
    elseif(kind STREQUAL "program" AND TARGET varn_pch_exe)
      target_precompile_headers(${target} REUSE_FROM varn_pch_exe)
    endif()
  endif()
  if(NOT VARN_UNITY)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(mine)
  foreach(f ${srcs})
    if(f MATCHES "\\.cpp$" AND NOT f MATCHES "^\\$<")
      list(APPEND mine ${f})
    endif()
  endforeach()
  list(LENGTH mine n)
  if(n LESS 2)
    return()
  endif()
  # Each file goes into the first unit that has room and defines none of
  # the names the file defines at the top of its scope (file-local
  # functions, variables, classes, aliases: what would collide), else into
  # a new unit: a file added later finds a unit it fits.
  set(units 0)
  foreach(f ${mine})
    get_filename_component(abs ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(FIND "${abs}" "${CMAKE_BINARY_DIR}/" generated)
    if(generated EQUAL 0)
      continue()   # (made by the build: compiled alone)
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    if(rel IN_LIST VARN_UNITY_APART)
      set_source_files_properties(${abs} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    set(together)
    foreach(prefix ${VARN_UNITY_TOGETHER})
      string(FIND "${rel}" "${prefix}" at)
      if(at EQUAL 0)
        string(MAKE_C_IDENTIFIER "${prefix}" together)
      endif()
    endforeach()
    if(together)
      set_source_files_properties(${abs} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${together}")
      continue()
    endif()
    varn_file_scope_names(names ${abs})
    varn_included_names(seen ${abs})
    set(seenFrom ${seen_from})
    set(chosen -1)
    set(u 0)
    while(u LESS units)
      list(LENGTH unit_${u}_files count)
      if(count LESS VARN_UNITY_FILES)
        # a name of its own that another file of the unit defines or sees
        # declared, or a name it sees declared that another file defines
        set(clash OFF)
        foreach(nm ${names})
          if(nm IN_LIST unit_${u}_names OR nm IN_LIST unit_${u}_seen)
            set(clash ON)
            break()
          endif()
        endforeach()
        if(NOT clash)
          foreach(nm ${seen})
            if(nm IN_LIST unit_${u}_names)
              set(clash ON)
              break()
            endif()
          endforeach()
        endif()
        # (and a name two headers define, each seen by one file)
        if(NOT clash)
          foreach(pair ${seenFrom})
            string(REGEX REPLACE "\\|.*" "" nm "${pair}")
            if(nm IN_LIST unit_${u}_defs AND NOT pair IN_LIST unit_${u}_seenFrom)
              set(clash ON)
              break()
            endif()
          endforeach()
        endif()
        if(NOT clash)
          set(chosen ${u})
          break()
        endif()
      endif()
      math(EXPR u "${u} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${units})
      math(EXPR units "${units} + 1")
      set(unit_${chosen}_files)
      set(unit_${chosen}_names)
      set(unit_${chosen}_seen)
      set(unit_${chosen}_seenFrom)
      set(unit_${chosen}_defs)
    endif()
    list(APPEND unit_${chosen}_files ${rel})
    list(APPEND unit_${chosen}_names ${names})
    list(APPEND unit_${chosen}_seen ${seen})
    list(APPEND unit_${chosen}_seenFrom ${seenFrom})
    foreach(pair ${seenFrom})
      string(REGEX REPLACE "\\|.*" "" nm "${pair}")
      list(APPEND unit_${chosen}_defs ${nm})
    endforeach()
    set_source_files_properties(${abs} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${chosen}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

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

# Tests that mostly wait -- on the PostgreSQL server (every test run on it),
# on a bound (a server stopped, lost or failing, a lock, a statement's
# time), on the printing server and its jobs -- rather than compute: they
# run beside the others, more of them at once than there are cores
# (scripts/test, scripts/sanitize). A regular expression on ctest's names.
set(VARN_WAITING_TESTS
  "PostgreSQL|Postgres|Engines/.*Server|Stopped|Lost|Crashed|Failing|SchoolServer|LockWait|StatementTimeout|Maintenance(Server|Bounds|Killed|Network|Cancel|Road|SilentFirstAddress)|PgWatcher|Print|Cups|Printer|LpOptions|OfficeLoad")
# ... but not those that make a PostgreSQL cluster of their own: initdb and
# the server's start compute, and many clusters started at once would meet
# over ports and memory.
set(VARN_OWN_SERVER_TESTS
  "OwnServerTest|StoppedServerTest|StoppedServerDbTest|MaintenanceFreeze|MaintenanceStop|Failover|SaveMarks|SaveOtherServer|ConnectRefusedByTheServer")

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
  varn_fast_build(${name} program)
  # (listing a sanitized program's tests on a busy machine can take longer
  # than the default five seconds; the label names the program, so that a
  # run of some programs only picks them: ctest -L '^vrt_dw_tests$')
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT ${VARN_TEST_TIMEOUT} LABELS ${name})
  # Tests that mostly wait get the label "waits" too; the others, when the
  # run says how many slots a test that computes takes
  # (VARN_TEST_CPU_SLOTS, scripts/test), take that many of ctest's -j.
  set(f ${CMAKE_CURRENT_BINARY_DIR}/${name}_waits.cmake)
  file(WRITE ${f}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  if(t MATCHES [==[${VARN_WAITING_TESTS}]==] AND NOT t MATCHES [==[${VARN_OWN_SERVER_TESTS}]==])\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${name};waits\")\n"
    "  elseif(\"\$ENV{VARN_TEST_CPU_SLOTS}\" MATCHES [[^[1-9][0-9]*$]])\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES PROCESSORS \$ENV{VARN_TEST_CPU_SLOTS})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${f})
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
