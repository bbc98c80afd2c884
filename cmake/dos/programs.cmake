# The DOS build: the runtime and host layer, and each program as a .EXE in
# bin/, the test programs in tests/bin/ (ELF and raw image in elf/).
enable_language(ASM)
# Shared code picks the DOS facts of host/platform.h with this.
add_compile_definitions(HALYARD_DOS)

# The shared libraries' sources, as the POSIX build lists them.
halyard_sources_in(dos_host_api host ${HOST_API_SOURCES})
halyard_sources_in(dos_binding_core binding ${BINDING_CORE_SOURCES})
halyard_sources_in(dos_binding_macro binding ${BINDING_MACRO_SOURCES})
halyard_sources_in(dos_keys keys ${KEYS_SOURCES})
halyard_sources_in(dos_keystow keystow ${KEYSTOW_SOURCES})
halyard_sources_in(dos_keyplay keyplay ${KEYPLAY_SOURCES})
halyard_sources_in(dos_pbkconv pbkconv ${PBKCONV_SOURCES})
halyard_sources_in(dos_aptconv aptconv ${APTCONV_SOURCES})
halyard_sources_in(dos_isolder isolder ${ISOLDER_SOURCES})
halyard_sources_in(dos_halyard_core halyard ${HALYARD_CORE_SOURCES})
halyard_sources_in(dos_halyard_machine halyard/machine ${HALYARD_MACHINE_SOURCES})

# The start-up code apart from the rest, which HALYARD's resident image,
# entered by its own init, links without it.
add_library(dos_start OBJECT host/dos/start.S)
add_library(dos_runtime OBJECT host/dos/critical_error.S host/dos/runtime.cpp host/dos/dos.cpp
                               host/dos/xms.cpp
                               host/dos/dos_host.cpp ${dos_host_api})
target_include_directories(dos_runtime PUBLIC ${PROJECT_SOURCE_DIR})

# halyard_dos_program_in(DIR TARGET EXE_NAME SOURCES...): builds DIR/EXE_NAME.EXE.
function(halyard_dos_program_in dir target exe)
  add_executable(${target} ${ARGN} $<TARGET_OBJECTS:dos_start> $<TARGET_OBJECTS:dos_runtime>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES SUFFIX ".elf" RUNTIME_OUTPUT_DIRECTORY
                                                           ${CMAKE_BINARY_DIR}/elf)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                                                ${PROJECT_SOURCE_DIR}/cmake/dos/dos.ld)
  set(image ${CMAKE_BINARY_DIR}/elf/${exe}.bin)
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${image}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/dos/mz-wrap.sh ${CMAKE_NM} $<TARGET_FILE:${target}>
            ${image} ${dir}/${exe}.EXE
    VERBATIM)
endfunction()

# The programs a DOS user gets, and the test programs kept apart from them.
function(halyard_dos_program target exe)
  halyard_dos_program_in(${CMAKE_BINARY_DIR}/bin ${target} ${exe} ${ARGN})
endfunction()
function(halyard_dos_test_program target exe)
  halyard_dos_program_in(${CMAKE_BINARY_DIR}/tests/bin ${target} ${exe} ${ARGN})
endfunction()

halyard_dos_test_program(dos_probe PROBE tests/dos/probe/probe.cpp)
# What DOS keeps (its file table, its memory blocks), for the resident's tests.
halyard_dos_test_program(dos_dosinfo DOSINFO tests/dos/dosinfo/dosinfo.cpp)

# APTCONV and ISOLDER from the POSIX programs' sources.
halyard_dos_program(dos_aptconv APTCONV aptconv/dos_main.cpp ${dos_aptconv})
halyard_dos_program(dos_isolder ISOLDER isolder/dos_main.cpp ${dos_isolder})

# The binding on real memory: the signature scan through far reads, the
# service gate in assembly; the macro set apart, for the macro programs.
add_library(dos_binding OBJECT ${dos_binding_core} binding/dos/dos_link.cpp binding/dos/gate.cpp
                               binding/dos/gate.S)
