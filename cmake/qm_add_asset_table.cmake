# qm_add_asset_table(<target> PAGE_DIR <dir> OUTPUT <file.cpp> FUNCTION <qualified name> [DEPENDS <file>...]):
# a static library holding every file under <dir> as a compiled-in asset table returned by <name>.
# The generator (tools/assetgen) rewrites <file.cpp> only when its content changes.
function(qm_add_asset_table target)
  cmake_parse_arguments(ARG "" "PAGE_DIR;OUTPUT;FUNCTION" "DEPENDS" ${ARGN})
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND qm_assetgen ${ARG_PAGE_DIR} ${ARG_OUTPUT} ${ARG_FUNCTION}
    DEPENDS qm_assetgen ${ARG_DEPENDS}
    COMMENT "Compiling the files of ${ARG_PAGE_DIR} into ${target}"
    VERBATIM)
  add_library(${target} STATIC ${ARG_OUTPUT})
  target_link_libraries(${target} PUBLIC qm_protocol)
endfunction()
