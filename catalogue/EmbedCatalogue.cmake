# cmake -DOUTPUT=<file.cpp> -DINPUTS=<a.json|b.json|...> -P EmbedCatalogue.cmake
# Writes the catalogue's section texts, in the order given, as raw string
# literals of the table catalogue::kSectionTexts (see src/CatalogueTexts.h).
string(REPLACE "|" ";" inputs "${INPUTS}")
list(LENGTH inputs count)
set(body "// Generated from catalogue by EmbedCatalogue.cmake; edit the .json files instead.\n")
string(APPEND body "#include \"CatalogueTexts.h\"\n\nnamespace catalogue {\n\n")
string(APPEND body "const char* const kSectionTexts[${count}] = {\n")
foreach(input IN LISTS inputs)
  file(READ "${input}" text)
  string(FIND "${text}" ")catalogue\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} contains the literal's closing mark )catalogue\"")
  endif()
  string(APPEND body "    R\"catalogue(${text})catalogue\",\n")
endforeach()
string(APPEND body "};\n\n}  // namespace catalogue\n")
# Rewrite only on change, so an unchanged catalogue does not rebuild.
file(WRITE "${OUTPUT}.new" "${body}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
