# Builds a reproc source release (a .tar.gz as published upstream) and
# installs it into a prefix, at configure time: find_package needs the
# installed package before any target of ours exists. An install made from
# the same tarball with the same settings is kept, so a re-configure costs
# nothing.
#
#   install_reproc_release(TARBALL <file> PREFIX <dir> SHARED <bool>)

# One step of the build; a failed one removes the work directory and says
# what the step printed.
function(_reproc_release_step work description)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "reproc release: ${description} failed (${result}):\n${output}")
  endif()
endfunction()

# The one top-level directory a release unpacks into.
function(_reproc_release_source_dir work out_var)
  file(GLOB entries LIST_DIRECTORIES true "${work}/unpacked/*")
  list(LENGTH entries count)
  if(NOT count EQUAL 1 OR NOT EXISTS "${entries}/CMakeLists.txt")
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "reproc release: expected one source directory in the tarball")
  endif()
  set(${out_var} "${entries}" PARENT_SCOPE)
endfunction()

function(install_reproc_release)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARBALL;PREFIX;SHARED" "")
  if(NOT EXISTS "${ARG_TARBALL}")
    message(FATAL_ERROR "reproc release: no tarball at ${ARG_TARBALL}"
      " (the upstream release reproc-14.2.5.tar.gz of reproc 14.2.5; name yours with"
      " -DREPROC_RELEASE_TARBALL=FILE)")
  endif()
  if(ARG_SHARED)
    set(shared ON)
  else()
    set(shared OFF)
  endif()
  file(SHA256 "${ARG_TARBALL}" checksum)
  set(stamp_text "${checksum} shared=${shared} cc=${CMAKE_C_COMPILER}")
  set(stamp "${ARG_PREFIX}/installed-from.txt")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" installed)
    if(installed STREQUAL stamp_text)
      return()
    endif()
  endif()

  get_filename_component(name "${ARG_TARBALL}" NAME)
  message(STATUS "Building ${name} (shared: ${shared}) into ${ARG_PREFIX}")
  set(work "${ARG_PREFIX}-work")
  file(REMOVE_RECURSE "${work}" "${ARG_PREFIX}")
  file(MAKE_DIRECTORY "${work}/unpacked")
  _reproc_release_step("${work}" "unpacking"
    ${CMAKE_COMMAND} -E chdir "${work}/unpacked" ${CMAKE_COMMAND} -E tar xzf "${ARG_TARBALL}")
  _reproc_release_source_dir("${work}" source)
  _reproc_release_step("${work}" "configuring"
    ${CMAKE_COMMAND} -S "${source}" -B "${work}/build" -G "${CMAKE_GENERATOR}"
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
      -DCMAKE_INSTALL_PREFIX=${ARG_PREFIX}
      -DCMAKE_INSTALL_LIBDIR=lib
      -DCMAKE_POSITION_INDEPENDENT_CODE=ON
      -DBUILD_SHARED_LIBS=${shared}
      -DREPROC_TEST=OFF -DREPROC_EXAMPLES=OFF -DREPROC++=OFF)
  _reproc_release_step("${work}" "building" ${CMAKE_COMMAND} --build "${work}/build")
  _reproc_release_step("${work}" "installing" ${CMAKE_COMMAND} --install "${work}/build")
  file(REMOVE_RECURSE "${work}")
  file(WRITE "${stamp}" "${stamp_text}")
endfunction()
