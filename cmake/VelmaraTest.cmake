# velmara_test(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest program, registered test by test with CTest. Every test gets
# the label of its layer; tests labelled "tsan" also run in the
# thread-sanitizer build.
function(velmara_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main velmara_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}"
               ENVIRONMENT "VELMARA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # QT_QPA_PLATFORM=offscreen comes from the test presets: a second
  # ENVIRONMENT entry would be split off by the test discovery.
  target_compile_definitions(${name} PRIVATE VELMARA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
