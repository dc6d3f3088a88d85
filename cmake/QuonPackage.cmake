# Debian packages from the install components: `cpack -G DEB` in the build
# folder makes quon (program, tools, drivers, data), libsonx1 (the shared
# library) and libsonx-dev (its header, link and pkg-config file).
set(CPACK_PACKAGE_NAME quon)
set(CPACK_PACKAGE_VENDOR "quon developers")
set(CPACK_PACKAGE_CONTACT "quon developers <quon@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${QUON_PACKAGE_COMPONENTS})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Not "games": Debian keeps that section's programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A shlibs file for each package with a versioned library (libsonx1 only;
# the drivers have no SONAME, and cpack says so).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# dpkg-shlibdeps finds libsonx.so.1, which sonxplay needs, in the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})

set(CPACK_DEBIAN_QUON_PACKAGE_NAME quon)
set(CPACK_COMPONENT_QUON_DESCRIPTION "real-time 3D game with a scene editor
quon walks through 3D Studio scenes in real time, drawn by its own software
renderer, and edits their lights and animations. The package holds the game,
its drivers and files, and the command-line tools for its data files,
images, levels and sounds.")
set(CPACK_COMPONENT_QUON_DEPENDS sonx)

set(CPACK_DEBIAN_SONX_PACKAGE_NAME libsonx1)
set(CPACK_DEBIAN_SONX_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader's cache is updated by libc's trigger.
set(CPACK_DEBIAN_SONX_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_COMPONENT_SONX_DESCRIPTION "sound effects library - shared library
sonx plays sound effects from WAVE files: it loads them into sample slots,
mixes them in software on a pool of channels with volume and pan, and plays
them through SDL's audio output.")

set(CPACK_DEBIAN_SONX_DEV_PACKAGE_NAME libsonx-dev)
set(CPACK_DEBIAN_SONX_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_SONX_DEV_DEPENDS sonx)
set(CPACK_COMPONENT_SONX_DEV_DESCRIPTION "sound effects library - development files
sonx plays sound effects from WAVE files: it loads them into sample slots,
mixes them in software on a pool of channels with volume and pan, and plays
them through SDL's audio output. This package holds the header, the link
library and the pkg-config file.")

include(CPack)
