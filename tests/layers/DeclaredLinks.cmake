# cmake -DMANIFEST=<build>/include-layers.cmake -P DeclaredLinks.cmake: the links the
# program's own libraries declare keep the layers' shape that no include can show.
cmake_minimum_required(VERSION 3.25)

macro(quorvane_layer name root dir)
  cmake_parse_arguments(layer "PROGRAM" "" "PUBLIC;PRIVATE" ${ARGN})
  set(dir_${name} "${dir}")
  if(layer_PROGRAM)
    set(program_dir "${dir}")
  endif()
  set(links_${name} ${layer_PUBLIC} ${layer_PRIVATE})
endmacro()
macro(quorvane_layer_rule kind from to)
endmacro()
include("${MANIFEST}")

set(errors "")
# The design library only paints: Qt Widgets and nothing else.
if(NOT links_QuorvaneDesign STREQUAL "Qt6::Widgets")
  list(JOIN links_QuorvaneDesign " " shown)
  list(APPEND errors "QuorvaneDesign links ${shown}: it may link Qt6::Widgets alone")
endif()
# The settings model and what a clip shows are no widget libraries, and draw nothing.
foreach(library IN ITEMS QuorvanePreferences QuorvaneDisplay)
  foreach(link IN ITEMS Qt6::Widgets QuorvaneDesign)
    if(link IN_LIST links_${library})
      list(APPEND errors "${library} links ${link}: the model below the windows links no widgets")
    endif()
  endforeach()
endforeach()
# The program's own files are checked as a library's are.
if(NOT program_dir STREQUAL "app")
  list(APPEND errors "The program's folder app/ is not in the include check")
endif()
# The preview is handed what it shows, the settings' choices among it.
if(QuorvanePreferences IN_LIST links_QuorvanePreview)
  list(APPEND errors "QuorvanePreview links QuorvanePreferences: hand the preview the values instead")
endif()
# The Linux implementations stand apart from the seam interfaces they implement.
if(dir_QuorvaneLinux MATCHES "^platform(/|$)")
  list(APPEND errors "QuorvaneLinux lives in ${dir_QuorvaneLinux}, inside the seams' folder")
endif()

if(errors)
  list(JOIN errors "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "Declared links keep the layers")
