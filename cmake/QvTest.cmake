# qv_add_test(<name> SOURCES ... LIBS ... [THREADS])
# One GoogleTest executable per call; THREADS labels the tests that start threads so
# that CI can run exactly those again under ThreadSanitizer.
function(qv_add_test name)
  cmake_parse_arguments(QT "THREADS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels ${name})
  if(QT_THREADS)
    list(APPEND labels threads)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
endfunction()