target_include_directories(dos_binding PUBLIC ${PROJECT_SOURCE_DIR})
add_library(dos_binding_macro OBJECT ${dos_binding_macro})
target_include_directories(dos_binding_macro PUBLIC ${PROJECT_SOURCE_DIR})
add_library(dos_keys OBJECT ${dos_keys})
target_include_directories(dos_keys PUBLIC ${PROJECT_SOURCE_DIR})

# KEYSTOW, KEYPLAY and PBKCONV from the POSIX programs' sources.
halyard_dos_program(
  dos_keystow KEYSTOW keystow/dos_main.cpp ${dos_keystow} $<TARGET_OBJECTS:dos_keys>
  $<TARGET_OBJECTS:dos_binding> $<TARGET_OBJECTS:dos_binding_macro>)
halyard_dos_program(dos_keyplay KEYPLAY keyplay/dos_main.cpp ${dos_keyplay}
                    $<TARGET_OBJECTS:dos_binding> $<TARGET_OBJECTS:dos_binding_macro>)
halyard_dos_program(dos_pbkconv PBKCONV pbkconv/dos_main.cpp ${dos_pbkconv}
                    $<TARGET_OBJECTS:dos_binding>)

# The binding's discovery and gate on real memory, for the DOSBox tests.
halyard_dos_test_program(dos_bindtest BINDTEST tests/dos/bindtest/bindtest.cpp
                    tests/dos/bindtest/dispatchers.S $<TARGET_OBJECTS:dos_binding>)

# HALYARD.EXE, the stand-in resident: two links. The resident image (the
# resident core behind a DOS entry, and the load) travels in HALYARD.EXE
# after the transient's load image (the options, the views, the loader),
# which DOS alone loads: any HALYARD command then needs only the transient's
# memory. In the image, the functions the resident reaches come first in
# its code, up to halyard_resident_end, so that it keeps them alone: the
# ordering comes from a link of the resident's part by itself.
add_library(dos_halyard_common OBJECT
  halyard/dos/far_memory.cpp
  halyard/dos/logs.cpp
  halyard/dos/views.cpp
  ${dos_halyard_core}
  ${dos_keys})
target_include_directories(dos_halyard_common PUBLIC ${PROJECT_SOURCE_DIR})
add_library(dos_halyard_objects OBJECT
  halyard/dos/entry.S
  halyard/dos/stay.S
  halyard/dos/image_start.S
  halyard/dos/resident.cpp
  halyard/dos/dos_files.cpp
  halyard/dos/keyboard.S
  halyard/dos/keyboard.cpp
  halyard/dos/terminal.cpp
  ${dos_halyard_machine})
target_include_directories(dos_halyard_objects PUBLIC ${PROJECT_SOURCE_DIR})
# The loader's files compile smaller with a little more inlining than -Oz
# does (their helpers are called once or twice).
set_source_files_properties(halyard/dos/main.cpp halyard/dos/options.cpp halyard/dos/resident.cpp
                            halyard/dos/transient.cpp
                            PROPERTIES COMPILE_OPTIONS "-mllvm;-inline-threshold=40")
set(halyard_order ${CMAKE_BINARY_DIR}/elf/HALYARD.order)
add_custom_command(
  OUTPUT ${halyard_order}
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/dos/resident-order.sh ${HALYARD_DOS_LLD} ${CMAKE_NM}
          ${PROJECT_SOURCE_DIR}/cmake/dos/roots.ld ${halyard_order}
          $<TARGET_OBJECTS:dos_halyard_objects> $<TARGET_OBJECTS:dos_halyard_common>
          $<TARGET_OBJECTS:dos_runtime>
  DEPENDS $<TARGET_OBJECTS:dos_halyard_objects> $<TARGET_OBJECTS:dos_halyard_common>
          $<TARGET_OBJECTS:dos_runtime> ${PROJECT_SOURCE_DIR}/cmake/dos/roots.ld
          ${PROJECT_SOURCE_DIR}/cmake/dos/resident-order.sh
  COMMAND_EXPAND_LISTS VERBATIM)
