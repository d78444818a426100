# Run by `cmake --install` (install(SCRIPT)): installs the web site into
# <prefix>/MORLEVAN_SITE_DESTINATION when it is built, so that a site built
# after CMake was configured is installed too. Set before it (install(CODE)):
#   MORLEVAN_SITE              the site folder (build-web/site/ of the source tree)
#   MORLEVAN_SITE_FILES        the list of the files a built site holds, written by
#                              the web build; empty for a site given by hand
#   MORLEVAN_SITE_DESTINATION  where it goes under the prefix
# A site that is not built, or was built by an earlier version without the
# list, is left out with a line that says so; one that the list shows half
# built is refused, naming the missing file.
if(NOT EXISTS "${MORLEVAN_SITE}/index.html")
  message(STATUS "No web site to install: ${MORLEVAN_SITE} is not built (bash build.sh web builds it)")
  return()
endif()
if(MORLEVAN_SITE_FILES)
  if(NOT EXISTS "${MORLEVAN_SITE_FILES}")
    message(STATUS "No web site to install: ${MORLEVAN_SITE} has no list of its files "
                   "(${MORLEVAN_SITE_FILES}), so an earlier version built it (bash build.sh web builds it again)")
    return()
  endif()
  file(STRINGS "${MORLEVAN_SITE_FILES}" names)
  foreach(name ${names})
    if(NOT EXISTS "${MORLEVAN_SITE}/${name}")
      message(FATAL_ERROR "The web site ${MORLEVAN_SITE} is not completely built: it lacks ${name} "
                          "(bash build.sh web builds it)")
    endif()
  endforeach()
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${MORLEVAN_SITE_DESTINATION}" TYPE DIRECTORY
     FILES "${MORLEVAN_SITE}/")
