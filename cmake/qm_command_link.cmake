# Makes the command's link on PATH: <bin>/quillmarquee pointing to <libexec>/quillmarquee/quillmarquee
# by a relative path, so that the link also resolves once a DESTDIR tree is packaged and unpacked at
# its root. Included by `cmake --install` and by the link's test with QM_PREFIX, QM_BINDIR and
# QM_LIBEXECDIR set, where each folder is relative to the prefix or absolute (as GNUInstallDirs takes them; a
# distribution may pass -DCMAKE_INSTALL_LIBEXECDIR=/usr/libexec). The prefix is the one of the
# install itself (`cmake --install --prefix` may change it), and DESTDIR comes from the environment.
foreach(name QM_PREFIX QM_BINDIR QM_LIBEXECDIR)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "qm_command_link.cmake needs ${name}")
  endif()
endforeach()

# The folder's full path, as CMAKE_INSTALL_FULL_<dir> would give it for this prefix.
function(qm_full_install_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(full "${dir}")
  else()
    set(full "${QM_PREFIX}/${dir}")
  endif()
  cmake_path(NORMAL_PATH full)
  string(REGEX REPLACE "(.)/$" "\\1" full "${full}")
  set(${out} "${full}" PARENT_SCOPE)
endfunction()

qm_full_install_dir(bin "${QM_BINDIR}")
qm_full_install_dir(libexec "${QM_LIBEXECDIR}")
file(RELATIVE_PATH target "${bin}" "${libexec}/quillmarquee/quillmarquee")
set(link "$ENV{DESTDIR}${bin}/quillmarquee")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${bin}")
message(STATUS "Installing: ${link} -> ${target}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
