# One executable per test class.
#   lendora_add_test(tst_name SOURCES a.cpp ... LIBS lib...)
# Database suites run twice, once per engine:
#   lendora_add_db_test(tst_name SOURCES ... LIBS ...)
# registers "tst_name:sqlite" and "tst_name:postgres"; the second needs the throwaway server that
# test.sh starts (LENDORA_TEST_PG_* in the environment) and fails, not skips, without it.
# Every suite carries labels so a part of the tests can be run alone (`ctest -L gui`):
#   unit         no database; db: a database suite (with sqlite or postgres for its engine);
#   gui          links a window library or Qt Widgets; reliability: the suites under
#   tests/reliability (several desks, soaks, crashes).
set(LENDORA_TEST_ENV "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8" "QT_LOGGING_RULES=qt.multimedia*=false")

function(_lendora_test_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
    target_compile_definitions(${name} PRIVATE LENDORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
    lendora_target_warnings(${name})
endfunction()

# The labels of a suite from what it links and where it lives (see above); `kind` is unit or db.
function(_lendora_test_labels out kind)
    set(labels ${kind})
    foreach(lib IN LISTS ARGN)
        if(lib MATCHES "_ui$" OR lib STREQUAL "Qt6::Widgets")
            list(APPEND labels gui)
            break()
        endif()
    endforeach()
    if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/reliability")
        list(APPEND labels reliability)
    endif()
    set(${out} ${labels} PARENT_SCOPE)
endfunction()

function(lendora_add_test name)
    _lendora_test_executable(${name} ${ARGN})
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    _lendora_test_labels(labels unit ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${LENDORA_TEST_ENV}" TIMEOUT 300
        LABELS "${labels}")
endfunction()

function(lendora_add_db_test name)
    _lendora_test_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE lendora_testsupport)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    _lendora_test_labels(labels db ${ARG_LIBS})
    add_test(NAME ${name}:sqlite COMMAND ${name})
    set_tests_properties(${name}:sqlite PROPERTIES
        ENVIRONMENT "${LENDORA_TEST_ENV};LENDORA_TEST_ENGINE=sqlite" TIMEOUT 600 LABELS "${labels};sqlite")
    add_test(NAME ${name}:postgres COMMAND ${name})
    set_tests_properties(${name}:postgres PROPERTIES
        ENVIRONMENT "${LENDORA_TEST_ENV};LENDORA_TEST_ENGINE=postgres" TIMEOUT 600 LABELS "${labels};postgres")
endfunction()

# libFuzzer targets, built only with -DLENDORA_FUZZ=ON and clang (scripts/fuzz.sh does both):
#   lendora_add_fuzzer(fuzz_name SOURCES ... LIBS ...)
# The whole build then carries -fsanitize=fuzzer-no-link (set at the root); the fuzzer gets the driver.
function(lendora_add_fuzzer name)
    if(NOT LENDORA_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY LENDORA_FUZZERS ${name})
endfunction()
