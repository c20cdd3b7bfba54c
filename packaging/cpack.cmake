# The Debian package: `cpack -G DEB` in a build directory (see the release package preset).
# Its dependencies are the shared libraries the executable links (found by dpkg-shlibdeps)
# plus the tools it runs, the Qt platform plugins and the fonts the interface draws with.

set(REELCRAFT_PACKAGE_MAINTAINER "Reelcraft developers <packaging@reelcraft.io>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reelcraft)
set(CPACK_PACKAGE_VENDOR "Reelcraft developers")
set(CPACK_PACKAGE_CONTACT "${REELCRAFT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "graphical front end for ffprobe, ffmpeg and ffplay")
# Lines of at most 80 characters: the control file's extended description keeps them as given.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Reelcraft is a desktop application that probes, previews and converts\n"
  "videos. Drop videos or folders on its window to see each file's metadata\n"
  "and a preview, play it inside the window, pick conversion settings and\n"
  "convert at once with live progress or through a job queue. Every media\n"
  "operation is a run of ffprobe, ffmpeg or ffplay.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${REELCRAFT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "ffmpeg, xdotool, qt6-qpa-plugins, fonts-dejavu-core, fonts-noto-color-emoji, fonts-symbola, fonts-noto-cjk")
# name_version_architecture.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
