# DOS real-mode programs from the machine's clang: 16-bit code for a 386,
# freestanding, linked by ld.lld with the project's linker script into an
# ELF that cmake/dos/mz-wrap.sh turns into a relocation-free MZ .EXE.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(HALYARD_DOS ON)

find_program(HALYARD_DOS_CLANG NAMES clang clang-14 REQUIRED)
find_program(HALYARD_DOS_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(CMAKE_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 REQUIRED)
find_program(CMAKE_NM NAMES llvm-nm llvm-nm-14 REQUIRED)
find_program(HALYARD_DOS_LLD NAMES ld.lld ld.lld-14 REQUIRED)
set(CMAKE_C_COMPILER ${HALYARD_DOS_CLANG})
set(CMAKE_CXX_COMPILER ${HALYARD_DOS_CLANGXX})
set(CMAKE_ASM_COMPILER ${HALYARD_DOS_CLANG})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The library's headers only: its 32-bit code would hang in 16-bit mode.
# cmake/freestanding supplies the one header the machine may lack.
get_filename_component(_halyard_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
include(${_halyard_root}/cmake/host_headers.cmake)
halyard_host_cxx_headers(${HALYARD_DOS_CLANGXX} _halyard_borrowed_headers)
set(_halyard_header_flags)
foreach(dir ${_halyard_borrowed_headers})
  string(APPEND _halyard_header_flags " -isystem ${dir}")
endforeach()
set(_halyard_target_flags "-m16 -march=i386")
# Three arguments in registers: smaller code; asm boundaries keep the stack (host/dos/stack_args.h).
set(CMAKE_CXX_FLAGS_INIT
    "${_halyard_target_flags} -mregparm=3 -ffreestanding -fno-exceptions -fno-rtti \
-fno-threadsafe-statics -fno-stack-protector -fno-pic -fno-asynchronous-unwind-tables -fno-unwind-tables \
-ffunction-sections -fdata-sections -Oz -nostdinc++${_halyard_header_flags} \
-isystem ${_halyard_root}/cmake/freestanding")
set(CMAKE_ASM_FLAGS_INIT "${_halyard_target_flags}")
# -Oz in every build type: the smallest code (DOS memory is the limit).
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "${_halyard_target_flags} -nostdlib -static -fuse-ld=lld -Wl,--gc-sections \
-Wl,-T,${_halyard_root}/cmake/dos/dos.ld -Wl,--no-check-sections \
-Wl,--no-dynamic-linker -Wl,-z,norelro -Wl,--build-id=none -Wno-unused-command-line-argument")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
