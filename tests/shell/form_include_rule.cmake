# Fails when a part of the control (a file under src/shell/<part>/) includes the frame's form
# ui_axzelvan.h: a part reaches the frame's widgets only through the interface it is given.
#   cmake -DSHELL_DIR=<src/shell> -P form_include_rule.cmake
file(GLOB part_files "${SHELL_DIR}/*/*.h" "${SHELL_DIR}/*/*.cpp")
set(offenders "")
foreach(file ${part_files})
  file(STRINGS "${file}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]ui_axzelvan\\.h[>\"]")
  if(hits)
    file(RELATIVE_PATH shown "${SHELL_DIR}/.." "${file}")
    list(APPEND offenders "${shown}")
  endif()
endforeach()
list(LENGTH part_files scanned)
if(scanned EQUAL 0)
  message(FATAL_ERROR "form include rule: no part files under ${SHELL_DIR}")
endif()
if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "These parts of the control include the frame's form ui_axzelvan.h; "
                      "give them the frame's widgets through ControlFrame "
                      "(shell/interfaces/control_frame.h) instead:\n  ${shown}")
endif()
message(STATUS "form include rule: ${scanned} part files, none includes ui_axzelvan.h")
