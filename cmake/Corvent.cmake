# Shared helpers for the layer and test folders.

find_package(GTest REQUIRED)
include(GoogleTest)

# corvent_add_gtest(NAME name SOURCES ... LIBS ... [RUN_SERIAL])
# A GoogleTest executable run headless (offscreen Qt platform), discovered at
# test time so that building never has to start a GUI binary. RUN_SERIAL: a
# test that loads the machine on purpose runs with no other test beside it.
function(corvent_add_gtest)
  cmake_parse_arguments(T "RUN_SERIAL" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} corvent_test_main GTest::gtest)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVENT_TEST=1"
      TIMEOUT ${T_TIMEOUT}
      RUN_SERIAL ${T_RUN_SERIAL})
endfunction()
