# Shared settings for the project's own targets: warnings as errors, sanitizers.

set(QUILLORA_WARNINGS -Wall -Wextra -Wpedantic -Werror)

if(QUILLORA_SANITIZE OR QUILLORA_FUZZ)
  set(QUILLORA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  if(QUILLORA_FUZZ)
    # Fuzz builds instrument for coverage the code the fuzz targets exercise, as the list names
    # it, and the fuzz targets add the driver. The rest, which the test programs of the same
    # build spend most of their time in, runs a third faster without it. The list is copied
    # under a name that holds its digest, so that a compiler cache sees a changed list, into the
    # build folder, where Ninja runs every command: named relative to it, the flag holds no
    # clone's path, and the cache hits across clones.
    if(NOT CMAKE_GENERATOR MATCHES "Ninja")
      message(FATAL_ERROR "QUILLORA_FUZZ needs the Ninja generator")
    endif()
    file(SHA256 "${PROJECT_SOURCE_DIR}/fuzz/coverage.txt" coverage_digest)
    string(SUBSTRING "${coverage_digest}" 0 12 coverage_digest)
    set(coverage_list "fuzz-coverage-${coverage_digest}.txt")
    configure_file("${PROJECT_SOURCE_DIR}/fuzz/coverage.txt" "${PROJECT_BINARY_DIR}/${coverage_list}" COPYONLY)
    list(TRANSFORM QUILLORA_SANITIZER_FLAGS REPLACE "^-fsanitize=address" "-fsanitize=fuzzer-no-link,address")
    list(APPEND QUILLORA_SANITIZER_FLAGS "-fsanitize-coverage-allowlist=${coverage_list}")
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14 cannot emit the function-type check's prologue data for the split parts of
    # a coroutine ("Cannot represent a difference across sections").
    list(APPEND QUILLORA_SANITIZER_FLAGS -fno-sanitize=function)
  endif()
endif()

if(QUILLORA_SANITIZE_THREADS)
  if(QUILLORA_SANITIZER_FLAGS)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with QUILLORA_SANITIZE or QUILLORA_FUZZ")
  endif()
  set(QUILLORA_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

# Applies the project's compile options to one of its own targets.
function(quillora_configure_target target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE ${QUILLORA_WARNINGS})
  if(QUILLORA_SANITIZER_FLAGS)
    target_compile_options(${target} PRIVATE ${QUILLORA_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${QUILLORA_SANITIZER_FLAGS})
  endif()
endfunction()

# A build that makes only a few programs can compile only what they link: this file names
# the source files (one file name per line) the libraries keep; a library none of whose
# files is named keeps them all. Empty: the libraries are made of all their files.
set(QUILLORA_ONLY_SOURCES "" CACHE FILEPATH "File naming the only source files the libraries are made of")
if(QUILLORA_ONLY_SOURCES)
  file(STRINGS "${QUILLORA_ONLY_SOURCES}" QUILLORA_LISTED_SOURCES)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUILLORA_ONLY_SOURCES}")
endif()

# Drops from the list variable the sources QUILLORA_ONLY_SOURCES leaves out.
function(quillora_keep_listed_sources variable)
  if(NOT QUILLORA_ONLY_SOURCES)
    return()
  endif()
  set(kept "")
  foreach(source IN LISTS ${variable})
    get_filename_component(name "${source}" NAME)
    if(name IN_LIST QUILLORA_LISTED_SOURCES)
      list(APPEND kept "${source}")
    endif()
  endforeach()
  if(kept)
    set(${variable} "${kept}" PARENT_SCOPE)
  endif()
endfunction()

# A library made of every source file below the given folders; folders named "views" hold
# Qt view code and are left to the UI library. An empty library becomes an interface library
# so that targets can depend on a subsystem before its first source lands.
# A unity build compiles a library's files in batches, each batch one file that includes them:
# the headers they share are read once per batch, which halves the build's processor time. So
# names at file scope (in anonymous namespaces too) must not clash between the files of one
# library. Files that include Xlib, whose macros (None, Bool, Status) clash with names in other
# files, are compiled alone, and so are files that include Qt in a library that uses GLib.
# Every build of the project's scripts is one, so a header a file forgets to include can only
# hide behind a file of its batch where no build of theirs compiles it alone.
option(QUILLORA_UNITY_BUILD "Compile the libraries' files in batches" ON)
set(QUILLORA_UNITY_BATCH_SIZE 16 CACHE STRING "Library files per batch of a unity build")
# A batch holds files of one top folder of src/ only and is named after it (unity_<folder>_<n>),
# so that a build can treat a subsystem's code apart by its batches' names, as the fuzz build's
# coverage list does; a folder's files are shared evenly among its batches.
function(quillora_unity_build target)
  if(NOT QUILLORA_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(qt "")
  set(glib FALSE)
  set(batched "")
  foreach(source IN LISTS ARGN)
    file(STRINGS "${source}" includes REGEX "^#include <(X11/|Q|gio/|glib|libsecret/|atspi/)")
    if(includes MATCHES "<X11/")
      continue()
    elseif(includes MATCHES "<Q")
      list(APPEND qt "${source}")
    endif()
    if(includes MATCHES "<(gio/|glib|libsecret/|atspi/)")
      set(glib TRUE)
    endif()
    list(APPEND batched "${source}")
  endforeach()
  # Qt's "signals" macro is a member's name in GIO's headers.
  if(glib AND qt)
    list(REMOVE_ITEM batched ${qt})
  endif()
  # A file left without a group is compiled alone.
  set(folders "")
  foreach(source IN LISTS batched)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/src" "${source}")
    string(REGEX REPLACE "/.*" "" folder "${relative}")
    list(APPEND folders "${folder}")
    list(APPEND "files_${folder}" "${source}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    list(LENGTH "files_${folder}" count)
    math(EXPR batches "(${count} + ${QUILLORA_UNITY_BATCH_SIZE} - 1) / ${QUILLORA_UNITY_BATCH_SIZE}")
    set(index 0)
    foreach(source IN LISTS "files_${folder}")
      math(EXPR batch "${index} * ${batches} / ${count}")
      set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${folder}_${batch}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
endfunction()

function(quillora_add_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE_REGEX" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE_REGEX)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
  endif()
  quillora_keep_listed_sources(sources)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    quillora_configure_target(${target})
    quillora_unity_build(${target} ${sources})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
  endif()
endfunction()

# Links a target that may be an interface library.
function(quillora_link target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()

# Precompiled headers. Most of the time of compiling one of our files goes to reading the standard
# library's headers (and Qt's in the views, GoogleTest's in the tests), the same in every file;
# compiled once into a precompiled header, they are loaded instead. The compiler takes a
# precompiled header only with the flags it was made with (optimisation, position-independent
# code, sanitizers) and brings the macros defined when it was made into every file that uses it,
# so each kind of target reuses the header of a target of its own made for that purpose, which
# has the flags of its kind and no macros its users lack. Only headers that are not ours go in:
# a change to one of ours must not recompile everything, and the layering check and the
# compiler see our includes as they are.
# Made for clang (GCC's would need other options, and a compiler cache that hashes them).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(pch_default ON)
else()
  set(pch_default OFF)
endif()
option(QUILLORA_PRECOMPILED_HEADERS "Compile the standard library's, Qt's, GoogleTest's and JSON headers once per kind of target" ${pch_default})
set(QUILLORA_PCH_STANDARD <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <coroutine> <cstddef>
    <cstdint> <cstdlib> <cstring> <deque> <exception> <filesystem> <functional> <limits> <map> <memory> <mutex>
    <optional> <set> <span> <sstream> <stdexcept> <string> <string_view> <system_error> <thread> <tuple>
    <unordered_map> <utility> <variant> <vector> <nlohmann/json.hpp>)
set(QUILLORA_PCH_WIDGETS <QAbstractButton> <QApplication> <QColor> <QComboBox> <QEvent> <QFont> <QFontMetricsF>
    <QGuiApplication> <QHBoxLayout> <QIcon> <QImage> <QLabel> <QLineEdit> <QPainter> <QPainterPath> <QPalette>
    <QPixmap> <QPointer> <QPushButton> <QRectF> <QScreen> <QScrollArea> <QString> <QTimer> <QToolButton>
    <QVBoxLayout> <QWidget> <QWindow>)
set(QUILLORA_PCH_TESTS <gtest/gtest.h>)

# Gives the target the precompiled header of its kind:
#   library       our libraries without a desktop library
#   desktop       what links Qt's GUI library (position-independent code) but draws no widgets
#   widgets       the Qt views and what composes them
#   test          test programs without a desktop library (their own files are compiled with
#                 QUILLORA_TEST_PROGRAM_OPTIMIZATION)
#   desktop_test  test programs with one
function(quillora_precompile_headers target kind)
  get_target_property(type ${target} TYPE)
  if(NOT QUILLORA_PRECOMPILED_HEADERS OR type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set(owner quillora_pch_${kind})
  if(NOT TARGET ${owner})
    set(source "${PROJECT_BINARY_DIR}/pch/${owner}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiled for its precompiled header only.\n")
    add_library(${owner} OBJECT "${source}")
    quillora_configure_target(${owner})
    target_compile_options(${owner} PRIVATE -Xclang -fno-pch-timestamp)
    set(headers ${QUILLORA_PCH_STANDARD})
    if(kind STREQUAL "library")
      target_link_libraries(${owner} PRIVATE nlohmann_json::nlohmann_json)
    elseif(kind STREQUAL "desktop")
      # Qt makes the code position-independent, GLib's flags bring threads (-pthread).
      target_link_libraries(${owner} PRIVATE nlohmann_json::nlohmann_json Qt6::Gui PkgConfig::GLIB)
    elseif(kind STREQUAL "widgets")
      target_link_libraries(${owner} PRIVATE nlohmann_json::nlohmann_json Qt6::Widgets PkgConfig::GLIB)
      list(APPEND headers ${QUILLORA_PCH_WIDGETS})
    elseif(kind STREQUAL "test" OR kind STREQUAL "desktop_test")
      # The test programs' usage requirements: GoogleTest's and the support library's macros.
      target_link_libraries(${owner} PRIVATE quillora_test_support GTest::gtest GTest::gmock)
      if(kind STREQUAL "desktop_test")
        target_link_libraries(${owner} PRIVATE quillora_test_support_linux)
      endif()
      target_compile_options(${owner} PRIVATE ${QUILLORA_TEST_PROGRAM_OPTIMIZATION})
      list(APPEND headers ${QUILLORA_PCH_TESTS})
    else()
      message(FATAL_ERROR "quillora_precompile_headers: unknown kind ${kind}")
    endif()
    target_precompile_headers(${owner} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
endfunction()
