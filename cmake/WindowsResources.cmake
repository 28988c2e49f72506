# The version resource (maker, product, version, description) and the program
# icon of a Windows program or library; nothing when the target is not
# Windows. Included once from the top-level CMakeLists.txt (the resource
# compiler is enabled at file scope), then one call per target:
#   velmara_windows_resources(velmara-cli "Velmara printer settings from the command line")
if(WIN32)
  enable_language(RC)
endif()
set(VELMARA_WINDOWS_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows)

function(velmara_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  set(VELMARA_RC_NAME ${target})
  set(VELMARA_RC_DESCRIPTION "${description}")
  if(type STREQUAL "EXECUTABLE")
    set(VELMARA_RC_FILE ${target}.exe)
    set(VELMARA_RC_FILETYPE 0x1L)  # an application
    get_filename_component(icon "${VELMARA_WINDOWS_RESOURCE_DIR}/velmara.ico" ABSOLUTE)
    set(VELMARA_RC_ICON "1 ICON \"${icon}\"")
  else()
    set(VELMARA_RC_FILE ${target}.dll)
    set(VELMARA_RC_FILETYPE 0x2L)  # a library
    set(VELMARA_RC_ICON "")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${VELMARA_WINDOWS_RESOURCE_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${VELMARA_WINDOWS_RESOURCE_DIR}/velmara.ico")
endfunction()
