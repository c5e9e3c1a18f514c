# Adds every direct subfolder of the current folder that has a CMakeLists.txt,
# so a new module only needs its own CMakeLists.txt.
function(larkbay_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# larkbay_add_test(NAME n SOURCES ... [LIBS ...] [LABELS unit|integration|ui] [WM] [CLIPBOARD]
#                  [TIMEOUT s])
# One CTest test per executable. WM: the test needs a window manager and runs on the
# display of the `wm_display` fixture (Xvfb with openbox), not the plain Xvfb display.
# Every other test runs on a private Xvfb display of its own (own_display.sh), so tests
# beside it cannot take its clipboard or its menus' pointer and keyboard grab.
# CLIPBOARD: the test sets and reads the clipboard or opens native menus; such tests also run
# one at a time, which keeps what else they share on the machine (the session bus, the
# desktop's handler lists) to one user at a time.
function(larkbay_add_test)
  cmake_parse_arguments(T "WM;CLIPBOARD" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE test_support ${T_LIBS})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_WM)
    add_test(NAME ${T_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/wm_display.sh run ${CMAKE_BINARY_DIR}/wm_display $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED wm_display RESOURCE_LOCK wm_display)
  else()
    add_test(NAME ${T_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/own_display.sh $<TARGET_FILE:${T_NAME}>)
    if(T_CLIPBOARD)
      set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK display_clipboard)
    endif()
  endif()
  set(env "LARKBAY_BIN_DIR=${CMAKE_BINARY_DIR}/bin;LARKBAY_SOURCE_DIR=${PROJECT_SOURCE_DIR};GSETTINGS_BACKEND=memory;NO_AT_BRIDGE=1")
  # Set per test, so a plain `ctest` run checks as strictly as CI: undefined behaviour stops
  # the test, and only the UI tests go without the leak checker.
  list(APPEND env "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if("ui" IN_LIST T_LABELS)
    # GTK keeps caches for the life of the process that the leak checker would report.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1")
  else()
    list(APPEND env "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# larkbay_add_bench(NAME n SOURCES ... [LIBS ...])
function(larkbay_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS})
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
