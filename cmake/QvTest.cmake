# qv_add_test(<name> SOURCES ... LIBS ... [THREADS])
# One GoogleTest executable per call; THREADS labels the tests that start threads so
# that CI can run exactly those again under ThreadSanitizer.
function(qv_add_test name)
  cmake_parse_arguments(QT "THREADS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # gtest_discover_tests keeps a single label only, so a threaded test is labelled
  # "threads" and any other test by its executable's name.
  set(label ${name})
  if(QT_THREADS)
    set(label threads)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
