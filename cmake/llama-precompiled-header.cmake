# Read by llama.cpp's configuration (CMAKE_PROJECT_INCLUDE, see scripts/build-llama). Each of
# the graph builders in llama.cpp's src/models/ is one small function behind the same large
# header, src/models/models.h, whose parsing took most of their compile time; they were more
# than half of the whole build. As a precompiled header it is parsed once, and each file still
# compiles the same code. They cannot be compiled as one file instead: their helpers share
# names.
#
# Where the target or the header is not found (another version of llama.cpp), the library is
# built as it comes, with a message in the configure log.

# llama.cpp's ggml calls project() too.
include_guard(GLOBAL)

function(quillora_llama_precompiled_header)
  set(prefix "Precompiled header for llama.cpp's model graphs")
  if(NOT TARGET llama)
    message(STATUS "${prefix}: not used, there is no target llama")
    return()
  endif()
  get_target_property(own llama PRECOMPILE_HEADERS)
  if(own)
    message(STATUS "${prefix}: not used, llama has precompiled headers of its own")
    return()
  endif()
  get_target_property(directory llama SOURCE_DIR)
  cmake_path(SET models_directory NORMALIZE "${directory}/models")
  set(header "${models_directory}/models.h")
  if(NOT EXISTS "${header}")
    message(STATUS "${prefix}: not used, there is no ${header}")
    return()
  endif()

  # Only the files that include the header first take it: it goes ahead of everything the
  # file includes, which for the others would change what they compile.
  get_target_property(sources llama SOURCES)
  set(models "")
  set(others "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${directory}" NORMALIZE)
    if(NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
      continue()
    endif()
    cmake_path(GET source PARENT_PATH parent)
    set(first "")
    if(parent STREQUAL models_directory)
      file(STRINGS "${source}" first REGEX "^[ \t]*#[ \t]*(include|define|undef|if|pragma)" LIMIT_COUNT 1)
    endif()
    if(first MATCHES "^[ \t]*#[ \t]*include[ \t]*\"models\\.h\"")
      list(APPEND models "${source}")
    else()
      list(APPEND others "${source}")
    endif()
  endforeach()
  list(LENGTH models count)
  if(count EQUAL 0)
    message(STATUS "${prefix}: not used, no source of llama includes it first")
    return()
  endif()

  set_source_files_properties(${others} DIRECTORY "${directory}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_precompile_headers(llama PRIVATE "${header}")
  message(STATUS "${prefix}: ${header}, taken by ${count} files")
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL quillora_llama_precompiled_header)
