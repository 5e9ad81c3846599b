# The tarball's build: binaries that load on C libraries as old as glibc
# 2.17 (x86_64 and arm64) and on the libstdc++ of GCC 4.8, built on this
# machine's newer ones. (The Debian package is built for Debian's own C
# library and keeps the current versions.) scripts/tarball.sh makes such a
# build beside the normal one; scripts/glibc-floor.sh checks the result.
#   - Functions whose current version is newer than the floor are called
#     through packaging/glibc-floor/ (the linker's --wrap, see floor.h).
#   - The modules use the system's libstdc++ (the engine's process has one)
#     without C++14's sized delete (CXXABI_1.3.9).
#   - The installer's program carries its own libstdc++ (-static-libstdc++),
#     which a program exports nothing of; libgcc_s stays the system's (its
#     unwinder of now would need glibc 2.35's _dl_find_object).
option(VEXAL_GLIBC_FLOOR "Build binaries that load on glibc 2.17 and later (the tarball's build)" OFF)
if(VEXAL_GLIBC_FLOOR)
  set(VEXAL_GLIBC_WRAPPED exp log pow explicit_bzero __explicit_bzero_chk stat lstat fstat fstat64 fstatat
      pthread_once pthread_key_create __pthread_key_create pthread_key_delete pthread_getspecific pthread_setspecific
      pthread_mutex_trylock pthread_create pthread_detach pthread_join pthread_sigmask
      dlopen dlsym dlerror dlclose __libc_start_main
      getentropy arc4random __libc_single_threaded
      __isoc23_strtol __isoc23_strtoul __isoc23_strtoll __isoc23_strtoull __isoc23_sscanf)
  file(GLOB floor_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/glibc-floor/*.cpp)
  list(SORT floor_sources)
  add_library(vexal_glibc_floor STATIC ${floor_sources})
  set_target_properties(vexal_glibc_floor PROPERTIES POSITION_INDEPENDENT_CODE ON)
  set(floor_link)
  foreach(sym IN LISTS VEXAL_GLIBC_WRAPPED)
    list(APPEND floor_link -Wl,--wrap=${sym})
  endforeach()
  # Before glibc 2.34 the threads and dynamic loading functions are in
  # libraries of their own; naming them serves both (since 2.34 they are
  # empty).
  list(APPEND floor_link -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -l:libdl.so.2 -Wl,--pop-state)
  set(VEXAL_GLIBC_FLOOR_LINK ${floor_link})
endif()
# Makes TARGET (a module or the installer's program) one of the floor's.
function(vexal_glibc_floor target)
  if(NOT VEXAL_GLIBC_FLOOR)
    return()
  endif()
  target_link_options(${target} PRIVATE ${VEXAL_GLIBC_FLOOR_LINK})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # All of it: the libstdc++ linked in after it calls wrapped functions too.
    target_link_options(${target} PRIVATE -static-libstdc++)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vexal_glibc_floor>")
  else()
    target_link_libraries(${target} PRIVATE vexal_glibc_floor)
  endif()
endfunction()
if(VEXAL_GLIBC_FLOOR)
  add_compile_options(-fno-sized-deallocation)
endif()
