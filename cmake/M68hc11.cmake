# Building 68HC11 and 68HC12 target code with the GNU cross tools (Debian
# package binutils-m68hc1x): assemble, link with our own script, convert.
#
#   include(${CMAKE_SOURCE_DIR}/cmake/M68hc11.cmake)
#   corvent_m68hc11_binary(NAME <target>
#                          SOURCES <file.s>...
#                          LINKER_SCRIPT <file.ld>
#                          OUTPUT <path of the image>
#                          [FORMAT binary|srec|ihex]      # default binary
#                          [CPU m68hc11|m68hc12]          # default m68hc11
#                          [ASFLAGS <flag>...]            # added after -m<CPU>
#                          [INCLUDE_DIRS <dir>...]        # for .include
#                          [DEPENDS <file>...])           # e.g. included files
#
# Creates the custom target <target> (part of ALL) that produces OUTPUT. In
# ${CMAKE_CURRENT_BINARY_DIR}/<target>.dir/ it leaves, per source, the object
# and a listing (e.g. a.s.o, a.s.lst), and <target>.elf and <target>.map; the
# target's properties M68HC11_OUTPUT and M68HC11_ELF name the image and ELF.
#
# Assembler notes: a constant below 0x100 is still assembled in extended
# mode unless written with '*' (ldaa *0x40); out-of-range branches are
# relaxed into jumps unless ASFLAGS has --short-branches. For CPU m68hc12
# the linker script names OUTPUT_FORMAT("elf32-m68hc12") and
# OUTPUT_ARCH(m68hc12).

include_guard(GLOBAL)

find_program(M68HC11_AS m68hc11-as)
find_program(M68HC11_LD m68hc11-ld)
find_program(M68HC11_OBJCOPY m68hc11-objcopy)

function(corvent_m68hc11_binary)
  cmake_parse_arguments(P "" "NAME;LINKER_SCRIPT;OUTPUT;FORMAT;CPU" "SOURCES;ASFLAGS;INCLUDE_DIRS;DEPENDS" ${ARGN})
  if(NOT P_NAME OR NOT P_SOURCES OR NOT P_LINKER_SCRIPT OR NOT P_OUTPUT)
    message(FATAL_ERROR "corvent_m68hc11_binary: NAME, SOURCES, LINKER_SCRIPT and OUTPUT are required")
  endif()
  if(NOT M68HC11_AS OR NOT M68HC11_LD OR NOT M68HC11_OBJCOPY)
    message(FATAL_ERROR "corvent_m68hc11_binary(${P_NAME}): m68hc11-as, m68hc11-ld and m68hc11-objcopy "
                        "are needed (Debian package binutils-m68hc1x)")
  endif()
  if(NOT P_FORMAT)
    set(P_FORMAT binary)
  endif()
  if(NOT P_FORMAT MATCHES "^(binary|srec|ihex)$")
    message(FATAL_ERROR "corvent_m68hc11_binary(${P_NAME}): FORMAT must be binary, srec or ihex")
  endif()
  if(NOT P_CPU)
    set(P_CPU m68hc11)
  endif()
  if(NOT P_CPU MATCHES "^m68hc1[12]$")
    message(FATAL_ERROR "corvent_m68hc11_binary(${P_NAME}): CPU must be m68hc11 or m68hc12")
  endif()
  string(TOUPPER "${P_CPU}" cpu_label)
  string(REPLACE "M" "" cpu_label "${cpu_label}")

  get_filename_component(script "${P_LINKER_SCRIPT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${P_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${P_NAME}.dir")
  file(MAKE_DIRECTORY "${work}")

  set(includes)
  foreach(dir ${P_INCLUDE_DIRS})
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND includes "-I${dir}")
  endforeach()

  set(objects)
  foreach(src ${P_SOURCES})
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(stem "${src}" NAME)
    set(obj "${work}/${stem}.o")
    add_custom_command(
      OUTPUT "${obj}"
      COMMAND "${M68HC11_AS}" -${P_CPU} ${P_ASFLAGS} ${includes} "-alhn=${work}/${stem}.lst" -o "${obj}" "${abs}"
      DEPENDS "${abs}" ${P_DEPENDS}
      COMMENT "Assembling ${cpu_label} ${stem}"
      VERBATIM)
    list(APPEND objects "${obj}")
  endforeach()

  set(elf "${work}/${P_NAME}.elf")
  add_custom_command(
    OUTPUT "${elf}"
    COMMAND "${M68HC11_LD}" -T "${script}" "-Map=${work}/${P_NAME}.map" -o "${elf}" ${objects}
    DEPENDS ${objects} "${script}"
    COMMENT "Linking ${cpu_label} ${P_NAME}"
    VERBATIM)

  get_filename_component(outdir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${outdir}"
    COMMAND "${M68HC11_OBJCOPY}" -O ${P_FORMAT} "${elf}" "${output}"
    DEPENDS "${elf}"
    COMMENT "Converting ${cpu_label} ${P_NAME} to ${P_FORMAT}"
    VERBATIM)

  add_custom_target(${P_NAME} ALL DEPENDS "${output}")
  set_target_properties(${P_NAME} PROPERTIES M68HC11_OUTPUT "${output}" M68HC11_ELF "${elf}")
endfunction()
