# Run by CPack on the staged files before it makes the Debian package: as
# Debian's games do, the program lies in /usr/games, and a link in /usr/bin
# keeps it on root's PATH too. The program finds its data from where it lies,
# ../share/games/vorquoda, which is the same place from both directories.
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${usr}/bin/vorquoda")
  message(FATAL_ERROR "the staged program is missing: ${usr}/bin/vorquoda")
endif()
file(MAKE_DIRECTORY "${usr}/games")
file(RENAME "${usr}/bin/vorquoda" "${usr}/games/vorquoda")
file(CREATE_LINK ../games/vorquoda "${usr}/bin/vorquoda" SYMBOLIC)
