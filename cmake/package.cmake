# The Debian package of what cmake/install.cmake installs, made by CPack
# (`bash build.sh package`): morlevan_<version>_<arch>.deb, installed under
# /usr. Its dependencies are those of the shared libraries the program, the
# font tool and the window module link (dpkg-shlibdeps): SDL2, libpng,
# giflib and the C and C++ run times.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morlevan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morlevan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for a sinus bobs effect on an emulated VGA PC, in a window")
set(CPACK_PACKAGE_DESCRIPTION
    "Sinus bobs are small shaded balls that follow one another along a path made of two summed sine\n"
    "waves per axis. Morlevan shows them moving in a tweaked 320x200, 256-colour VGA mode, with the\n"
    "13 numbers of the path in a column at the left edge to pick and change with the arrow keys.\n"
    "It runs on a PC emulated in software, paced by the display's 70 Hz retrace, in a window or\n"
    "headless for exports (frame dumps, animated GIFs). Includes the font tool morlevan-font.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Morlevan developers <dev@morlevan.local>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
