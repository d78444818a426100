# What `cmake --install` puts under the prefix (GNUInstallDirs), laid out as
# host/run/program_files.h finds it from the program's folder:
#   bin/morlevan, bin/morlevan-font
#   libexec/morlevan/morlevan-window.so              the window module
#   share/morlevan/morlevan.fnt                      the data folder, the DOS drive
#   share/morlevan/web/                              the web site, when it was built
#   share/man/man1/morlevan.1, morlevan-font.1
#   share/applications/morlevan.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/<N>x<N>/apps/morlevan.png    a frame of the program's own
include(GNUInstallDirs)

set(MORLEVAN_APP_ID io.morlevan.Morlevan)
set(MORLEVAN_ICON_SIZES 64 128 256)

install(TARGETS morlevan morlevan-font RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS morlevan_window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/morlevan)
install(FILES ${CMAKE_BINARY_DIR}/morlevan.fnt DESTINATION ${CMAKE_INSTALL_DATADIR}/morlevan)
install(FILES docs/man/morlevan.1 docs/man/morlevan-font.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES assets/desktop/morlevan.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES assets/desktop/${MORLEVAN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The web site, a folder of servable files that `bash build.sh web` leaves in
# build-web/site/. Left empty, it is that folder when it exists at configure
# time; without a site nothing is installed for it.
set(MORLEVAN_WEB_SITE "" CACHE PATH "The built web site to install (empty: build-web/site if it exists)")
set(web_site ${MORLEVAN_WEB_SITE})
if(NOT web_site AND EXISTS ${CMAKE_SOURCE_DIR}/build-web/site/index.html)
  set(web_site ${CMAKE_SOURCE_DIR}/build-web/site)
endif()
if(web_site)
  if(NOT EXISTS ${web_site}/index.html)
    message(FATAL_ERROR "MORLEVAN_WEB_SITE: ${web_site} holds no index.html")
  endif()
  message(STATUS "Installing the web site from ${web_site}")
  install(DIRECTORY ${web_site}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/morlevan/web)
endif()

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
  set(validated
      desktop assets/desktop/morlevan.desktop
      metainfo assets/desktop/${MORLEVAN_APP_ID}.metainfo.xml
      man docs/man/morlevan.1
      man docs/man/morlevan-font.1)
  while(validated)
    list(POP_FRONT validated kind file)
    get_filename_component(name ${file} NAME)
    add_test(NAME validate.${name} COMMAND bash ${validate} ${kind} ${CMAKE_SOURCE_DIR}/${file})
    set_tests_properties(validate.${name} PROPERTIES SKIP_RETURN_CODE 77)
  endwhile()
endif()
# The installed tree's test installs the build with this CMake.
if(TARGET e2e_installed_tree_test)
  target_compile_definitions(e2e_installed_tree_test PRIVATE MORLEVAN_CMAKE="${CMAKE_COMMAND}")
endif()
