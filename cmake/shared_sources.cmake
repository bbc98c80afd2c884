# The sources that the POSIX and the DOS builds both compile, by library,
# relative to the library's folder: each folder's CMakeLists builds its
# list for POSIX and has it checked freestanding; cmake/dos/programs.cmake
# builds the same lists for DOS.
set(HOST_API_SOURCES console.cpp)
set(BINDING_CORE_SOURCES binding.cpp block.cpp core_services.cpp)
set(BINDING_MACRO_SOURCES macro_services.cpp)
set(KEYS_SOURCES sink.cpp key_codes.cpp key_names.cpp body_encoder.cpp body_writer.cpp
                 macro_text.cpp)
set(KEYSTOW_SOURCES source_text.cpp token_reader.cpp statement_compiler.cpp macro_file.cpp
                    keystow.cpp)
set(KEYPLAY_SOURCES keyplay.cpp)
set(PBKCONV_SOURCES converter.cpp entries.cpp index_order.cpp file_writer.cpp pbkconv.cpp)
set(APTCONV_SOURCES weekly.cpp aptconv.cpp)
set(ISOLDER_SOURCES isolder.cpp)
set(HALYARD_CORE_SOURCES core/core.cpp core/file_services.cpp core/store_services.cpp
                         core/macro_store.cpp core/views.cpp core/options.cpp)
set(HALYARD_MACHINE_SOURCES machine.cpp)

# halyard_sources_in(out folder files...): the files as the project's root
# names them.
function(halyard_sources_in out folder)
  set(files ${ARGN})
  list(TRANSFORM files PREPEND ${folder}/)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
