# Common compile settings for every Findlark target.

set(FINDLARK_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  # Designated initializers that leave members to their default initializers are
  # the point of those defaults, not an oversight.
  -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports overlapping copies and out-of-bounds accesses inside the standard
  # library's string and vector code in optimised builds that cannot happen (GCC
  # bugs 105651, 107852); the sanitizer builds check the real thing.
  list(APPEND FINDLARK_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

if(FINDLARK_SANITIZE)
  string(REPLACE ";" "," _findlark_sanitize "${FINDLARK_SANITIZE}")
  add_compile_options(-fsanitize=${_findlark_sanitize} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_findlark_sanitize})
endif()

# findlark_defaults(<target>): warnings (as errors when FINDLARK_WERROR is on).
function(findlark_defaults target)
  target_compile_options(${target} PRIVATE ${FINDLARK_WARNINGS})
  if(FINDLARK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# findlark_test(<name> SOURCES ... LIBS ... [LABELS ...]): a GoogleTest program run by CTest.
function(findlark_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  findlark_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
