# Places the "TB" entry next to the engine: a link to Debian's 3-man Gaviota
# tables (package gaviotatb) when they are installed. An existing TB (a
# user's own directory or link) is left alone.
#   cmake -DTABLES=DIR -DLINK=PATH -P tb_link.cmake
if(IS_SYMLINK "${LINK}")
  file(READ_SYMLINK "${LINK}" target)
  if(target STREQUAL TABLES)
    return()
  endif()
  if(NOT EXISTS "${LINK}")
    file(REMOVE "${LINK}")  # a stale link of ours: the tables were removed
  endif()
endif()
if(EXISTS "${LINK}" OR IS_SYMLINK "${LINK}")
  return()
endif()
if(IS_DIRECTORY "${TABLES}")
  file(CREATE_LINK "${TABLES}" "${LINK}" SYMBOLIC)
endif()
