# The library headers that 16-bit code borrows from this machine's 64-bit
# C++ installation: the directories that the compiler searches for 64-bit
# C++ and not for -m16 without the C++ library. Asked of the compiler, so
# that no version or triple is written here.
function(halyard_host_cxx_headers compiler out_var)
  set(searched)
  foreach(flags "-xc++" "-xc++;-m16;-march=i386;-nostdinc++")
    execute_process(
      COMMAND ${compiler} ${flags} -E -v -
      INPUT_FILE /dev/null
      OUTPUT_QUIET
      ERROR_VARIABLE report
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${compiler} does not say where it finds its headers:\n${report}")
    endif()
    string(REGEX MATCH "#include <...> search starts here:\n(.*)\nEnd of search list" _ "${report}")
    string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
    set(dirs)
    foreach(line ${lines})
      string(STRIP "${line}" dir)
      file(REAL_PATH "${dir}" dir)
      list(APPEND dirs "${dir}")
    endforeach()
    list(APPEND searched "${dirs}")
    list(LENGTH dirs count)
    list(APPEND counts ${count})
  endforeach()
  # The first search list, less what the second holds.
  list(GET counts 0 wide_count)
  list(SUBLIST searched 0 ${wide_count} wide)
  list(SUBLIST searched ${wide_count} -1 narrow)
  set(borrowed)
  foreach(dir ${wide})
    if(NOT dir IN_LIST narrow)
      list(APPEND borrowed "${dir}")
    endif()
  endforeach()
  if(NOT borrowed)
    message(FATAL_ERROR "${compiler} finds no C++ library headers: install g++")
  endif()
  set(${out_var} "${borrowed}" PARENT_SCOPE)
endfunction()
