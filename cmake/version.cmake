# One version for everything: the programs, the tests and the man pages take
# it from the project() line and LUMERIDGE_PRERELEASE.
set(LUMERIDGE_VERSION "${PROJECT_VERSION}")
if(LUMERIDGE_PRERELEASE)
  string(APPEND LUMERIDGE_VERSION "-${LUMERIDGE_PRERELEASE}")
endif()
# The update check compares versions as one decimal number: 0.7.5 is 0.75.
set(LUMERIDGE_UPDATE_NUMBER "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")

set(version_dir ${CMAKE_BINARY_DIR}/generated/version)
configure_file(${CMAKE_SOURCE_DIR}/cmake/lumeridge_version.h.in ${version_dir}/lumeridge_version.h @ONLY)
add_library(lumeridge_version INTERFACE)
target_include_directories(lumeridge_version INTERFACE ${version_dir})
