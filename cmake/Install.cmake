# Install rules and the package config, so that a host project can
#   find_package(QuorvaneContextMenu) and link Quorvane::ContextMenu,
# which brings the platform layer (Quorvane::Platform) with it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORVANE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuorvaneContextMenu)

install(TARGETS quorvane_platform quorvane_contextmenu
  EXPORT QuorvaneContextMenuTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Hosts include "platform/Registry.h" and "component/uFileCtrls.h" below include/quorvane.
file(GLOB QUORVANE_PLATFORM_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/*.h)
file(GLOB QUORVANE_COMPONENT_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/component/*.h)
# Only headers whose code the installed libraries hold: the Windows library has no store. The
# headers of the store's parts are its own, not the platform's interface.
list(FILTER QUORVANE_PLATFORM_HEADERS EXCLUDE REGEX "/platform/RegistryStore[A-Z][A-Za-z]*\\.h$")
if(WIN32)
  list(REMOVE_ITEM QUORVANE_PLATFORM_HEADERS ${PROJECT_SOURCE_DIR}/platform/RegistryStore.h
    ${PROJECT_SOURCE_DIR}/platform/RegistryMerged.h)
endif()
# The desktop projection's interface off Windows only; its parts are its own.
list(FILTER QUORVANE_COMPONENT_HEADERS EXCLUDE REGEX "/component/Desktop(Verbs|Commands|Files)\\.h$")
if(WIN32)
  list(REMOVE_ITEM QUORVANE_COMPONENT_HEADERS ${PROJECT_SOURCE_DIR}/component/DesktopProjection.h)
endif()
install(FILES ${QUORVANE_PLATFORM_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane/platform)
install(FILES ${QUORVANE_COMPONENT_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane/component)

install(EXPORT QuorvaneContextMenuTargets
  NAMESPACE Quorvane::
  DESTINATION ${QUORVANE_INSTALL_CMAKEDIR})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/QuorvaneContextMenuConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvaneContextMenuConfig.cmake
  INSTALL_DESTINATION ${QUORVANE_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/QuorvaneContextMenuConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QuorvaneContextMenuConfig.cmake
  ${PROJECT_BINARY_DIR}/QuorvaneContextMenuConfigVersion.cmake
  DESTINATION ${QUORVANE_INSTALL_CMAKEDIR})
