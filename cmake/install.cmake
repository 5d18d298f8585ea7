# Install rules and the Debian package: the program, the folder where the
# built-in game files are looked up, the desktop entry, the icon in three
# sizes (drawn at build time by the same code the window uses) and the
# manual page.  Tests, benchmarks and tools are not installed.
include(GNUInstallDirs)

add_executable(moxel64_icon ${CMAKE_SOURCE_DIR}/tools/icon/make_icon.cpp ${CMAKE_SOURCE_DIR}/app/icon.cpp)
target_include_directories(moxel64_icon PRIVATE ${CMAKE_SOURCE_DIR})
set(MOXEL64_ICON_SIZES 48 128 256)
set(MOXEL64_ICON_FILES)
foreach(size ${MOXEL64_ICON_SIZES})
  list(APPEND MOXEL64_ICON_FILES ${CMAKE_BINARY_DIR}/icons/${size}/moxel64.png)
endforeach()
add_custom_command(
  OUTPUT ${MOXEL64_ICON_FILES}
  COMMAND moxel64_icon ${CMAKE_BINARY_DIR}/icons ${MOXEL64_ICON_SIZES}
  DEPENDS moxel64_icon
  COMMENT "the icon in ${MOXEL64_ICON_SIZES} pixels"
  VERBATIM)
add_custom_target(moxel64_icons ALL DEPENDS ${MOXEL64_ICON_FILES})
# Installing needs the icons: building the program makes them too, so that
# `cmake --install` works after `cmake --build ... --target moxel64`.
add_dependencies(moxel64 moxel64_icons)

install(TARGETS moxel64 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program looks for moxelgame.pak in ../share/moxel64/ beside its folder.
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/moxel64)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/moxel64.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${MOXEL64_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}/moxel64.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/moxel64.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_PACKAGE_NAME moxel64)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "moxel64 developers <moxel64@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Runs the DOS game Moxel Deluxe natively on x86-64")
set(CPACK_PACKAGE_DESCRIPTION "Runs your own copy of the DOS game Moxel Deluxe and its film player as
native code on an emulated PC.  Nothing of the game comes with the package.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links against, with the versions dpkg-shlibdeps
# finds (SDL2, libvorbisfile and the C and C++ libraries).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
