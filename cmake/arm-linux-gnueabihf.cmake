# Cross-compiles for 32-bit ARM Linux (armhf: ARMv7-A, hard-float ABI) with
# Debian's cross compiler (package g++-arm-linux-gnueabihf).
#
#   cmake -S . -B build/arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake \
#         -DMORVEK_STATIC=ON -DCMAKE_BUILD_TYPE=Release
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(MORVEK_ARM_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${MORVEK_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MORVEK_ARM_TRIPLE}-g++)
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")

# Libraries and headers come from the ARM sysroot only, programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MORVEK_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The build runs its KPK generator, and ctest the test programs, through the
# emulator. -L lets it find the dynamic loader and libraries of a dynamically
# linked build; a static build needs nothing from it.
find_program(MORVEK_QEMU_ARM qemu-arm)
if(NOT MORVEK_QEMU_ARM)
  message(FATAL_ERROR "qemu-arm not found (Debian package qemu-user): the ARM build runs its "
                      "bitbase generator under it")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVEK_QEMU_ARM} -L /usr/${MORVEK_ARM_TRIPLE})
