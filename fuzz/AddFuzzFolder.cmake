# Included after the top-level project() by run-short.sh when the top-level
# CMakeLists.txt does not add the fuzz folder itself: declares the fuzz
# targets once every layer has been defined.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/fuzz/Fuzzers.cmake)
