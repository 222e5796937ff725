# cb_add_test(<name> LABEL unit|integration|gui SOURCES ... [LIBS ...] [ENV ...])
# One GoogleTest executable, registered with CTest under its label.
function(cb_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL MATCHES "^(unit|integration|gui)$")
    message(FATAL_ERROR "cb_add_test(${name}): LABEL must be unit, integration or gui")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CB_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    CB_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CB_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
  set(env
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(T_LABEL STREQUAL "gui")
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${env};${T_ENV}" TIMEOUT 900)
endfunction()
