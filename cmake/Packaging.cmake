# `cpack -G DEB` in the build folder makes an installable Debian package of everything
# `cmake --install` installs, with its library dependencies found by dpkg-shlibdeps.
set(ORVANTA_MAINTAINER "OrvantaRSS developers <dev@orvantarss.org>")
set(ORVANTA_PACKAGE_DATA "${CMAKE_SOURCE_DIR}/resources/package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvantarss)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "OrvantaRSS developers")
set(CPACK_PACKAGE_CONTACT "${ORVANTA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANTA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "news feeds as scrolling text on an LED signboard")
# Lines within 80 columns: package tools show them as they stand.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "OrvantaRSS reads RSS 1.0/RDF, RSS 2.0 and Atom feeds, turns every item into\n"
    "a message, filters and orders them, and shows them one after another as\n"
    "scrolling text on a dot-matrix LED signboard attached by a serial port, or on\n"
    "a virtual LED board in a window. It runs headless as a user service too, and\n"
    "comes with command-line tools to read a single feed, to preview how a text\n"
    "looks on the board and to drive the board from a shell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvantarss.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library link shows them. Without a Japanese font every label and the
# board's default text (IPA Mincho) would be boxes, and Qt's own buttons stay English without its
# translations. dpkg-shlibdeps adds the libraries after these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-mincho | fonts-japanese-mincho, fonts-ipafont-gothic | fonts-noto-cjk | fonts-japanese-gothic, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The changelog and the software-centre entry name the version; a release bump that forgets them
# stops here rather than shipping a package that contradicts itself.
file(STRINGS "${ORVANTA_PACKAGE_DATA}/changelog" changelog_top LIMIT_COUNT 1)
set(package_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT changelog_top MATCHES "^orvantarss \\(${package_version}\\) ")
    message(FATAL_ERROR "resources/package/changelog does not begin with version ${package_version}: ${changelog_top}")
endif()
file(READ "${ORVANTA_PACKAGE_DATA}/org.orvantarss.OrvantaRSS.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<release version=\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "the metainfo's newest release is not ${PROJECT_VERSION}")
endif()

# What Debian's tools expect beside the programs: the copyright, the changelog and a manual page for
# each program, compressed without time stamps so that builds repeat byte for byte.
set(ORVANTA_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/orvantarss")
set(package_build "${CMAKE_BINARY_DIR}/package")
find_program(GZIP gzip REQUIRED)
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
    message(FATAL_ERROR "help2man was not found; install the package help2man (scripts/bootstrap.sh does).")
endif()
add_custom_command(OUTPUT "${package_build}/changelog.Debian.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_build}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${ORVANTA_PACKAGE_DATA}/changelog" "${package_build}/changelog.Debian"
    COMMAND "${GZIP}" -9nf "${package_build}/changelog.Debian"
    DEPENDS "${ORVANTA_PACKAGE_DATA}/changelog"
    VERBATIM)
set(package_files "${package_build}/changelog.Debian.gz")

# Each page is made from the program's own --help, so it cannot fall behind. The program is called
# by its name, as a user would, so no build path reaches the page; in a sanitised build, what the
# libraries keep until exit must not fail the page.
set(manual_pages
    "orvanta-rss:show news feeds as scrolling text on an LED signboard"
    "orvanta-feed:read feeds and show what each of their items yields"
    "orvanta-render:show how a text looks in the dots of the LED board"
    "orvanta-board:drive the LED board on a serial port"
    "orvanta-board-sim:simulated LED board on a pseudo-terminal")
foreach(entry IN LISTS manual_pages)
    string(FIND "${entry}" ":" colon)
    string(SUBSTRING "${entry}" 0 ${colon} program)
    math(EXPR after "${colon} + 1")
    string(SUBSTRING "${entry}" ${after} -1 summary)
    set(page "${package_build}/man/${program}.1")
    # Sections --help has no place for (files, see also), where a program has them.
    set(include "${ORVANTA_PACKAGE_DATA}/${program}.h2m")
    set(include_option)
    set(include_depends)
    if(EXISTS "${include}")
        set(include_option "--include=${include}")
        set(include_depends "${include}")
    endif()
    add_custom_command(OUTPUT "${page}.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_build}/man"
        COMMAND "${CMAKE_COMMAND}" -E env "PATH=$<TARGET_FILE_DIR:${program}>:$ENV{PATH}" QT_QPA_PLATFORM=offscreen
                ASAN_OPTIONS=detect_leaks=0
                "${HELP2MAN}" --no-info --section=1 "--version-string=${PROJECT_VERSION}"
                "--name=${summary}" ${include_option} "--output=${page}" ${program}
        COMMAND "${GZIP}" -9nf "${page}"
        DEPENDS ${program} ${include_depends}
        COMMENT "Writing the manual page of ${program}"
        VERBATIM)
    list(APPEND package_files "${page}.gz")
    install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
add_custom_target(orvanta_package_files ALL DEPENDS ${package_files})
install(FILES "${ORVANTA_PACKAGE_DATA}/copyright" "${package_build}/changelog.Debian.gz"
        DESTINATION "${ORVANTA_DOC_DIR}")
install(FILES "${ORVANTA_PACKAGE_DATA}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
        RENAME orvantarss)
# Software centres list what they find here.
install(FILES "${ORVANTA_PACKAGE_DATA}/org.orvantarss.OrvantaRSS.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

include(CPack)
