# The time stamp of everything the build packs (the .deb, the .ddeb, the
# tarball): SOURCE_DATE_EPOCH when the caller sets it, else the time of the
# source tree's last commit, else (a source tree without git) the date of
# the newest entry of CHANGELOG.md, so that the same sources always give
# the same packages. Sets VEXAL_SOURCE_DATE_EPOCH (seconds since 1970 UTC).
set(VEXAL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
set(VEXAL_SOURCE_DATE_FROM "SOURCE_DATE_EPOCH")
if(NOT VEXAL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(VEXAL_SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE VEXAL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT VEXAL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
      set(VEXAL_SOURCE_DATE_EPOCH "")
    endif()
    set(VEXAL_SOURCE_DATE_FROM "the last commit")
    # A new commit (or another branch checked out) configures again.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --absolute-git-dir
      OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND EXISTS "${git_dir}/HEAD" AND VEXAL_SOURCE_DATE_EPOCH)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/HEAD")
      if(EXISTS "${git_dir}/logs/HEAD")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
      endif()
    endif()
  endif()
endif()
if(NOT VEXAL_SOURCE_DATE_EPOCH)
  file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md heading REGEX "^## [^ ]+ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$" LIMIT_COUNT 1)
  if(NOT heading MATCHES "([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "No time stamp for the packages: no SOURCE_DATE_EPOCH, no git history, "
                        "and no dated entry (## VERSION - YYYY-MM-DD) in CHANGELOG.md")
  endif()
  # Days since 1970-01-01 of the proleptic Gregorian calendar.
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${m} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR VEXAL_SOURCE_DATE_EPOCH "(${era} * 146097 + ${doe} - 719468) * 86400")
  set(VEXAL_SOURCE_DATE_FROM "the newest entry of CHANGELOG.md")
endif()
message(STATUS "Packages dated ${VEXAL_SOURCE_DATE_EPOCH} (from ${VEXAL_SOURCE_DATE_FROM})")
# (scripts/tarball.sh reads it from the cache.)
set(VEXAL_SOURCE_DATE_EPOCH "${VEXAL_SOURCE_DATE_EPOCH}" CACHE INTERNAL "Time stamp of the packages")
