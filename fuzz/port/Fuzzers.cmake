velmara_fuzzer(fuzz_response_parsers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzResponseParsers.cpp
  LIBS velmara_settings velmara_port
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds)