add_custom_target(dos_halyard_order DEPENDS ${halyard_order})

# The resident image: entered at its init, without the start-up code.
add_executable(dos_halyard_image $<TARGET_OBJECTS:dos_halyard_objects>
                                 $<TARGET_OBJECTS:dos_halyard_common> $<TARGET_OBJECTS:dos_runtime>)
set_target_properties(dos_halyard_image PROPERTIES SUFFIX ".elf" RUNTIME_OUTPUT_DIRECTORY
                                                               ${CMAKE_BINARY_DIR}/elf)
add_dependencies(dos_halyard_image dos_halyard_order)
target_link_options(dos_halyard_image PRIVATE -Wl,-e,halyard_image_init
                    -Wl,--symbol-ordering-file=${halyard_order} -Wl,--no-warn-symbol-ordering)
set_property(TARGET dos_halyard_image APPEND PROPERTY LINK_DEPENDS
                                                      ${PROJECT_SOURCE_DIR}/cmake/dos/dos.ld ${halyard_order})
set(halyard_image ${CMAKE_BINARY_DIR}/elf/HALYARD-image.bin)
add_custom_command(
  TARGET dos_halyard_image POST_BUILD
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/dos/check-resident.sh ${CMAKE_NM}
          $<TARGET_FILE:dos_halyard_image> ${halyard_order}
  COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:dos_halyard_image> ${halyard_image}
  VERBATIM)

# The transient, in elf/transient/, and HALYARD.EXE: it with the image after it.
halyard_dos_program_in(
  ${CMAKE_BINARY_DIR}/elf/transient dos_halyard HALYARD halyard/dos/main.cpp
  halyard/dos/options.cpp halyard/dos/transient.cpp halyard/dos/command_call.S
  $<TARGET_OBJECTS:dos_halyard_common>)
add_dependencies(dos_halyard dos_halyard_image)
set_property(TARGET dos_halyard APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:dos_halyard_image>
                                                ${PROJECT_SOURCE_DIR}/cmake/dos/carry-image.sh)
add_custom_command(
  TARGET dos_halyard POST_BUILD
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/dos/carry-image.sh ${CMAKE_NM}
          $<TARGET_FILE:dos_halyard_image> ${halyard_image} ${CMAKE_BINARY_DIR}/elf/transient/HALYARD.EXE
          ${CMAKE_BINARY_DIR}/bin/HALYARD.EXE
  VERBATIM)

# Every build ends with the programs' sizes and the memory each keeps.
add_custom_target(
  dos_sizes ALL
  COMMAND sh -c "cat ${CMAKE_BINARY_DIR}/elf/*.size"
  VERBATIM)
add_dependencies(dos_sizes dos_probe dos_dosinfo dos_aptconv dos_isolder)
add_dependencies(dos_sizes dos_keystow dos_keyplay dos_pbkconv dos_bindtest)

add_dependencies(dos_sizes dos_halyard)

# RAWCALL.EXE: raw calls of the resident for its DOSBox tests.
halyard_dos_test_program(dos_rawcall RAWCALL tests/dos/client/client.cpp tests/dos/client/raw_call.S)
add_dependencies(dos_sizes dos_rawcall)

# CALLTIME.EXE: the cost of one service call beside a bare far call and
# DOS's own read, for scripts/bench-dos-resident.sh.
halyard_dos_test_program(dos_calltime CALLTIME bench/dos/calltime.cpp bench/dos/stub.S
                         tests/dos/client/raw_call.S)
add_dependencies(dos_sizes dos_calltime)

# KEYLOG.EXE: reads the keyboard through int 16h for the macro machine's tests.
halyard_dos_test_program(dos_keylog KEYLOG tests/dos/keylog/keylog.cpp)
add_dependencies(dos_sizes dos_keylog)
