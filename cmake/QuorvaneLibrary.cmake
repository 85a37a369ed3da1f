# quorvane_library(name ROOT root DIR dir [PUBLIC libs...] [PRIVATE libs...]): one
# static library of the .cpp files in root/dir (an interface library when there are
# none). Its headers are reachable only as "dir/File.h" through an include root of
# its own in the build tree (symbolic links to the sources, one per header), so a
# file can include only the folders of the libraries it links: a wrong include fails
# to build. PUBLIC libraries are those the library's own headers include; PRIVATE
# ones only its sources use. A private header (File_p.h) stays beside its sources,
# out of the include root, and is included as "File_p.h" by them alone.
# Every library is also entered in the include-layer check (quorvane_include_check).
set(quorvane_check_script "${CMAKE_CURRENT_LIST_DIR}/CheckIncludeLayers.cmake")
# The include root of `name` (out: its path), with a link to each header of root/dir
# but the private ones; `headers` and `sources` are set to the folder's files.
macro(quorvane_include_root out name root dir)
  set(${out} "${PROJECT_BINARY_DIR}/include/${name}")
  file(REMOVE_RECURSE "${${out}}")
  file(MAKE_DIRECTORY "${${out}}/${dir}")
  file(GLOB headers CONFIGURE_DEPENDS "${root}/${dir}/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(file_name "${header}" NAME)
    if(NOT file_name MATCHES "_p\\.h$")
      file(CREATE_LINK "${header}" "${${out}}/${dir}/${file_name}" SYMBOLIC)
    endif()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS "${root}/${dir}/*.cpp")
endmacro()

function(quorvane_library name)
  cmake_parse_arguments(ARG "" "ROOT;DIR" "PUBLIC;PRIVATE" ${ARGN})
  quorvane_include_root(include_root ${name} "${ARG_ROOT}" "${ARG_DIR}")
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

  string(REPLACE ";" "," public "${ARG_PUBLIC}")
  string(REPLACE ";" "," private "${ARG_PRIVATE}")
  set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYER_LIBRARIES "LIBRARY|${name}|${ARG_ROOT}|${ARG_DIR}|${public}|${private}")
  set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYER_FILES ${headers} ${sources})
endfunction()

# quorvane_program(name ROOT root DIR dir [PRIVATE libs...]): the program of the .cpp
# files in root/dir. Its headers are reachable as "dir/File.h" through an include root
# of its own, as a library's are, and its files are checked as a library's are: it
# includes only what it links. A rule for every folder does not hold for it, as it is
# what puts the libraries together (it alone picks the Linux implementations).
function(quorvane_program name)
  cmake_parse_arguments(ARG "" "ROOT;DIR" "PRIVATE" ${ARGN})
  quorvane_include_root(include_root ${name} "${ARG_ROOT}" "${ARG_DIR}")
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${include_root}")
  target_link_libraries(${name} PRIVATE ${ARG_PRIVATE})
  string(REPLACE ";" "," private "${ARG_PRIVATE}")
  set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYER_LIBRARIES "PROGRAM|${name}|${ARG_ROOT}|${ARG_DIR}||${private}")
  set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYER_FILES ${headers} ${sources})
endfunction()

# quorvane_never_include(dir... TO dir): a rule of the layers that must never break:
# no file in the folders before TO includes a header of the folder TO (or, when TO
# ends in .h, a header that matches it: storage/*Repository.h). PENDING marks
# a rule that the code still breaks (reported, not yet failing the build).
function(quorvane_never_include)
  cmake_parse_arguments(ARG "PENDING" "TO" "" ${ARGN})
  foreach(from IN LISTS ARG_UNPARSED_ARGUMENTS)
    set(kind rule)
    if(ARG_PENDING)
      set(kind pending)
    endif()
    set_property(GLOBAL APPEND PROPERTY QUORVANE_LAYER_RULES "${kind}|${from}|${ARG_TO}")
  endforeach()
endfunction()

# Writes what the libraries declared to a manifest and adds the target that checks
# every #include of their files against it (cmake/CheckIncludeLayers.cmake), part of
# every build: an include (quoted or in angle brackets) of a library not linked, a
# header including a library linked only privately, a public link to a library that
# none of the headers includes, a private link to one that no file includes, a
# relative include that leaves the library's folder, a private header included from
# another folder, a circle of links, or a broken rule fails the build. Every library
# waits for the check, so a build of one target alone runs it too (once: it scans the
# whole tree in about a second).
function(quorvane_include_check)
  get_property(libraries GLOBAL PROPERTY QUORVANE_LAYER_LIBRARIES)
  get_property(rules GLOBAL PROPERTY QUORVANE_LAYER_RULES)
  get_property(files GLOBAL PROPERTY QUORVANE_LAYER_FILES)
  set(manifest "${PROJECT_BINARY_DIR}/include-layers.cmake")
  set(text "")
  foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 kind)
    list(GET fields 1 name)
    list(GET fields 2 root)
    list(GET fields 3 dir)
    list(GET fields 4 public)
    list(GET fields 5 private)
    string(REPLACE "," " " public "${public}")
    string(REPLACE "," " " private "${private}")
    set(program "")
    if(kind STREQUAL "PROGRAM")
      set(program " PROGRAM")
    endif()
    string(APPEND text "quorvane_layer(${name} \"${root}\" \"${dir}\"${program} PUBLIC ${public} PRIVATE ${private})\n")
  endforeach()
  foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" fields "${rule}")
    list(GET fields 0 kind)
    list(GET fields 1 from)
    list(GET fields 2 to)
    string(APPEND text "quorvane_layer_rule(${kind} \"${from}\" \"${to}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT "${manifest}" CONTENT "${text}")
  set(stamp "${PROJECT_BINARY_DIR}/include-layers.checked")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -DMANIFEST=${manifest} -P "${quorvane_check_script}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${files} "${manifest}" "${quorvane_check_script}"
    COMMENT "Checking the include layers" VERBATIM)
  add_custom_target(quorvane_include_layers ALL DEPENDS "${stamp}")
  foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 1 name)
    add_dependencies(${name} quorvane_include_layers)
  endforeach()
endfunction()
