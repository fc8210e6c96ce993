# The set-up medium (build/<kind>/setup/medium): beside Setup, setup-headless and Script.txt, the programs
# and libraries that the script's copy lists name, as far as this build makes them.
set(TM_MEDIUM_DIR ${CMAKE_BINARY_DIR}/setup/medium)
set(tm_medium_targets)
set(tm_medium_files)
foreach(target tesser TesserMGR TesserDesktop Postglass regsvr tesser-shellmenu tm-mailclients mapi32
               TesserContextMenu TesserOCX Vellum32)
  if(TARGET ${target})
    list(APPEND tm_medium_targets ${target})
    list(APPEND tm_medium_files $<TARGET_FILE:${target}>)
  endif()
endforeach()
add_custom_target(setup-medium ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TM_MEDIUM_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tm_medium_files} ${TM_MEDIUM_DIR}/
  COMMENT "Copying the programs onto the set-up medium"
  VERBATIM)
add_dependencies(setup-medium ${tm_medium_targets})
if(TARGET setup_tests)
  add_dependencies(setup_tests setup-medium)
endif()
if(TARGET setup_ui_tests)
  add_dependencies(setup_ui_tests setup-medium)
endif()
