# Start-up benchmark of the example application against plain Qt Widgets programs: an empty
# window, and a window drawing the same list (list_window links Qt alone, so that it pays for no
# library of ours).
if(TARGET quorvane_app AND NOT WIN32)
  find_package(benchmark REQUIRED)
  add_executable(list_window ${CMAKE_CURRENT_LIST_DIR}/list_window.cpp)
  target_link_libraries(list_window PRIVATE Qt6::Widgets quorvane_warnings)
  add_executable(app_startup_child ${CMAKE_CURRENT_LIST_DIR}/app_startup_child.cpp)
  target_link_libraries(app_startup_child PRIVATE quorvane_app quorvane_warnings)
  add_executable(app_startup_bench ${CMAKE_CURRENT_LIST_DIR}/app_startup_bench.cpp)
  target_link_libraries(app_startup_bench
    PRIVATE quorvane_contextmenu benchmark::benchmark quorvane_warnings)
  target_compile_definitions(app_startup_bench
    PRIVATE APP_STARTUP_CHILD="$<TARGET_FILE:app_startup_child>"
            LIST_WINDOW="$<TARGET_FILE:list_window>")
  add_dependencies(app_startup_bench app_startup_child list_window)
endif()
