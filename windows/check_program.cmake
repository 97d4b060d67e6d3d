# Given to the Windows configure by check.sh (CMAKE_PROJECT_INCLUDE): adds the Wine check program
# of windows/ once the top-level file has defined the library targets it links.
function(orvelle_add_wine_check)
  add_subdirectory(${CMAKE_SOURCE_DIR}/windows ${CMAKE_BINARY_DIR}/windows)
endfunction()
if(WIN32)
  cmake_language(DEFER CALL orvelle_add_wine_check)
endif()
