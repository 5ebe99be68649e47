# qv_add_test(<name> SOURCES ... LIBS ... [THREADS] [LOCK <resource>] [LABEL <label>])
# One GoogleTest executable per call; THREADS labels the tests that start threads so
# that CI can run exactly those again under ThreadSanitizer. LOCK keeps the tests that
# share a resource (such as files beside the executable) from running at the same time.
# LABEL names a kind of test of its own (such as "processes", for tests that start and
# kill other processes).
function(qv_add_test name)
  cmake_parse_arguments(QT "THREADS" "LOCK;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # gtest_discover_tests keeps a single label only, so a threaded test is labelled
  # "threads" and any other test by its executable's name.
  set(label ${name})
  if(QT_THREADS)
    set(label threads)
  elseif(QT_LABEL)
    set(label ${QT_LABEL})
  endif()
  set(lock)
  if(QT_LOCK)
    set(lock RESOURCE_LOCK ${QT_LOCK})
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} ${lock} DISCOVERY_TIMEOUT 60)
endfunction()
