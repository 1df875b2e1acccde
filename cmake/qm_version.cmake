# The program's version has one source: "version" in config/app.json, which the shell reads at
# run time and the page build reads for the page's version texts (page/vite.config.js). This sets
# QM_VERSION from it and stops the configuration when the npm package files name another version,
# so that a release cannot go out with two.
set(qm_app_json_path ${CMAKE_CURRENT_LIST_DIR}/../config/app.json)
file(READ ${qm_app_json_path} qm_app_json)
string(JSON QM_VERSION GET "${qm_app_json}" version)

foreach(qm_npm_file IN ITEMS package.json package-lock.json)
  set(qm_npm_path ${CMAKE_CURRENT_LIST_DIR}/../${qm_npm_file})
  file(READ ${qm_npm_path} qm_npm_json)
  string(JSON qm_npm_version GET "${qm_npm_json}" version)
  if(NOT qm_npm_version STREQUAL QM_VERSION)
    message(FATAL_ERROR "${qm_npm_file} says version ${qm_npm_version}, config/app.json says ${QM_VERSION}: "
                        "set the same version in both (npm version ${QM_VERSION} --no-git-tag-version)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qm_npm_path})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qm_app_json_path})
