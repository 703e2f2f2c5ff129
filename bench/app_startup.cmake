# Start-up benchmark of the example application against the floor of a Qt Widgets program.
if(TARGET quorvane_app AND NOT WIN32)
  find_package(benchmark REQUIRED)
  add_executable(app_startup_child ${CMAKE_CURRENT_LIST_DIR}/app_startup_child.cpp)
  target_link_libraries(app_startup_child PRIVATE quorvane_app quorvane_warnings)
  add_executable(app_startup_bench ${CMAKE_CURRENT_LIST_DIR}/app_startup_bench.cpp)
  target_link_libraries(app_startup_bench
    PRIVATE quorvane_contextmenu benchmark::benchmark quorvane_warnings)
  target_compile_definitions(app_startup_bench
    PRIVATE APP_STARTUP_CHILD="$<TARGET_FILE:app_startup_child>")
  add_dependencies(app_startup_bench app_startup_child)
endif()
