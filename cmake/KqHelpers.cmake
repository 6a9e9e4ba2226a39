# Warnings as errors for our own code only; third-party headers come in as SYSTEM.
add_library(kq_warnings INTERFACE)
target_compile_options(kq_warnings INTERFACE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)

# kq_sources(<target> <dir>...): adds every .cpp/.h below the given folders to a
# target. New files are picked up at the next build without editing CMake files,
# so several people can add files to one library without touching shared lists.
function(kq_sources target)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS
         ${dir}/*.cpp ${dir}/*.h ${dir}/*.hpp)
    target_sources(${target} PRIVATE ${_src})
  endforeach()
endfunction()

# kq_add_test(<name> LABEL unit|integration|ui DIRS <folders> LIBS <targets> [GUI] [ENV k=v...]
#             [ALSO_TZ <zone>])
# One GoogleTest executable registered with CTest, discovered before it runs.
# ALSO_TZ registers the same tests a second time under another time zone
# (suffix "@<zone>"), since local-time rules only show their faults away from UTC.
function(kq_add_test name)
  cmake_parse_arguments(T "GUI" "LABEL;TIMEOUT;ALSO_TZ" "DIRS;LIBS;ENV;SOURCES" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  kq_sources(${name} ${T_DIRS})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE kq_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE kq_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} kq_warnings)
  # gtest_discover_tests flattens list-valued properties, so the environment is
  # handed to the test main as --kq-env=NAME=VALUE arguments, which it applies
  # before anything reads it.
  set(_args "--kq-env=TZ=UTC")
  set(_args_tz "--kq-env=TZ=${T_ALSO_TZ}")
  foreach(e IN LISTS T_ENV)
    list(APPEND _args "--kq-env=${e}")
    list(APPEND _args_tz "--kq-env=${e}")
  endforeach()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    EXTRA_ARGS ${_args}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_ALSO_TZ)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_SUFFIX "@${T_ALSO_TZ}"
      EXTRA_ARGS ${_args_tz}
      PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# kq_run_alone(<test target> <regex>): the discovered tests of the target whose names
# match run with nothing beside them. For checks of audio processed in real time,
# which a suite busy on every core can make late; nothing else belongs here.
function(kq_run_alone target pattern)
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_run_alone.cmake)
  file(WRITE ${_file} "foreach(t IN LISTS ${target}_TESTS)
  if(t MATCHES [==[${pattern}]==])
    set_tests_properties(\"\${t}\" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
endfunction()
