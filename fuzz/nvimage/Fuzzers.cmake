velmara_fuzzer(fuzz_picture_loader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzPictureLoader.cpp
  LIBS velmara_nvimage
  SEEDS ${PROJECT_SOURCE_DIR}/tests/nvimage/fixtures ${PROJECT_SOURCE_DIR}/tests/nvimage/fixtures/damaged)
velmara_fuzzer(fuzz_picture_scaled
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzPictureScaled.cpp
  LIBS velmara_nvimage
  SEEDS ${PROJECT_SOURCE_DIR}/tests/nvimage/fixtures ${PROJECT_SOURCE_DIR}/tests/nvimage/fixtures/damaged)
velmara_fuzzer(fuzz_nv_key_code_reply
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzNvKeyCodeReply.cpp
  LIBS velmara_nvimage
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/seeds/key_code_reply)
