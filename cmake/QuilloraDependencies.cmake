# Every third-party library the project uses, found once.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ICU 70 REQUIRED COMPONENTS uc i18n data)
find_package(OpenSSL 3 REQUIRED)
find_package(PNG REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(llama CONFIG REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets Charts)
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xrandr xi x11-xcb xcb xcb-randr)
# Keys posted into other applications.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
pkg_check_modules(X11_WINDOWS REQUIRED IMPORTED_TARGET xres xcomposite xfixes xcb-res xcb-composite)
# The accept keys' grabs, decided on a thread and a connection of their own.
pkg_check_modules(XCB_INPUT REQUIRED IMPORTED_TARGET xcb xcb-xinput)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)

# CLD2 (compact language detector) ships neither a CMake package nor a pkg-config file.
find_path(CLD2_INCLUDE_DIR cld2/public/compact_lang_det.h REQUIRED)
find_library(CLD2_LIBRARY cld2 REQUIRED)
add_library(CLD2::cld2 UNKNOWN IMPORTED)
set_target_properties(CLD2::cld2 PROPERTIES IMPORTED_LOCATION "${CLD2_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${CLD2_INCLUDE_DIR}")

if(QUILLORA_BUILD_TESTS OR QUILLORA_BUILD_BENCHMARKS)
  # The loopback HTTP server of the tests and benchmarks. Its pkg-config file carries the
  # definitions its compiled library was built with; without them the library crashes.
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(QUILLORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The test desktop: its Qt and GTK text-field programs.
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  # The overlay panels' input shape, read back through the X Shape extension.
  pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
endif()
if(QUILLORA_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
  # The ghost panel's redraws, watched by the keystroke-to-ghost benchmark alone; without it
  # that benchmark is left out.
  pkg_check_modules(XDAMAGE QUIET IMPORTED_TARGET xdamage)
endif()
