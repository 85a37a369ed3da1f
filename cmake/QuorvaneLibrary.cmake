# quorvane_library(name ROOT root DIR dir [PUBLIC libs...] [PRIVATE libs...]): one
# static library of the .cpp files in root/dir (an interface library when there are
# none). Its headers are reachable only as "dir/File.h" through an include root of
# its own in the build tree (symbolic links to the sources, one per header), so a
# file can include only the folders of the libraries it links: a wrong include fails
# to build. PUBLIC libraries are those the library's own headers include.
function(quorvane_library name)
  cmake_parse_arguments(ARG "" "ROOT;DIR" "PUBLIC;PRIVATE" ${ARGN})
  set(include_root "${PROJECT_BINARY_DIR}/include/${name}")
  file(REMOVE_RECURSE "${include_root}")
  file(MAKE_DIRECTORY "${include_root}/${ARG_DIR}")
  file(GLOB headers CONFIGURE_DEPENDS "${ARG_ROOT}/${ARG_DIR}/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(file_name "${header}" NAME)
    file(CREATE_LINK "${header}" "${include_root}/${ARG_DIR}/${file_name}" SYMBOLIC)
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS "${ARG_ROOT}/${ARG_DIR}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${include_root}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    if(ARG_PRIVATE)
      message(FATAL_ERROR "${name} has no sources to link ${ARG_PRIVATE} privately")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${include_root}")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()
