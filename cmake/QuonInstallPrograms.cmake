# The programs users run, installed in bin with manual pages made from their
# own --help and --version by help2man at build time, compressed as Debian
# installs them.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(WARNING "help2man not found (setup.sh installs it): no manual pages are built or installed")
endif()

# quon_install_programs(<component> <program> <one-line description> ...)
function(quon_install_programs component)
  set(pages)
  while(ARGN)
    list(POP_FRONT ARGN program description)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    if(NOT HELP2MAN)
      continue()
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    # A sanitizer build's programs would report their leaks into the page.
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              ${HELP2MAN} --no-info --name=${description} --output=${page} $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} VERBATIM)
    list(APPEND pages ${page}.gz)
  endwhile()
  if(pages)
    add_custom_target(quon_man_pages ALL DEPENDS ${pages})
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endif()
endfunction()
