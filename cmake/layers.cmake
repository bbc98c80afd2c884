# Each library shows its users the headers of its own folder and nothing
# else, so that code can include only what it links: a layering fault is a
# build error. The folder appears under build/include/<view>/, linked to the
# sources.
function(halyard_export_folder target folder)
  set(view ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${view}/${folder})
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${view})
endfunction()

# The same for a few headers of a folder only.
function(halyard_export_headers target view_name folder)
  set(view ${CMAKE_BINARY_DIR}/include/${view_name})
  file(MAKE_DIRECTORY ${view}/${folder})
  foreach(header ${ARGN})
    if(NOT EXISTS ${view}/${folder}/${header})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${view}/${folder}/${header}
           SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${view})
endfunction()
