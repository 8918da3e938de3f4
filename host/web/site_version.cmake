# Writes the page's service worker, SITE/service-worker.js, from TEMPLATE:
# the list of every file of the site and a version drawn from their names
# and contents, so that each build of the page is a worker and a cache of
# its own.
#
#   cmake -DSITE=dir -DTEMPLATE=service-worker.js.in -P site_version.cmake
file(GLOB names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names service-worker.js)
list(SORT names)
set(contents "")
set(VQ_SITE_FILES "'./'")
foreach(name ${names})
  if(IS_DIRECTORY ${SITE}/${name})
    continue()
  endif()
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND contents "${name} ${hash}\n")
  string(APPEND VQ_SITE_FILES ", '${name}'")
endforeach()
string(SHA256 version "${contents}")
string(SUBSTRING ${version} 0 16 VQ_SITE_VERSION)
configure_file(${TEMPLATE} ${SITE}/service-worker.js @ONLY)
