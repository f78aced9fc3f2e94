# tavrel_check_semantic_version(TEXT CORE_VARIABLE): fails the configuration unless TEXT is a semantic version
# (https://semver.org) such as 1.2.0, 1.2.0-beta.1 or 1.2.0+build.5, and sets CORE_VARIABLE to its
# major.minor.patch.
function(tavrel_check_semantic_version text core_variable)
  set(number "0|[1-9][0-9]*")
  set(identifier "[0-9A-Za-z-]+")
  if(NOT text MATCHES
     "^(${number})\\.(${number})\\.(${number})(-${identifier}(\\.${identifier})*)?(\\+${identifier}(\\.${identifier})*)?$")
    message(FATAL_ERROR "TAVREL_VERSION \"${text}\" is not a semantic version such as 1.2.0 or 1.2.0-beta.1")
  endif()
  set(${core_variable} "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}" PARENT_SCOPE)
  # Numeric pre-release identifiers may not have leading zeros either.
  if(text MATCHES "^[0-9.]+-([^+]*)" AND CMAKE_MATCH_1 MATCHES "(^|\\.)0[0-9]+(\\.|$)")
    message(FATAL_ERROR "TAVREL_VERSION \"${text}\" has a numeric pre-release identifier with a leading zero")
  endif()
endfunction()
