# cmake -DSRC=<file> -DDST=<file> -P CopyIfMissing.cmake: copies SRC to DST
# only when DST is not there yet (Update.ini, which the updater writes to).
if(NOT EXISTS "${DST}")
  configure_file("${SRC}" "${DST}" COPYONLY)
endif()
