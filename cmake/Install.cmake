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

# The platform's headers are installed below include/quorvane at their paths in the tree, as
# they include each other by those paths. Hosts written against the flat folder this layer had
# before it was split by concern include e.g. "platform/Registry.h"; a one-line header at each
# such path forwards to the header's own, so those hosts build unchanged.
file(GLOB_RECURSE QUORVANE_PLATFORM_HEADERS CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/platform
  ${PROJECT_SOURCE_DIR}/platform/*.h)
file(GLOB QUORVANE_COMPONENT_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/component/*.h)
# Only headers whose code the installed libraries hold: the Windows library has no store. The
# headers of the store's parts are its own, not the platform's interface.
list(FILTER QUORVANE_PLATFORM_HEADERS EXCLUDE REGEX "^store/(file/|RegistryStore[A-Z])")
if(WIN32)
  list(REMOVE_ITEM QUORVANE_PLATFORM_HEADERS store/RegistryStore.h registry/RegistryMerged.h)
endif()
# The desktop projection's interface off Windows only; its parts are its own.
list(FILTER QUORVANE_COMPONENT_HEADERS EXCLUDE REGEX "/component/Desktop(Verbs|Commands|Files)\\.h$")
if(WIN32)
  list(REMOVE_ITEM QUORVANE_COMPONENT_HEADERS ${PROJECT_SOURCE_DIR}/component/DesktopProjection.h)
endif()
set(QUORVANE_FORWARD_DIR ${PROJECT_BINARY_DIR}/forwarding-headers)
foreach(header IN LISTS QUORVANE_PLATFORM_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  get_filename_component(name ${header} NAME)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane/platform/${folder})
  file(CONFIGURE OUTPUT ${QUORVANE_FORWARD_DIR}/${name}
    CONTENT "#pragma once\n#include \"platform/${header}\"\n")
  install(FILES ${QUORVANE_FORWARD_DIR}/${name}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane/platform)
endforeach()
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
