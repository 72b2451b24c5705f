# The generated header folio/manifest_rules.h: what the browser reader takes
# of a published magazine (its files, their bytes, their names), read from
# the page's own check, frontend/web/manifest.js, which is the rules' one
# home. folio-export writes only what that check takes.
set(folio_manifest_js ${CMAKE_SOURCE_DIR}/frontend/web/manifest.js)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folio_manifest_js})
file(READ ${folio_manifest_js} folio_manifest_text)
if(NOT folio_manifest_text MATCHES "\n *const MANIFEST_RULES = ({[^\n;]*});\n")
  message(FATAL_ERROR "${folio_manifest_js} has no line \"const MANIFEST_RULES = {...};\" (JSON on one line)")
endif()
set(folio_manifest_rules "${CMAKE_MATCH_1}")
foreach(rule maxFiles maxBytes maxNameLength)
  string(JSON value ERROR_VARIABLE error GET "${folio_manifest_rules}" ${rule})
  if(error OR NOT value MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "MANIFEST_RULES in ${folio_manifest_js}: ${rule} must be a whole number above 0")
  endif()
  set(FOLIO_MANIFEST_${rule} ${value})
endforeach()
string(JSON FOLIO_MANIFEST_nameCharacters ERROR_VARIABLE error GET "${folio_manifest_rules}" nameCharacters)
# The exporter writes these names as files: no path separator, no quote.
if(error OR NOT FOLIO_MANIFEST_nameCharacters MATCHES "^[-._A-Za-z0-9]+$")
  message(FATAL_ERROR "MANIFEST_RULES in ${folio_manifest_js}: nameCharacters may hold only letters, digits, "
                      "\"-\", \"_\" and \".\"")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/manifest_rules.h.in
               ${CMAKE_BINARY_DIR}/generated/folio/manifest_rules.h @ONLY)
add_library(folio_manifest_rules INTERFACE)
target_include_directories(folio_manifest_rules INTERFACE ${CMAKE_BINARY_DIR}/generated)
