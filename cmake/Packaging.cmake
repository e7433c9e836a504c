# `cpack -G DEB` in the build folder makes an installable Debian package of everything
# `cmake --install` installs, with its library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvantarss)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "OrvantaRSS developers")
set(CPACK_PACKAGE_CONTACT "OrvantaRSS developers <orvantarss@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "News feeds as scrolling text on an LED signboard")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "OrvantaRSS reads RSS 1.0/RDF, RSS 2.0 and Atom feeds, turns every item into a message, filters and\n"
    "orders them, and shows them one after another as scrolling text on a dot-matrix LED signboard\n"
    "attached by a serial port, or on a virtual LED board in a window. It comes with command-line\n"
    "tools to read a single feed and to preview how a text looks on the board.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library link shows them: the default Japanese font and the sounds.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-mincho, sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
