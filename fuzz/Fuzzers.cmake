# libFuzzer targets (clang only). Each folder fuzz/<layer>/ declares its
# targets in a Fuzzers.cmake with velmara_fuzzer(), included at the end of
# this file; the target
# velmara_fuzzers builds them all. run-short.sh configures a separate clang
# build and runs each target briefly.
include_guard(GLOBAL)
add_custom_target(velmara_fuzzers)

# velmara_fuzzer(<name> SOURCES ... LIBS ... [SEEDS <folder> ...])
# SEEDS name folders whose files start the target's corpus.
function(velmara_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} velmara_warnings)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(velmara_fuzzers ${name})
  file(WRITE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.seeds "${F_SEEDS}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/port/Fuzzers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/nvimage/Fuzzers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cli/Fuzzers.cmake)
