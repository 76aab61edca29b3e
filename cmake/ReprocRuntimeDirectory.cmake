# Where the dynamic loader has to look for the reproc that reproc::reproc
# stands for: the directory of an installed shared reproc, or nothing when
# reproc is linked statically (ours always is).
#
#   reproc_runtime_directory(<out_var>)

function(reproc_runtime_directory out_var)
  set(${out_var} "" PARENT_SCOPE)
  set(target reproc::reproc)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported OR NOT type STREQUAL "SHARED_LIBRARY")
    return()
  endif()
  get_target_property(location ${target} IMPORTED_LOCATION)
  if(NOT location)
    get_target_property(configurations ${target} IMPORTED_CONFIGURATIONS)
    list(GET configurations 0 configuration)
    get_target_property(location ${target} IMPORTED_LOCATION_${configuration})
  endif()
  get_filename_component(directory "${location}" DIRECTORY)
  set(${out_var} "${directory}" PARENT_SCOPE)
endfunction()
