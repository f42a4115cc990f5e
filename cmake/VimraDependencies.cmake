# The system libraries of the suite, found once so that every module links the
# same imported targets. scripts/install-deps.sh installs all of them.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test)

pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
# ALSA: the recording mixer's back-end without a sound server (and, with
# JACK, optional, PortAudio's back-ends, used only to quiet their messages).
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(JACK QUIET IMPORTED_TARGET jack)
# The recording mixer where a PulseAudio sound server runs.
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)

# xvidcore ships no pkg-config file.
find_path(XVID_INCLUDE_DIR xvid.h REQUIRED)
find_library(XVID_LIBRARY xvidcore REQUIRED)
add_library(Xvid::xvidcore UNKNOWN IMPORTED)
set_target_properties(Xvid::xvidcore PROPERTIES
  IMPORTED_LOCATION ${XVID_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${XVID_INCLUDE_DIR})
