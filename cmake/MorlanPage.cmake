# A page is written in pieces: a skeleton takes the style sheets and the script, and the whole is
# compiled in as one text. The script is modules (view/page/modules.js), each after those it
# requires; the view's page and the study's page join their own lists of them.
function(morlan_join_pieces out)
  set(text "")
  foreach(piece IN LISTS ARGN)
    file(READ ${piece} content)
    string(APPEND text "${content}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# Each module's text runs as the body of a function of its own `module`, as Node runs it.
function(morlan_join_modules out)
  file(READ ${PROJECT_SOURCE_DIR}/view/page/modules.js text)
  foreach(piece IN LISTS ARGN)
    file(READ ${piece} content)
    get_filename_component(name ${piece} NAME)
    string(APPEND text "defineModule(\"./${name}\", (module) => {\n${content}});\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The page's policy names its one script and its one style sheet by SHA-256 in base 64, over the
# exact text between the element's tags.
function(morlan_base64_sha256 out text)
  string(SHA256 hex "${text}")
  set(digits "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(encoded "")
  # 32 bytes: ten groups of three, then two bytes padded with one "=".
  string(APPEND hex "00")
  foreach(at RANGE 0 63 6)
    string(SUBSTRING "${hex}" ${at} 6 group)
    math(EXPR bits "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${bits} >> ${shift}) & 63")
      string(SUBSTRING "${digits}" ${index} 1 digit)
      string(APPEND encoded "${digit}")
    endforeach()
  endforeach()
  string(SUBSTRING "${encoded}" 0 43 encoded)
  set(${out} "${encoded}=" PARENT_SCOPE)
endfunction()
function(morlan_element_hash out page open close)
  string(FIND "${page}" "${open}" from)
  string(FIND "${page}" "${close}" to REVERSE)
  string(LENGTH "${open}" skip)
  math(EXPR from "${from} + ${skip}")
  math(EXPR length "${to} - ${from}")
  string(SUBSTRING "${page}" ${from} ${length} body)
  morlan_base64_sha256(hash "${body}")
  set(${out} "${hash}" PARENT_SCOPE)
endfunction()

# Writes `header` holding `name`, the page: `skeleton` with the styles and the modules joined in, and
# its policy's hashes of the two.
function(morlan_write_page header name skeleton styles modules)
  morlan_join_pieces(style_text ${styles})
  morlan_join_modules(script ${modules})
  set(page "${skeleton}")
  string(REPLACE "/*MORLAN_PAGE_STYLES*/\n" "${style_text}" page "${page}")
  string(REPLACE "/*MORLAN_PAGE_SCRIPT*/\n" "${script}" page "${page}")
  morlan_element_hash(script_hash "${page}" "<script>" "</script>")
  morlan_element_hash(style_hash "${page}" "<style>" "</style>")
  string(REPLACE "MORLAN_SCRIPT_HASH" "${script_hash}" page "${page}")
  string(REPLACE "MORLAN_STYLE_HASH" "${style_hash}" page "${page}")
  file(CONFIGURE OUTPUT ${header}
       CONTENT "// Generated from view/page/.\n#pragma once\n#include <string_view>\nnamespace morlan {\ninline constexpr std::string_view @name@ = R\"MORLANPAGE(@page@)MORLANPAGE\";\n}\n"
       @ONLY)
endfunction()

# `text` with `anchor` replaced by `by`; an error when the anchor is gone, so that a changed
# skeleton cannot leave a page built from it without its parts.
function(morlan_replace_anchor var anchor by)
  string(FIND "${${var}}" "${anchor}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the page's skeleton has no \"${anchor}\" to put a part at")
  endif()
  string(REPLACE "${anchor}" "${by}" text "${${var}}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
