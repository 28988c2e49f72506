# velmara_test(<name> SOURCES ... LIBS ... [LABELS ...] [LOCK <resource>])
# One GoogleTest program, registered test by test with CTest. Every test gets
# the label of its layer; tests labelled "tsan" also run in the
# thread-sanitizer build.
function(velmara_test name)
  cmake_parse_arguments(T "" "LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  # Tests that share a resource (a folder, say) never run at the same time.
  set(lock_property)
  if(T_LOCK)
    set(lock_property RESOURCE_LOCK ${T_LOCK})
  endif()
  # The test discovery splits any list it is given, so the labels are joined
  # into one ("port-tsan"); ctest -L matches a label by regular expression,
  # so -L port and -L tsan both select such a test.
  string(REPLACE ";" "-" labels "${T_LABELS}")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main velmara_warnings)
  # The backend folder too: a test reaches the backend's test hooks
  # (SettingsStore_p.h) without naming the backend.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}
                                             ${PROJECT_SOURCE_DIR}/platform/${VELMARA_PLATFORM_BACKEND})
  if(CMAKE_CROSSCOMPILING)
    # Each program run once through the emulator (Wine), whole: asking it
    # for its test list first would start Wine once more per program.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" ${lock_property})
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${labels}" ${lock_property})
  endif()
  # Tests find committed fixtures under the source folder, also when their
  # program is run by hand.
  target_compile_definitions(${name} PRIVATE VELMARA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
