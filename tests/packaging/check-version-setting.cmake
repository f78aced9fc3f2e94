# cmake -DTEXT=... -P check-version-setting.cmake: checks one value of TAVREL_VERSION as the build does.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/SemanticVersion.cmake)
tavrel_check_semantic_version("${TEXT}" core)
message(STATUS "core ${core}")
