# Given to the Windows configure by check.sh (CMAKE_PROJECT_INCLUDE): adds wine_check, the program
# that checks the built library under Wine, built with the same cross compilers and options as
# the library and placed beside it. Deferred to the end of the top-level file, so that the
# project's include paths and warning options apply to it as to every other target.
function(orvelle_add_wine_check)
  add_executable(wine_check ${CMAKE_SOURCE_DIR}/windows/wine_check.cpp)
  target_link_libraries(wine_check PRIVATE orvelle_paramfile orvelle_host version)
  # Building the check builds the library it loads.
  add_dependencies(wine_check orvelle_module)
endfunction()
if(WIN32)
  cmake_language(DEFER CALL orvelle_add_wine_check)
endif()
