# qm_embed_files(<target> NAMESPACE <ns> [LIST <name>] FILES <symbol>=<path>...): a static library of
# constant byte views, one per file. With LIST, it also defines <ns>::<name>(), the views in the order
# given here, so that one list decides the order in which its users take them.
function(qm_embed_files target)
  cmake_parse_arguments(ARG "" "NAMESPACE;LIST" "FILES" ${ARGN})
  set(out ${QM_GENERATED_DIR}/${target}.cpp)
  set(inputs)
  foreach(pair IN LISTS ARG_FILES)
    string(REGEX REPLACE "^[^=]*=" "" path "${pair}")
    list(APPEND inputs ${path})
  endforeach()
  set(list_option)
  if(ARG_LIST)
    set(list_option --list ${ARG_LIST})
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND qm_embed ${out} ${ARG_NAMESPACE} ${list_option} ${ARG_FILES}
    DEPENDS qm_embed ${inputs}
    COMMENT "Embedding ${target}"
    VERBATIM)
  add_library(${target} STATIC ${out})
endfunction()
