# moc follows every #include it can resolve, and AUTOMOC gives it the compiler's own
# include folders too: for a test source it then reads some 700 headers (the C++
# library's among them) where about 300 suffice, several seconds per source. No class
# moc writes code for is declared there, and moc skips an include it cannot find, so
# a moc that is not given those folders writes the same code in a fraction of the
# time. quorvane_moc_without_system_includes() points every target below the top
# folder that uses AUTOMOC at a small wrapper that leaves them out.
function(quorvane_moc_without_system_includes)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  if(NOT moc)
    get_target_property(configurations Qt6::moc IMPORTED_CONFIGURATIONS)
    list(GET configurations 0 configuration)
    get_target_property(moc Qt6::moc IMPORTED_LOCATION_${configuration})
  endif()
  set(cases "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND cases "    '-I${dir}') ;;\n")
  endforeach()
  set(wrapper "${PROJECT_BINARY_DIR}/moc-without-system-includes")
  file(CONFIGURE OUTPUT "${wrapper}.in" @ONLY CONTENT [=[#!/bin/sh
# Written by cmake/QuorvaneMoc.cmake: moc without the compiler's own include folders.
for arg; do
  shift
  case $arg in
@cases@    *) set -- "$@" "$arg" ;;
  esac
done
exec '@moc@' "$@"
]=])
  file(COPY_FILE "${wrapper}.in" "${wrapper}" ONLY_IF_DIFFERENT)
  file(CHMOD "${wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)

  set(folders "${PROJECT_SOURCE_DIR}")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE "${wrapper}")
      endif()
    endforeach()
    get_property(children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
  endwhile()
endfunction()
