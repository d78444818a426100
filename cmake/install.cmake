# What `cmake --install` puts under the prefix (GNUInstallDirs), laid out as
# host/run/program_files.h finds it from the program's folder:
#   bin/morlevan, bin/morlevan-font
#   libexec/morlevan/morlevan-window.so              the window module
#   share/morlevan/morlevan.fnt                      the data folder, the DOS drive
#   share/morlevan/presets/NN-name.txt               the gallery's effects
#   share/morlevan/web/                              the web site, when it is built
#   share/man/man1/morlevan.1.gz, morlevan-font.1.gz
#   share/doc/morlevan/copyright                     the licences, Debian's format
#   share/applications/morlevan.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/<N>x<N>/apps/morlevan.png    a frame of the program's own
include(GNUInstallDirs)

set(MORLEVAN_APP_ID io.morlevan.morlevan)
# 48x48 is the least the icon theme asks of an application's icon.
set(MORLEVAN_ICON_SIZES 48 64 128 256)

install(TARGETS morlevan morlevan-font RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS morlevan_window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/morlevan)
install(FILES ${CMAKE_BINARY_DIR}/morlevan.fnt DESTINATION ${CMAKE_INSTALL_DATADIR}/morlevan)
install(FILES ${MORLEVAN_PRESETS} DESTINATION ${CMAKE_INSTALL_DATADIR}/morlevan/presets)
# The man pages compressed as Debian packages have them: gzip -9n, without a
# name or time, so that a page always gives the same bytes.
find_program(GZIP gzip REQUIRED)
set(man_pages)
foreach(page morlevan.1 morlevan-font.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/docs/man/${page} > ${compressed}.part
    COMMAND ${CMAKE_COMMAND} -E rename ${compressed}.part ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}
    COMMENT "Compressing the man page ${page}")
  list(APPEND man_pages ${compressed})
endforeach()
add_custom_target(morlevan_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence of the project and of what the package holds, in Debian's
# machine-readable format.
install(FILES assets/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morlevan)
install(FILES assets/desktop/morlevan.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES assets/desktop/${MORLEVAN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The web site, a folder of servable files that `bash build.sh web` leaves in
# build-web/site/ (with the list of its files beside it). Left empty, it is
# that folder, installed when it is built at install time, whenever that was
# (cmake/install_site.cmake); without a site nothing is installed for it.
set(MORLEVAN_WEB_SITE "" CACHE PATH "The built web site to install (empty: build-web/site when it is built)")
if(MORLEVAN_WEB_SITE)
  if(NOT EXISTS ${MORLEVAN_WEB_SITE}/index.html)
    message(FATAL_ERROR "MORLEVAN_WEB_SITE: ${MORLEVAN_WEB_SITE} holds no index.html")
  endif()
  set(web_site ${MORLEVAN_WEB_SITE})
  set(web_site_files "")
else()
  set(web_site ${CMAKE_SOURCE_DIR}/build-web/site)
  set(web_site_files ${CMAKE_SOURCE_DIR}/build-web/site-files.txt)
endif()
install(CODE "set(MORLEVAN_SITE \"${web_site}\")
set(MORLEVAN_SITE_FILES \"${web_site_files}\")
set(MORLEVAN_SITE_DESTINATION \"${CMAKE_INSTALL_DATADIR}/morlevan/web\")")
install(SCRIPT cmake/install_site.cmake)

# The icon: frame 150 of a headless run with 40 bobs, the square around the
# bobs (right of the column of numbers) cut and scaled by make-icon. The
# frames are dumped into a folder of their own, emptied first, since a dump
# folder must not hold frames already.
set(icon_frames ${CMAKE_BINARY_DIR}/icon-frames)
set(icon_files)
set(icon_commands)
foreach(size ${MORLEVAN_ICON_SIZES})
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/morlevan.png)
  list(APPEND icon_files ${icon})
  list(APPEND icon_commands
       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
       COMMAND make-icon ${icon_frames}/000150.png 32 ${size} ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${icon_frames}
  COMMAND morlevan --headless --no-config --frames 150 --values 0,0,90,45,8,12,3,5,2,3,1,1,40
          --dump-frames ${icon_frames} > ${CMAKE_BINARY_DIR}/icon-run.txt
  ${icon_commands}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${icon_frames}
  DEPENDS morlevan make-icon ${CMAKE_BINARY_DIR}/morlevan.fnt
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Making the icon from a frame of the program")
add_custom_target(morlevan_icon ALL DEPENDS ${icon_files})

# The installed files' validators (tests/package/validate.sh skips a test,
# code 77, only where its validator is not installed; build.sh test installs
# them).
if(MORLEVAN_TESTS AND NOT MORLEVAN_FUZZ)
  set(validate ${CMAKE_SOURCE_DIR}/tests/package/validate.sh)
  # Each: the kind, the file and what the file must agree with ("-": nothing).
  set(validated
      desktop assets/desktop/morlevan.desktop -
      metainfo assets/desktop/${MORLEVAN_APP_ID}.metainfo.xml ${PROJECT_VERSION}
      man docs/man/morlevan.1 -
      man docs/man/morlevan-font.1 -
      copyright assets/copyright ${CMAKE_SOURCE_DIR}/LICENSE)
  while(validated)
    list(POP_FRONT validated kind file against)
    get_filename_component(name ${file} NAME)
    set(extra)
    if(NOT against STREQUAL "-")
      set(extra ${against})
    endif()
    add_test(NAME validate.${name} COMMAND bash ${validate} ${kind} ${CMAKE_SOURCE_DIR}/${file} ${extra})
    set_tests_properties(validate.${name} PROPERTIES SKIP_RETURN_CODE 77)
  endwhile()
  add_test(NAME install_site
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/install_site.sh ${CMAKE_COMMAND}
                   ${CMAKE_SOURCE_DIR}/cmake/install_site.cmake)
endif()
# The tests of an installed tree install the build with this CMake.
foreach(test e2e_installed_tree_test e2e_first_start_window_test)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE MORLEVAN_CMAKE="${CMAKE_COMMAND}")
  endif()
endforeach()
