# Writes a program's manual page (help2man, from its --help and the first line of its --version)
# and its bash completion (the options its --help lists), so that neither goes stale when an
# option is added. Run after every link of the program:
#   cmake -DPROGRAM=... -DNAME=... -DSUMMARY=... -DHELP2MAN=... -DMAN_PAGE=... -DCOMPLETION=...
#         -DTEMPLATE=completion.bash.in -P WriteProgramDocs.cmake
cmake_minimum_required(VERSION 3.25)

# The --version lines after the first name the revision and the compiler of one build; the page
# keeps only the name and version, so that it is the same from every build of one version.
execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE version_text COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "^[^\n]*" version_line "${version_text}")
execute_process(COMMAND "${HELP2MAN}" --no-info "--name=${SUMMARY}" "--version-string=${version_line}"
                        "--output=${MAN_PAGE}" "${PROGRAM}"
                COMMAND_ERROR_IS_FATAL ANY)

# An option line of --help: "  -o, --output FILE   text" or "  --taxa columns|joined|none".
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\n  (-[a-zA-Z], )?--[a-z0-9-]+( [^ \n]+)?" option_lines "${help}")
set(options "")
set(file_options "")
set(typed_options "")
set(CASES "")
foreach(line IN LISTS option_lines)
  string(REGEX MATCH "^\n  (-[a-zA-Z], )?(--[a-z0-9-]+)( ([^ \n]+))?" _ "${line}")
  set(long "${CMAKE_MATCH_2}")
  set(value "${CMAKE_MATCH_4}")
  string(REGEX REPLACE ", $" "" short "${CMAKE_MATCH_1}")
  set(names ${short} ${long})
  list(APPEND options ${names})
  list(JOIN names "|" pattern)
  if(value MATCHES "^[a-z]+(\\|[a-z]+)+$")
    # A choice of words: complete them.
    string(REPLACE "|" " " words "${value}")
    string(APPEND CASES "    ${pattern}) words=\"${words}\" ;;\n")
  elseif(value MATCHES "^(FILE|PREFIX)$")
    list(APPEND file_options ${names})
  elseif(NOT value STREQUAL "")
    # A number or a count: nothing to offer.
    list(APPEND typed_options ${names})
  endif()
endforeach()
if(NOT options)
  message(FATAL_ERROR "${PROGRAM} --help lists no options")
endif()
list(JOIN options " " OPTIONS)
if(typed_options)
  list(JOIN typed_options "|" pattern)
  string(APPEND CASES "    ${pattern}) return 0 ;;\n")
endif()
if(file_options)
  list(JOIN file_options "|" pattern)
  string(APPEND CASES "    ${pattern}) ;;\n")
endif()
string(MAKE_C_IDENTIFIER "_${NAME}" FUNCTION)
configure_file("${TEMPLATE}" "${COMPLETION}" @ONLY)
