# Compiler and linker hardening for every binary the build ships (both
# modules and the installer's program), as a Debian package gets it from
# dpkg-buildflags with hardening=+all: stack protector (strong),
# _FORTIFY_SOURCE, stack clash protection, control-flow protection
# (-fcf-protection on x86_64, branch protection on arm64), full RELRO
# (-z relro -z now) and PIE for programs.
#
# Where dpkg-buildflags exists its answer is taken, so that a packager's
# DEB_BUILD_MAINT_OPTIONS, DEB_CXXFLAGS_APPEND and the like win (with
# hardening=+all when DEB_BUILD_MAINT_OPTIONS is not set); a feature that
# this dpkg does not know (stack clash and branch protection came with dpkg
# 1.22) is added from the defaults below, as is everything where there is
# no dpkg-buildflags. Optimisation and debug information stay the build
# type's (CMAKE_BUILD_TYPE), and paths are mapped by the build itself
# (reproducible builds), so -O, -g and -ffile-prefix-map of dpkg-buildflags
# are left out.
#
# Sanitizer and fuzzing builds are not shipped and keep their own flags
# (ASan replaces the *_chk functions _FORTIFY_SOURCE calls); VEXAL_HARDENING
# =OFF turns it off elsewhere, e.g. to measure what it costs.
option(VEXAL_HARDENING "Build with the hardening flags of Debian's hardening=+all" ON)
set(VEXAL_HARDENING_FLAGS "")
set(VEXAL_HARDENING_LINK_FLAGS "")
if(VEXAL_HARDENING AND NOT VEXAL_SANITIZE AND NOT VEXAL_FUZZ)
  find_program(VEXAL_DPKG_BUILDFLAGS dpkg-buildflags)
  mark_as_advanced(VEXAL_DPKG_BUILDFLAGS)
  set(maint "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  if(maint STREQUAL "")
    set(maint "hardening=+all")
  endif()
  set(known "")
  set(enabled "")
  if(VEXAL_DPKG_BUILDFLAGS)
    # A cross build asks for the flags of its processor.
    set(env DEB_BUILD_MAINT_OPTIONS=${maint})
    if(VEXAL_DEB_ARCH)
      list(APPEND env DEB_HOST_ARCH=${VEXAL_DEB_ARCH})
    endif()
    foreach(var CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${VEXAL_DPKG_BUILDFLAGS} --get ${var}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${var} failed (DEB_BUILD_MAINT_OPTIONS=${maint})")
      endif()
      separate_arguments(value UNIX_COMMAND "${value}")
      foreach(flag IN LISTS value)
        if(flag MATCHES "^-O|^-g|^-ffile-prefix-map=|^-fdebug-prefix-map=|^-Wdate-time$")
          continue()
        endif()
        if(var STREQUAL "LDFLAGS")
          list(APPEND VEXAL_HARDENING_LINK_FLAGS ${flag})
        else()
          list(APPEND VEXAL_HARDENING_FLAGS ${flag})
        endif()
      endforeach()
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${VEXAL_DPKG_BUILDFLAGS} --query-features hardening
      OUTPUT_VARIABLE features RESULT_VARIABLE rc)
    string(REGEX MATCHALL "Feature: [a-z]+\nEnabled: [a-z]+" features "${features}")
    foreach(f IN LISTS features)
      string(REGEX REPLACE "Feature: ([a-z]+)\nEnabled: ([a-z]+)" "\\1;\\2" f "${f}")
      list(GET f 0 name)
      list(GET f 1 on)
      list(APPEND known ${name})
      if(on STREQUAL "yes")
        list(APPEND enabled ${name})
      endif()
    endforeach()
  endif()
  # The defaults, for what dpkg-buildflags did not decide: a feature it
  # knows is left as it says, even when it turned the feature off, and one
  # it does not know is left out where DEB_BUILD_MAINT_OPTIONS turns it (or
  # all hardening) off, as a dpkg that knows it would.
  function(vexal_harden feature kind)
    if(NOT "${feature}" IN_LIST known AND NOT maint MATCHES "hardening=[^ ]*-(all|${feature})([, ]|$)")
      set(VEXAL_HARDENING_${kind} ${VEXAL_HARDENING_${kind}} ${ARGN} PARENT_SCOPE)
    endif()
  endfunction()
  vexal_harden(stackprotectorstrong FLAGS -fstack-protector-strong)
  vexal_harden(fortify FLAGS -D_FORTIFY_SOURCE=2)
  vexal_harden(format FLAGS -Wformat -Werror=format-security)
  vexal_harden(stackclash FLAGS -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    vexal_harden(branch FLAGS -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
    vexal_harden(branch FLAGS -mbranch-protection=standard)
  endif()
  vexal_harden(relro LINK_FLAGS -Wl,-z,relro)
  vexal_harden(bindnow LINK_FLAGS -Wl,-z,now)
  list(REMOVE_DUPLICATES VEXAL_HARDENING_FLAGS)
  list(REMOVE_DUPLICATES VEXAL_HARDENING_LINK_FLAGS)
  add_compile_options(${VEXAL_HARDENING_FLAGS})
  add_link_options(${VEXAL_HARDENING_LINK_FLAGS})
  # Programs are position-independent executables unless the packager
  # turned PIE off.
  if(NOT "pie" IN_LIST known OR "pie" IN_LIST enabled)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  endif()
  string(REPLACE ";" " " shown "${VEXAL_HARDENING_FLAGS};${VEXAL_HARDENING_LINK_FLAGS}")
  if(VEXAL_DPKG_BUILDFLAGS)
    set(maint "dpkg-buildflags, ${maint}")
  endif()
  message(STATUS "Hardening (${maint}): ${shown}")
endif()
