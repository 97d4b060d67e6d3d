# Makes the manual page orvelle.1.gz from the program's own help: help2man over `orvelle --help`
# and `--version`, and one section per verb with that verb's `--help`, the verbs as the help lists
# them. So the page says what the help says, verb for verb.
#   cmake -DORVELLE=path/to/orvelle -DHELP2MAN=path/to/help2man -DOUT=orvelle.1.gz -P man_page.cmake
foreach(var ORVELLE HELP2MAN OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake: -D${var}=... is required")
  endif()
endforeach()

function(help_of out)
  execute_process(COMMAND "${ORVELLE}" ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "orvelle ${ARGN} --help failed (${status})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as roff that shows it as written: backslashes escaped, no line read as a request.
function(as_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(main)
# The verbs: the lines of the "Subcommands:" block, up to the blank line that ends it.
string(REGEX MATCH "\nSubcommands:\n([^\n]+\n)+" block "${main}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9_-]*" verbs "${block}")
if(NOT verbs)
  message(FATAL_ERROR "orvelle --help lists no verbs")
endif()

get_filename_component(dir "${OUT}" DIRECTORY)
set(include "${dir}/orvelle.h2m")
set(sections "")
foreach(verb IN LISTS verbs)
  string(STRIP "${verb}" verb)
  help_of(text ${verb})
  as_roff(text "${text}")
  string(TOUPPER "${verb}" title)
  string(APPEND sections "[COMMAND ${title}]\n.nf\n${text}.fi\n\n")
endforeach()
string(APPEND sections "[FILES]\n.TP\n.I lib/orvelle/\nbeside the program's bin/ folder: the plug-in module Orvelle.dlu, the renderer module orvelle_render.so and libOrvelleHost.so (a program copied elsewhere finds them beside itself)\n.TP\n.I share/doc/orvelle/\nthe README and the documents: the commands in full, the formats, the JSON scene format\n")
file(WRITE "${include}" "${sections}")

string(REGEX REPLACE "\\.gz$" "" page "${OUT}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1
          "--name=convert 3D scenes to QLN and VUE files, glTF and pictures through the Orvelle plug-in"
          "--include=${include}" "--output=${page}" "${ORVELLE}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${page} failed (${status})")
endif()
