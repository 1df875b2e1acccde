# Runs the install's link step into a temporary DESTDIR for install folders as GNUInstallDirs takes
# them, relative to the prefix or absolute, and checks that the link reaches the installed command
# by a path that stays inside the tree (so it resolves wherever the tree is unpacked).
#   cmake -DQM_LINK_SCRIPT=<cmake/qm_command_link.cmake> -DQM_WORK=<empty folder> -P command_link_test.cmake
set(cases
  # prefix     bindir       libexecdir               the command's full path
  "/usr/local,bin,libexec,/usr/local/libexec/quillmarquee/quillmarquee"
  "/usr,bin,/usr/libexec,/usr/libexec/quillmarquee/quillmarquee"
  "/usr,/usr/bin,/usr/lib/x86_64-linux-gnu,/usr/lib/x86_64-linux-gnu/quillmarquee/quillmarquee"
  "/opt/qm/,bin/,lib/../libexec/,/opt/qm/libexec/quillmarquee/quillmarquee"
  "/usr,games,/opt/quillmarquee,/opt/quillmarquee/quillmarquee/quillmarquee")

set(failures 0)
set(index 0)
foreach(entry IN LISTS cases)
  set(shown "${entry}")
  string(REPLACE "," ";" entry "${entry}")
  list(GET entry 0 QM_PREFIX)
  list(GET entry 1 QM_BINDIR)
  list(GET entry 2 QM_LIBEXECDIR)
  list(GET entry 3 command)
  math(EXPR index "${index} + 1")
  set(destdir "${QM_WORK}/case-${index}")
  file(REMOVE_RECURSE "${destdir}")
  # The installed command, as install(TARGETS) puts it under DESTDIR.
  file(WRITE "${destdir}${command}" "the command\n")
  set(ENV{DESTDIR} "${destdir}")
  include("${QM_LINK_SCRIPT}")

  cmake_path(SET full_bin NORMALIZE "${QM_BINDIR}")
  if(NOT IS_ABSOLUTE "${QM_BINDIR}")
    cmake_path(SET full_bin NORMALIZE "${QM_PREFIX}/${QM_BINDIR}")
  endif()
  set(link_path "${destdir}/${full_bin}/quillmarquee")
  cmake_path(NORMAL_PATH link_path)
  if(NOT IS_SYMLINK "${link_path}")
    message("${shown}: no link at ${link_path}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(READ_SYMLINK "${link_path}" target)
  file(REAL_PATH "${link_path}" resolved)
  file(REAL_PATH "${destdir}${command}" expected)
  if(IS_ABSOLUTE "${target}" OR NOT resolved STREQUAL expected)
    message("${shown}: the link points to ${target} (resolves to ${resolved}), not to ${command}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} install layout(s) got a wrong link")
endif()
