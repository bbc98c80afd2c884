# Code that the DOS build shares is kept freestanding: every source that a
# library registers here is also compiled, compile only, as 16-bit
# freestanding code by the `freestanding_check` target.
find_program(HALYARD_CLANGXX NAMES clang++ clang++-14)

set(HALYARD_FREESTANDING_FLAGS -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions
                               -fno-rtti -fno-threadsafe-statics -fno-stack-protector -nostdinc++)
if(HALYARD_CLANGXX)
  include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)
  halyard_host_cxx_headers(${HALYARD_CLANGXX} _halyard_borrowed_headers)
  foreach(dir ${_halyard_borrowed_headers})
    list(APPEND HALYARD_FREESTANDING_FLAGS -isystem ${dir})
  endforeach()
endif()
list(APPEND HALYARD_FREESTANDING_FLAGS -isystem ${PROJECT_SOURCE_DIR}/cmake/freestanding
     -I${PROJECT_SOURCE_DIR} -Wall -Wextra -Werror)

# freestanding_sources(file...): files relative to the calling directory.
function(freestanding_sources)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY HALYARD_FREESTANDING_SOURCES ${path})
  endforeach()
endfunction()

function(add_freestanding_check)
  if(NOT HALYARD_CLANGXX)
    message(STATUS "clang++ not found: the freestanding check is skipped")
    return()
  endif()
  get_property(sources GLOBAL PROPERTY HALYARD_FREESTANDING_SOURCES)
  set(objects)
  foreach(path ${sources})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    set(object ${CMAKE_BINARY_DIR}/freestanding/${relative}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
      COMMAND ${HALYARD_CLANGXX} ${HALYARD_FREESTANDING_FLAGS} -c ${path} -o ${object}
      DEPENDS ${path}
      IMPLICIT_DEPENDS CXX ${path}
      COMMENT "Freestanding ${relative}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_target(freestanding_check DEPENDS ${objects})
endfunction()
