# How an end-to-end folder is built; see tests/e2e_support/e2e_driver.h for the driver/test pair.
#
#   volmera_e2e_test(e2e_<name> DRIVER <name>_driver.cpp TESTS <name>_e2e_test.cpp)
#
# makes, below the calling folder's build folder:
# - install/volmera_app, the real program, with install/data/app.so: the real app plus the
#   DRIVER sources, which define volmera::e2e::drive() (the steps a user takes);
# - the test executable `name`_tests of the TESTS sources, linked with gtest_main, whose cases
#   run in the private test environment as ctest tests "<name>.<suite>.<case>" with a long time
#   limit. They start the program through volmera::e2e::ProgramRun (e2e_program.h).
# Screenshots go to <build>/screenshots. Extra libraries: target_link_libraries on
# `name`_program_app (the driver side) or `name`_tests (the test side).
set(VOLMERA_E2E_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})

function(volmera_e2e_test name)
  cmake_parse_arguments(arg "" "" "DRIVER;TESTS" ${ARGN})
  set(install_dir ${CMAKE_CURRENT_BINARY_DIR}/install)
  set(screenshots ${CMAKE_BINARY_DIR}/screenshots)
  file(MAKE_DIRECTORY ${screenshots})
  volmera_e2e_program(${name}_program ${install_dir}
                      SOURCES ${VOLMERA_E2E_SUPPORT_DIR}/driver_module.cpp ${arg_DRIVER})
  target_link_libraries(${name}_program_app PRIVATE volmera_e2e_driver)

  add_executable(${name}_tests ${arg_TESTS})
  target_link_libraries(${name}_tests PRIVATE volmera_e2e_program_run volmera_app_core GTest::gtest_main)
  add_dependencies(${name}_tests ${name}_program)
  target_compile_definitions(${name}_tests PRIVATE
                             VOLMERA_E2E_PROGRAM="${install_dir}/volmera_app"
                             VOLMERA_SCREENSHOTS_DIR="${screenshots}")
  volmera_add_gtests(${name}_tests PREFIX ${name} ENV DBUS_SESSION_BUS_ADDRESS=)
  # ctest runs each case in a process of its own, and each starts the program, whose pictures
  # go under the same names: the cases of one folder take turns, so that none reads a picture
  # another run is writing or has just removed.
  get_property(tests DIRECTORY PROPERTY TESTS)
  set_tests_properties(${tests} PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${name}_screenshots)
endfunction()
