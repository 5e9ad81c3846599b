# Cross build for arm64 (aarch64) Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) and Debian's arm64 Firebird client beside the
# machine's own (dpkg --add-architecture arm64; scripts/deps.sh --arch arm64
# installs both):
#
#   scripts/build.sh build-arm64 --arch arm64
#
# which is
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DVEXAL_HOST_BUILD=<a native build of this tree>
#
# The build's own generator and the catalogue form of the declarations
# (which the engine records) come from the native build: neither depends on
# the processor, and neither could run here. The headers are the machine's
# (firebird-dev, the same for every processor); the libraries the arm64
# ones in /usr/lib/aarch64-linux-gnu, and libib_util.so from the folder
# VEXAL_ARM64_LIBS (scripts/deps.sh unpacks Debian's libib-util:arm64 there:
# it cannot be installed beside the machine's own).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(VEXAL_DEB_ARCH arm64)
if(NOT DEFINED FB_ROOT AND NOT DEFINED ENV{FB_ROOT})
  set(FB_ROOT /usr/lib/aarch64-linux-gnu/firebird/3.0)
endif()
if(NOT DEFINED VEXAL_ARM64_LIBS)
  set(VEXAL_ARM64_LIBS /var/cache/vexal/arm64/usr/lib/aarch64-linux-gnu)
endif()
set(VEXAL_CROSS_LIBS ${VEXAL_ARM64_LIBS})
