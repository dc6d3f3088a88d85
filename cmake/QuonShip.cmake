# Files the program ships: copied at build time into <build>/share/quon/root
# in the data root's own layout, from where a start installs what the user's
# root lacks (drive C is drive_c, the game's directory drive_c/quon).
set(QUON_SHIP_DIR ${CMAKE_BINARY_DIR}/share/quon/root)
add_custom_target(quon_assets ALL)

# quon_ship(<file> <destination below the root> [DEPENDS <target>...])
function(quon_ship source destination)
  cmake_parse_arguments(PARSE_ARGV 2 SHIP "" "" "DEPENDS")
  get_filename_component(source ${source} ABSOLUTE)
  set(output ${QUON_SHIP_DIR}/${destination})
  string(MAKE_C_IDENTIFIER "ship_${destination}" target)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
    DEPENDS ${source} ${SHIP_DEPENDS})
  add_custom_target(${target} DEPENDS ${output})
  add_dependencies(quon_assets ${target})
endfunction()
