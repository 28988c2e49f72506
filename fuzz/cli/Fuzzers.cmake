velmara_fuzzer(fuzz_cli_records
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzCliRecords.cpp
  LIBS velmara_cli
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/records)
