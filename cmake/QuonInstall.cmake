# What `cmake --install` puts below the prefix: the program and the user
# tools in bin, its drivers in lib/quon/drivers (where the program looks
# beside bin), its shipped files in share/quon/root, the
# desktop entry, icon and manual pages; sonx as a versioned shared library
# with its header and pkg-config file. Components are the Debian packages:
# quon, sonx (libsonx1) and sonx_dev (libsonx-dev).
include(cmake/QuonInstallPrograms.cmake)
set(QUON_PACKAGE_COMPONENTS quon sonx sonx_dev)
set(QUON_PACKAGE_NAMES quon libsonx1 libsonx-dev)

quon_install_programs(quon
  quon "real-time 3D game with a scene editor"
  scene2dat "import a 3D Studio, glTF or OBJ scene into the game's data files"
  datafile "print data files and convert them between their text and binary forms"
  mklevel "write the sample level, or an image as a level texture"
  pm2png "write a TGA image or a pixelmap as a PNG file"
  sonxplay "play WAVE files through libsonx")
# 3ds2dat is scene2dat under the name it had when it read 3D Studio files
# alone: links to the program and its manual page.
install(CODE "
  file(CREATE_LINK scene2dat \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/3ds2dat\" SYMBOLIC)
  if(EXISTS \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/scene2dat.1.gz\")
    file(CREATE_LINK scene2dat.1.gz \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/3ds2dat.1.gz\" SYMBOLIC)
  endif()" COMPONENT quon)
# The drivers a start loads (the MMX menu item loads mmx_prmf).
install(TARGETS ddraw memory softrndf softprmf mmx_prmf
        LIBRARY DESTINATION lib/quon/drivers COMPONENT quon)
install(DIRECTORY ${QUON_SHIP_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/quon COMPONENT quon)
install(FILES packaging/quon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT quon)
install(FILES packaging/quon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT quon)

install(TARGETS sonx LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sonx NAMELINK_COMPONENT sonx_dev)
install(FILES sound/include/sonx/sonx.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sonx COMPONENT sonx_dev)
# Written when installing, for the prefix given then (cpack's differs from
# the configured one).
set(sonx_pc ${CMAKE_BINARY_DIR}/install/sonx.pc)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(version \"$<TARGET_PROPERTY:sonx,VERSION>\")
  configure_file(\"${PROJECT_SOURCE_DIR}/sound/sonx.pc.in\" \"${sonx_pc}\" @ONLY)" COMPONENT sonx_dev)
install(FILES ${sonx_pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT sonx_dev)

# Each package's copyright and changelog, where Debian keeps them.
set(changelog_gz ${CMAKE_BINARY_DIR}/install/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
  DEPENDS packaging/changelog VERBATIM)
add_custom_target(quon_changelog ALL DEPENDS ${changelog_gz})
foreach(component package IN ZIP_LISTS QUON_PACKAGE_COMPONENTS QUON_PACKAGE_NAMES)
  install(FILES packaging/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
endforeach()
