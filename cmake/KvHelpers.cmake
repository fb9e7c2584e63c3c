# kv_add_gtest(NAME <target> LABEL <label> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [TIMEOUT <s>])
# One gtest executable per area, registered with ctest under its label.
function(kv_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The Qt tests on the application share one set of precompiled headers, the tests without Qt
  # another.
  set(_kv_qt_main kv_test_main_qt kv_test_main_guarded)
  set(_kv_on_app kv_test_support kv_app kv_gallery)
  set(_kv_qt FALSE)
  set(_kv_app FALSE)
  foreach(lib ${T_LIBS})
    if(lib IN_LIST _kv_qt_main)
      set(_kv_qt TRUE)
    elseif(lib IN_LIST _kv_on_app)
      set(_kv_app TRUE)
    endif()
  endforeach()
  if(_kv_qt AND _kv_app)
    kv_reuse_precompiled(${T_NAME} qt_tests)
  elseif(NOT _kv_qt AND "kv_test_main_plain" IN_LIST T_LIBS)
    kv_reuse_precompiled(${T_NAME} plain_tests)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABEL}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;${T_ENV}")
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, so areas land
# without touching a shared list.
function(kv_add_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
